#pragma once
// The fields of a machine-readable zone. Each layout fixes what every place
// of its lines holds: names, the document's code, states and nationality
// are letters (or fillers), the sex F, M, X or a filler, dates and check
// digits are digits, document numbers and optional data either. A glyph
// that the network read as a letter where only a digit may stand (or the
// other way round) takes the best candidate of the kind its place holds,
// else the look-alike of its class in OCR-B (O and 0, I and 1, Z and 2,
// ...); after the names only fillers follow. The check digits are left to
// tell the caller whether the fields hold: they are not used to change a
// reading, since every place of a field has a value that makes its check
// hold.

#include <cstdint>
#include <string>

namespace ocr {

class TarvicResult;

/// What a place of a zone line may hold.
enum class ZoneCharKind : uint8_t {
    /// A letter or '<'.
    kLetter,
    /// A digit or '<'.
    kDigit,
    /// Anything of the zone's alphabet.
    kAny,
    /// The holder's sex: one of kZoneSexLetters.
    kSex,
};

/// What the sex's place holds: female, male, unspecified (as some states
/// write it) and the filler.
inline constexpr char kZoneSexLetters[] = "FMX<";

/// The kind of place `index` of line `line` (0 at the top) of a zone of
/// lines `width` wide: 30 the three-line layout, 36 and 44 the two-line
/// ones; kAny outside the lines of these.
ZoneCharKind zoneCharKind(int32_t width, int32_t line, int32_t index);

/// Where the names of a zone of lines `width` wide begin in line `line`
/// (the third line of three, from place 5 the first of two); -1 for a line
/// without them.
int32_t zoneNamesStart(int32_t width, int32_t line);
/// Names part their parts by one filler and the surname from the given
/// names by two: from this many fillers in a row on, only fillers follow.
inline constexpr int32_t kZoneFillerRun = 3;

/// The digit an OCR-B letter is mistaken for (O D Q: 0, I: 1, Z: 2, A: 4,
/// S: 5, G: 6, T: 7, B: 8), or 0 for none.
char zoneDigitLookalike(char letter);
/// The letter an OCR-B digit is mistaken for (0: O, 1: I, 2: Z, 4: A, 5: S,
/// 6: G, 7: T, 8: B), or 0 for none.
char zoneLetterLookalike(char digit);

/// Gives each character of a zone's lines of the zone's width (zoneWidth,
/// ZoneLines.h; lines counted from the top by their boxes) whose class is
/// not of its place's kind its best candidate of that kind, else its
/// look-alike (the sex has none); a character with neither keeps its
/// class. In the names (zoneNamesStart), every character after the first
/// kZoneFillerRun fillers in a row becomes a filler (with its candidate
/// '<''s score and certainty when it has one). Lines of another length are
/// left alone.
void settleZoneFields(TarvicResult& result);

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
