#pragma once
// The places of a machine-readable zone's lines, whichever engine read them.
// Each layout fixes what every place holds: names, the document's code,
// states and nationality are letters (or fillers), the sex F, M, X or a
// filler, dates and check digits are digits, document numbers and optional
// data either. A glyph read as a letter where only a digit may stand (or
// the other way round) takes its best candidate of the kind its place
// holds, else the look-alike of its class in OCR-B (O and 0, I and 1, Z and
// 2, ...); after the names only fillers follow. These rules leave the check
// digits to tell the caller whether the fields hold: they change no reading
// by them, since every place of a field has a value that makes its check
// hold (the classic engine lets a failing check choose between O and 0
// alone, which OCR-B draws nearly alike).

#include <cstdint>
#include <vector>

namespace ocr {

/// The widths of a zone's lines: 3 lines of 30 characters, 2 of 36 or 44.
inline constexpr int32_t kZoneThreeLineWidth = 30;
inline constexpr int32_t kZoneTwoLineWidths[] = {36, 44};

/// The width of the zone whose lines hold `lengths` characters (lines
/// without any left out): 30 for three lines, for two the one of 36 and 44
/// that one line has; 0 when the lines name no width (another count of
/// lines, or two lines of no width or of both).
int32_t zoneWidthOfLines(const std::vector<int32_t>& lengths);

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

/// Another class a character's glyph may be, with its score.
struct ZoneCandidate {
    int32_t value = 0;
    float score = 0.0f;
};

/// A character of a zone line as the place rules see it: its class (a
/// negative class is left alone) and its candidates. `taken` tells the
/// caller which candidate the class now comes from (its score and what
/// else it carries go with it), -1 for none.
struct ZonePlace {
    int32_t value = 0;
    std::vector<ZoneCandidate> candidates;
    int32_t taken = -1;
};

/// Settles the characters of a zone's lines (top to bottom, lines without
/// characters left out), of the width zoneWidthOfLines finds: every
/// character whose class is not of its place's kind (zoneCharKind) takes
/// its best candidate of that kind, else its look-alike (the sex has none);
/// a character with neither keeps its class. In the names
/// (zoneNamesStart), every character after the first kZoneFillerRun
/// fillers in a row becomes a filler (taking its candidate '<' when it has
/// one). Lines of another length are left alone.
void settleZonePlaces(std::vector<std::vector<ZonePlace>>& lines);

}  // namespace ocr
