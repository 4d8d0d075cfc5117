#pragma once
// The fields of a machine-readable zone read by the classic engine: the
// place rules of ZonePlaces.h applied to its characters, O and 0 settled by
// the check digits over them, and how well a reading agrees with the zone's
// check digits.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ocr/result/ZonePlaces.h"

namespace ocr {

class TarvicResult;
struct TarvicChar;

/// The visible characters of each line of `result` with any, lines from the
/// top by the middles of their boxes: the zone's lines as its places count
/// them.
std::vector<std::vector<TarvicChar*>> zoneRows(TarvicResult& result);

/// Settles the characters of a zone's lines (settleZonePlaces; lines
/// counted from the top by their boxes): a character that takes a
/// candidate takes its font, score and certainty too, a look-alike keeps
/// the glyph's.
void settleZoneFields(TarvicResult& result);

/// Where more than one turn would mend a failing check, the one glyph
/// whose height in its line (its margin, ZoneRoundGlyphs.h) lies within
/// this of the line between O and 0 is turned when none of the others'
/// does: a glyph read O or 0 by a hair is the likelier misread of the two
/// (the check digit's weights 7 and 3 make a pair of places mend alike).
inline constexpr double kZoneRoundDoubt = 0.02;

/// O and 0 of a zone whose lines all hold its width, where a check digit
/// over them fails: OCR-B draws both as wide and as round, and their heights
/// in the line (ZoneRoundGlyphs.h) overlap. In each failing check (the
/// fields' own, then the composite over what no other check is over), the
/// one O or 0 of a place that may hold either (ZoneCharKind::kAny) whose
/// turn into the other makes it hold is turned, taking its candidate of the
/// other when it has one; of several such turns, the one doubtful glyph
/// (kZoneRoundDoubt, by `margins`: the margins settleRoundGlyphs measured,
/// a glyph without one is not doubtful). Where no turn mends a failing
/// check, or more than one would and not one of them alone is doubtful, or
/// the turns leave any check failing, the zone stays as read and its checks
/// keep telling the caller.
void settleZoneRoundChecks(TarvicResult& result,
                           const std::unordered_map<const TarvicChar*, double>& margins = {});

/// A glyph takes a candidate of another class to make a zone's failing
/// checks hold only when that candidate scores at least this share of its
/// own class: the network could hardly tell the two apart (an 8 read B at
/// 0.350 against 0.346), where a glyph it read surely is no doubt of the
/// check.
inline constexpr double kZoneCheckTieShare = 0.5;

/// The glyphs of a zone whose lines all hold its width, where its check
/// digits do not all hold (after settleZoneRoundChecks): of the glyphs'
/// candidates of another class that their place may hold and that score at
/// least kZoneCheckTieShare of their glyph's own class, the one whose
/// taking alone makes every check of the zone hold is taken. Where none
/// does, or more than one would, the zone stays as read.
void settleZoneCheckTies(TarvicResult& result);

/// The value a zone character counts in a check digit: digits their own,
/// letters A = 10 to Z = 35, '<' and anything else 0.
inline int32_t zoneCheckValue(int32_t code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'A' && code <= 'Z') return code - 'A' + 10;
    return 0;
}

/// The check digit of a zone field: the sum of its characters' values
/// (zoneCheckValue) weighted 7, 3, 1, 7, ... modulo 10, as '0' to '9'.
inline char zoneCheckDigit(const std::string& field) {
    static constexpr int32_t kWeights[] = {7, 3, 1};
    int32_t sum = 0;
    for (size_t i = 0; i < field.size(); ++i) sum += kWeights[i % 3] * zoneCheckValue(uint8_t(field[i]));
    return char('0' + sum % 10);
}

/// How well a zone's result agrees with its layout: -1 unless its lines
/// (two or three, counted from the top) all hold the zone's width
/// (zoneWidth), else the number of its check digits that hold.
int32_t zoneAgreement(const TarvicResult& result);
/// The number of lines of `result` with a visible character.
int32_t zoneLineCount(const TarvicResult& result);
/// The agreement of a result whose check digits all hold (4 for three
/// lines, 4 for two of 36, 5 for two of 44); 0 for a result of no zone
/// width.
int32_t zoneFullAgreement(const TarvicResult& result);

}  // namespace ocr
