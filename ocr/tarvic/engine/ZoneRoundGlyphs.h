#pragma once
// The letter O and the digit 0 of a machine-readable zone. OCR-B draws them
// alike: the same width and the same round ends, the 0 only taller (787 font
// units against the O's 734). The character network sees each glyph scaled
// to one height and confuses them under blur and at small sizes; a zone line
// mixes letters and digits anywhere, so no word pattern may choose either.
// They are told apart by the glyph's height against the heights of the
// digits of its line, measured to a fraction of a pixel on the zone page
// (ZonePage.h), together with what the network said of both; on a page
// without digits, a glyph read 0 against its flat capitals.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include <opencv2/core.hpp>

namespace ocr {

class TarvicResult;
struct TarvicChar;

/// The ink's height in `box` of the zone page (dark ink on white paper, 8-bit,
/// one channel), to a fraction of a pixel: the mean darkness of the middle
/// half of the box's columns, row by row from three rows above the box to
/// three below, and the distance between the rows where it falls to half of
/// its peak in the upper and in the lower half, interpolated linearly
/// between rows. 0 when the box holds fewer than four such rows or its
/// darkness never falls to half of the peak on either side.
double inkHeight(const cv::Mat& page, const cv::Rect& box);

/// inkHeight of a glyph of `code` over that of a 0 of the same size, as
/// measured on the renders of the zone model's tuning sets (photographed
/// OCR-B zones, characters read right): the digits whose middle columns cross
/// a stroke at the top and at the bottom. Capitals are no reference: where
/// a renderer flattens the overshoots of round glyphs at small sizes (as
/// FreeType's hinting does), an O stands as high as an E, and where it does
/// not, 5 % higher; against the digits, which reach one height, the O stands
/// at 0.92 to 0.93 of a 0 either way. None for other characters and for 0.
std::optional<double> zoneInkHeightShare(char32_t code);

/// A glyph read O or 0 whose inkHeight over the height of a 0 in its line,
/// plus kZeroScoreWeight times the network's score of 0 less its score of O
/// (a missing candidate counts 0), is above this reads 0, else O. The
/// height of a 0 is the median of inkHeight / zoneInkHeightShare over the
/// line's certain digits that have a share (over the whole page's when the
/// line has fewer than kMinHeightReferences: the lines of names have none).
inline constexpr double kZeroHeightRatio = 0.96;
inline constexpr double kZeroScoreWeight = 0.02;
inline constexpr int32_t kMinHeightReferences = 3;
/// A line with at least this many references takes the height of a 0 at the
/// glyph's middle column from the straight line fitted to the references'
/// heights over their middle columns (fitLine, ZoneCells.h) instead of their
/// median: a zone photographed at a slant draws its glyphs larger towards
/// one end, and a 0 at the smaller end stands below the median of a line.
inline constexpr int32_t kZeroHeightFitReferences = 4;
/// In a place that may hold either (document numbers and optional data,
/// ZoneCharKind::kAny of a zone line of the zone's width) the glyph reads 0
/// above this instead of kZeroHeightRatio. Elsewhere the place rules
/// (ZoneFields.h) settle O and 0 by the place's kind, so this is the line
/// between them where it decides alone; photographed zeros there measure
/// lower than the renders' (0.90 to 0.96 of a 0 among those read wrong).
inline constexpr double kZeroHeightRatioEither = 0.95;

/// A page with fewer than kMinHeightReferences references for a 0 (a
/// line of names read alone: letters and fillers only) measures a glyph read
/// 0 against its flat capitals instead: the certain E, Z, I, D and B, whose
/// middle columns cross a bar at the top and at the bottom. OCR-B draws
/// them 701 font units high, its O 734 (1.047 of them) and its 0 787
/// (1.123); photographed, an O reads up to about 1.09 of their median and
/// a 0 down to about 1.02. So only one way is safe: a glyph read 0 that
/// stands at most this share of the capitals' median height reads O (its
/// candidate O taking the better score and certainty, as above); a glyph
/// read O keeps its class.
inline constexpr double kZeroCapitalRatio = 1.05;

/// Whether `code` is one of the flat capitals a glyph read 0 is measured
/// against on a page without digits to measure it by.
bool isFlatCapital(int32_t code);

/// How far the evidence of each O or 0 that settleRoundGlyphs measured lay
/// from the line it was held to (the evidence less kZeroHeightRatio or
/// kZeroHeightRatioEither: above 0 it reads 0, else O).
using RoundGlyphMargins = std::unordered_map<const TarvicChar*, double>;

/// Reads every character of `result` whose class is O or 0 again as
/// described above (kZeroHeightRatioEither in the places that may hold
/// either), from `page` (the page the result was read from). The
/// chosen class takes the better of the two candidates' scores and
/// certainty; a class without a candidate takes the other's. `margins`,
/// when given, receives the margin of each glyph measured.
void settleRoundGlyphs(TarvicResult& result, const cv::Mat& page, RoundGlyphMargins* margins = nullptr);

/// The letter Q of a zone against O and G. OCR-B's Q is its O with a tail
/// that crosses the lower half of the bowl from its middle to past the
/// bottom right corner; the O leaves both open (the bowl's lower counter and
/// the corner outside the round), the G leaves the counter open. Blurred,
/// an O or G whose counter fills reads Q to the network, yet weakly.
///
/// The box split in five rows and five columns, the mean darkness of the
/// cell in the fourth row's middle column (the lower counter) and of the
/// bottom right cell (the tail's end), averaged, over the darkest cell's
/// mean darkness; -1 (nothing measured) when less than five rows or
/// columns of the box lie on the page.
double tailInk(const cv::Mat& page, const cv::Rect& box);

/// A Q scoring under kDoubtfulTailScore whose tailInk is under kTailInk has
/// no tail: it reads its O or G candidate, whichever scores higher (none
/// when it has neither).
inline constexpr double kTailInk = 0.62;
inline constexpr double kDoubtfulTailScore = 0.45;

/// Reads every Q of `result` without a tail (above) as its O or G, from
/// `page` (the zone page smoothed least, ZonePage.h). The letter taken
/// gets the better of the two candidates' scores and certainty.
void settleTailedGlyphs(TarvicResult& result, const cv::Mat& page);

/// The filler '<' of a zone against a faint letter or digit. OCR-B's '<' is
/// a chevron standing in the middle of the line, its arms apart by about
/// half the height of the capitals at the chevron's middle columns, while
/// letters and digits reach from the line's top to its bottom there. A
/// glyph whose ink lies faint and broken reads '<' to the network, with its
/// true class a weaker candidate.
///
/// The glyph's ink height in its line: inkHeight of the glyph's columns
/// over the rows from the median top to the median bottom of the boxes of
/// the line's characters that are not '<', over that row count; 0 when the
/// line has no such character or inkHeight measures nothing.
double lineInkShare(const cv::Mat& page, const cv::Rect& box, int32_t lineTop, int32_t lineBottom);

/// A '<' whose lineInkShare is at least kFullHeightInk takes its best
/// candidate of another class when that scores at least kFillerRivalScore.
inline constexpr double kFullHeightInk = 0.75;
inline constexpr double kFillerRivalScore = 0.15;

/// Reads every '<' of the zone's lines that stands as high as the line's
/// glyphs (above) as its best other candidate, from `page` (the zone page
/// smoothed least, ZonePage.h). The class taken gets the better of the two
/// candidates' scores and certainty.
void settleFillerGlyphs(TarvicResult& result, const cv::Mat& page);

}  // namespace ocr
