#pragma once
// The cells of a machine-readable zone's line. OCR-B sets every character
// on one pitch and a zone line holds a known number of them, so the line is
// a row of cells whose places follow from the characters found in their
// own: a line read with too few or too many characters (glyphs that noise
// ran together, broke apart or wiped out) is read again cell by cell, each
// cell's ink cut from the page where the segmentation went wrong.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace ocr {

class TarvicResult;
struct TarvicChar;
class TarvicModelStorage;
struct TarvicEngineOptions;
class TarvicImageSet;

/// The cells of a line: the middle of cell k lies at column left + pitch × k
/// and at row top + slope × k.
struct ZoneCellGrid {
    double left = 0;
    double pitch = 0;
    double top = 0;
    double slope = 0;

    double column(int32_t k) const { return left + pitch * double(k); }
    double row(int32_t k) const { return top + slope * double(k); }
};

/// A character belongs to the cell its middle column is nearest to when it
/// lies at most this share of the pitch from that cell's middle.
inline constexpr double kZoneCellTolerance = 0.3;
/// A line whose characters fall into fewer than this share of its cells
/// (one character alone in a cell) is not read again: its grid is not known.
inline constexpr double kZoneCellMinFit = 0.5;
/// A cell's ink is looked for within this many character heights above and
/// below the cell's middle row.
inline constexpr double kZoneCellReach = 0.5;
/// A cell's border lies at the column of least ink (in the cell's rows)
/// within this share of the pitch of the middle between two cells, the
/// nearest to it of equal ones: glyphs that noise ran together part there.
inline constexpr double kZoneCellBorderReach = 0.3;
/// Of the dark components inside a cell, those of at least this share of the
/// largest one's pixels are its glyph's.
inline constexpr double kZoneCellPieceShare = 0.25;

/// The cell of each of `chars` (glyphs of one line, in reading order) that
/// stands alone in its cell of `grid`, within kZoneCellTolerance of the
/// pitch of the cell's middle and narrower than kZoneWidePitch pitches; -1
/// for the others, and for cells outside 0..width - 1.
std::vector<int32_t> lonelyCells(const std::vector<TarvicChar*>& chars, const ZoneCellGrid& grid, int32_t width);

/// `guess` fitted twice to the characters that stand alone in a cell
/// (lonelyCells): columns and rows by least squares; none when fewer than
/// kZoneCellMinFit of the `width` cells have one, or the pitch comes out
/// nought or less.
std::optional<ZoneCellGrid> fitGrid(const std::vector<TarvicChar*>& chars, ZoneCellGrid guess, int32_t width);

/// Where the glyph of cell k is looked for on the binary `ink` mask: between
/// cellBorder's columns around the middles between it and its neighbours,
/// and within kZoneCellReach × `height` of its middle row.
cv::Rect cellBounds(const cv::Mat& ink, const ZoneCellGrid& grid, int32_t k, double height);

/// A cell's glyph read again from the cell's own gray levels takes the
/// pixels of the zone page at most this share of Otsu's threshold of the
/// cell as its ink: under noise over faint ink the segmenter's threshold
/// joins the glyph to blotches of noise and to its neighbours' edges, and
/// the box the network reads grows with them; the darkest core of the
/// strokes stays apart.
inline constexpr double kZoneCoreShare = 0.5;

/// The straight line through points (k, value) by least squares: {offset,
/// slope}; {the mean, 0} when all k are equal, {0, 0} without points.
std::pair<double, double> fitLine(const std::vector<std::pair<double, double>>& points);

/// The column of least ink of the binary `ink` mask in rows top..bottom - 1
/// within kZoneCellBorderReach × pitch of `column` (rounded), the nearest of
/// equal ones, the left one of two as near.
int32_t cellBorder(const cv::Mat& ink, double column, double pitch, int32_t top, int32_t bottom);

/// The box of the glyph in `cell` of the binary `ink` mask (non-zero: ink):
/// the union of the boxes of the 8-connected components in the cell of at
/// least kZoneCellPieceShare of the largest's pixels, in the mask's pixels;
/// the empty box when the cell holds no ink.
cv::Rect cellInkBox(const cv::Mat& ink, const cv::Rect& cell);

/// The box of the glyph in `cell` of the zone page `page` (dark ink on white
/// paper, 8-bit, one channel) by the cell's own gray levels: the pixels at
/// most kZoneCoreShare times Otsu's threshold of the cell are its ink, of
/// which cellInkBox takes the large pieces; in the page's pixels, empty when
/// the cell lies outside the page or holds no ink. `ink`, when given (a
/// mask of the page's size), receives the cell's ink inside the cell.
cv::Rect cellCoreBox(const cv::Mat& page, const cv::Rect& cell, cv::Mat* ink = nullptr);

/// Reads again, cell by cell, each line of the zone whose visible
/// characters number other than the zone's width (zoneWidth, ZoneLines.h;
/// for two lines of neither width, the one of 36 and 44 nearer to the
/// longer line's count). The grid's first guess is the mean first middle
/// and pitch of the lines of the zone's width (without any, the line's
/// median step between neighbouring middles, the first cell where most
/// middles put it); it is fitted twice to the characters that stand alone
/// in a cell (kZoneCellTolerance, narrower than kZoneWidePitch pitches), and
/// a line with fewer of those than kZoneCellMinFit of its cells is left as
/// it is. A character alone in its cell is kept; every other cell is cut
/// from the segmenter's ink mask of the page (the page smoothed as the
/// segmenter smooths a noisy one, darker than its threshold) between
/// cellBorder's columns and within kZoneCellReach heights (the upper median
/// height of the kept characters other than '<') of the cell's middle row,
/// its ink box taken by cellInkBox and classified with the options' model;
/// a cell without ink or class is left out, and white space goes. Nothing
/// without a storage.
void readZoneCells(TarvicResult& result, TarvicModelStorage* storage, const TarvicImageSet& images,
                   const TarvicEngineOptions& options);

/// Reads every character of each line of the zone's width (zoneWidth,
/// ZoneLines.h) a second time, from its cell: the line's grid is fitted
/// (fitGrid) from its characters' middles against their places, a line
/// whose grid is not known is left as it is; the cell's bounds are taken as
/// readZoneCells takes them and the glyph's box from the processed page's
/// gray levels in them (cellCoreBox). Each candidate then scores the mean
/// of its two readings (a reading without it counts 0), and the character
/// takes the best of them (the first of equals, its own candidates first);
/// its box stays. A second reading without a class changes nothing.
/// Nothing without a storage.
void readZoneCellsAgain(TarvicResult& result, TarvicModelStorage* storage, const TarvicImageSet& images,
                        const TarvicEngineOptions& options);

}  // namespace ocr
