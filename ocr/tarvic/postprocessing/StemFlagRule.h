#pragma once
// Tells the stems of I, 1 and J apart by what their ends carry beside the
// stem. A capital I whose stem carries a one's flag is the digit one: the
// flag leaves the top of the stem to the left only, while an I is a bare bar
// or carries serifs on both sides. In a word of capitals and digits both
// readings fit, so the context cannot choose between them. A J's hook turns
// left from the foot of its stem, so ink right of the stem's foot is a serif
// I's foot, often with a piece of its neighbour's foot cut into its box on
// the left that makes it look hooked ("PAID" read "PAJD").

#include <optional>

#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// How far the ink of a stem's ends reaches beyond the stem. The stem is the
/// median first and last column over the rows between kStemRowsFrom and
/// kStemRowsTo of the box's height; the top is the rows above kStemTopRows,
/// and each reach is the largest over those rows (0 when none passes the
/// stem). The foot is the rows below 1 - kStemTopRows, where only the runs
/// that overlap the stem's columns count: a speck or a neighbour's piece
/// apart from the stem is no serif.
struct StemFlags {
    int32_t stemWidth = 0;
    int32_t topLeft = 0;
    int32_t topRight = 0;
    int32_t footRight = 0;
    /// The foot's rows where a run on the stem reaches kFootMinReach or more
    /// left of it: a J's hook curls up over several, a serif's foot lies on
    /// one or two.
    int32_t footLeftRows = 0;
    /// How far the ink of the glyph's lowest row reaches left of the stem;
    /// negative when it starts right of the stem's left edge.
    int32_t bottomLeft = 0;
    /// How far the ink of the glyph's lowest row reaches right of the stem;
    /// negative when it ends left of the stem's right edge.
    int32_t bottomRight = 0;
};

inline constexpr float kStemRowsFrom = 0.4f;
inline constexpr float kStemRowsTo = 0.7f;
inline constexpr float kStemTopRows = 0.3f;
/// A glyph lower than this many rows is not measured.
inline constexpr int32_t kStemMinRows = 10;

/// Nothing for a character without runs or lower than kStemMinRows.
std::optional<StemFlags> measureStemFlags(const TarvicChar& character);

/// A flag reaches at least this share of the stem's width, and at least
/// kFlagMinReach pixels, further left than the top reaches right...
inline constexpr float kFlagShare = 0.5f;
inline constexpr int32_t kFlagMinReach = 2;
/// ... while the top reaches right at most a kFlagMaxRightShare-th of the
/// stem's width: a serif I's right serif reaches further.
inline constexpr int32_t kFlagMaxRightShare = 4;
/// The one's candidate scores at most this much below the I.
inline constexpr float kStemFlagScore = 0.15f;

/// The top of the stem carries a one's flag (see the constants above).
bool isFlagged(const StemFlags& flags);

/// An "I" standing beside a capital or a digit, with no lower-case letter
/// beside it, whose stem is flagged (isFlagged) becomes its best candidate
/// of the digit one when that scores within kStemFlagScore of its own.
/// True when it changed.
bool readFlaggedIAsOne(TarvicChar& character);

/// A word's first glyph read "l" and followed by a letter of its word
/// becomes its best candidate of the digit one, when that scores within
/// kStemFlagScore of its own, if its stem is flagged (isFlagged) and its
/// top, `top` pixels above the baseline, stands at the height of the line's
/// digits rather than at that of its ascenders (stemByHeight with the digits
/// in the capitals' place; the line needs digits). A serif face's l carries
/// a short serif at the top left that may pass for a flag, but stands at the
/// ascender height, above its digits ("1kg" read "lkg"). Where the heights
/// do not decide (no ascenders taller than the digits, or none), the stem
/// stands no higher than the digits and its flag reaches further left than
/// the stem is wide: an l's serif reaches a stem's width at most (Caladea
/// at 34 px, whose k stands as high as its digits: the l's 2 beside a stem
/// of 3, the one's 4). True when it changed.
bool readFlaggedLAsOne(TarvicChar& character, int32_t top, const StemHeights& line);

/// A foot reaching right of the stem by at least this many pixels is a
/// serif's: a J's hook leaves its stem to the left only.
inline constexpr int32_t kFootMinReach = 2;

/// A glyph is level with its neighbours when the bottom of each neighbour
/// in its line (spaces aside; one at least) stands within kLevelShare of
/// its height, and at least a pixel, of its own bottom.
inline constexpr float kLevelShare = 0.1f;
bool isLevelWithNeighbours(const TarvicChar& character);

/// A J level with its neighbours (no descender) whose foot turns left over
/// fewer than kHookMinRows rows (no hook) is a serif I whose blurred foot
/// reaches only kLevelFootMinReach right of the stem ("PAID" photographed
/// in a serif face at 23 pixels: 1 right, one row left). So is one whose
/// lowest row reaches kLevelFootMinReach right of the stem, over any count
/// of rows left: a J's hook bottoms out left of its stem, while a serif
/// foot on the baseline runs under the stem to both sides (Noto Serif
/// "PAID" at 22 and 23 pixels, the A's foot cut into the I's piece: two
/// rows left, the lowest row 1 right; photographed sans J's with two rows
/// left ended their lowest row 3 left of the stem's right edge).
inline constexpr int32_t kLevelFootMinReach = 1;
inline constexpr int32_t kHookMinRows = 2;

/// A J's hook ends in the bowl that is its lowest ink, left of the stem. A
/// glyph whose lowest row starts at least this many columns right of the
/// stem's left edge has no hook: the rounded end of a bare stem ("PA1D" of a
/// photographed Liberation Sans 26 px, with a piece of the A's foot in its
/// box over the rows above: 2 columns; the J's read right 0 or more).
inline constexpr int32_t kHooklessInset = 1;

/// A "J" whose stem's foot reaches kFootMinReach or more right of the stem,
/// or a level one whose foot reaches kLevelFootMinReach, unhooked or with
/// its lowest row right of the stem (above),
/// becomes an I, and so do its candidates of J (the means matched the I
/// with a neighbour's foot beside it to their J), with their scores. A stem
/// read '1', 'I' or 'l' with such a foot, or whose lowest row starts
/// kHooklessInset or more right of the stem's left edge, has its candidates
/// of J turned so too: the word post-processor would take the J for the
/// capital among capitals ("PA1D" read "PAJD"). True when it changed.
bool readFootedJAsI(TarvicChar& character);

}  // namespace ocr
