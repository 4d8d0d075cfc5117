#pragma once
// The classic OCR engine: an image region in, the recognised page out. It
// owns the model storage, which loads each document type's model set on first
// use, and the chain of post-processors that edit the working result.

#include <memory>
#include <vector>

#include "ocr/result/ClassicOcrEngine.h"
#include "ocr/tarvic/engine/ZonePage.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// Lines lower than this (the median of the lines' heights across their
/// direction, in pixels) are small text: blurred glyphs of 10 to 20 pixels
/// touch or fall below the line height filter, and read at twice the size
/// (cubic interpolation) they come apart and pass. 24 leaves the 600 x 80
/// field of 24-pixel capitals at one read.
inline constexpr int32_t kSmallTextLineHeight = 24;
/// Only images of at most this many pixels are read again: fields, not pages.
inline constexpr int64_t kSmallTextMaxPixels = 640 * 480;
/// Where lines of text fell below the line height filter
/// (TarvicResult::lowLinesDropped_), images up to this many pixels, pages
/// among them, are read again: the lines are lost otherwise.
inline constexpr int64_t kLowLinesMaxPixels = int64_t(1) << 22;

/// A line whose characters' minimum-area rectangle is turned by less than
/// this many degrees is measured by its upright box. So little a turn adds
/// a pixel or two to the box of a field, within what letters rising at one
/// end and hanging at the other ("qhhwcg@pwbvt.com") can tilt a level
/// line's rectangle by; that field at 25 pixels, turned 1.6 degrees, stays
/// at one read (box 25, 23.2 across), whose read at twice the size breaks
/// an "h". From 2 degrees the box grows with the line's length.
inline constexpr float kLeastTurnedLineDegrees = 2.0f;

/// The height of a line across its own direction: the side joining the two
/// leftmost corners of the minimum-area rectangle of its characters' boxes,
/// at most its upright box's height. A line of fewer than two characters,
/// or whose rectangle turns by less than kLeastTurnedLineDegrees, gives its
/// upright box's height.
int32_t lineHeightAcross(const TarvicLine& line);

/// True when an image of `size` whose first read gave `result` is read again
/// at twice the size: a field of at most kSmallTextMaxPixels (an image of at
/// most kLowLinesMaxPixels where low lines of text were dropped) whose read
/// found no line, or whose lines' median height (lineHeightAcross), the
/// dropped low lines counted as 0, is below kSmallTextLineHeight. Never for
/// the machine-readable zone (kZoneDocumentType), whose model is made at its
/// own sizes and whose reader has its own path.
bool readsSmallText(cv::Size size, const TarvicResult& result, int documentType);

/// A first read keeps its place against the read at twice the size when its
/// least glyph score beats the second's by more than this (and, holding as
/// many glyphs, its mean is the better): the larger read's wrong glyph is its
/// least sure one, a broken "m" read "Ir)" or a "T" read "y" scoring 0.06 to
/// 0.66 below the first read's weakest glyph. 0.04 to 0.06 keep the same photographed reads; at 0.07
/// "xeavvf" for "xeawf" (0.822 against 0.887) and "lIJY24" are let through
/// again, at 0.1 "yOTAL WFQJO" (0.607 against 0.702) too; at 0.03 and 0.02
/// first reads 0.02 to 0.04 above the second's, wrong as often as right
/// ("ECK04/VC", "PAJD"), replace the second.
inline constexpr float kKeptReadLeastScoreGap = 0.05f;
/// The second read may hold up to this many glyphs more than a first read
/// that keeps its place: the pieces of a glyph broken at twice the size
/// (an "m" read "Ir)" or "lr1": 2 are needed). A first read with more glyphs
/// (a glyph read in pieces), with fewer by more (a line left with its last
/// word) or with other spaces than the second's (a hyphen read as a gap,
/// words run together) gives way.
inline constexpr int32_t kKeptReadExtraPieces = 2;

/// Two glyphs of the two reads of a line stand at one place when their
/// columns overlap by more than this share of the narrower one's width. An
/// L's foot read at twice the size runs under the next glyph: in "LXLYV"
/// read "LXIYV" first, the second read's L of 10 pixels overlaps the first
/// read's Y (0.47 sure) by 6, and joined with it the first gives way, as it
/// should; taken apart (at 0.6) the I (0.89) would beat the L (0.75).
inline constexpr float kSamePlaceOverlap = 0.5f;
/// The first read of a line is kept where its least glyph at each place the
/// two reads differ scores at least this ...
inline constexpr float kKeptPlaceLeastScore = 0.8f;
/// ... and above the second read's least glyph at that place by more than
/// this. A glyph right at its size reads 0.81 to 1.0, 0.098 to 0.57 above
/// the glyph broken or read as its look-alike at twice the size ("r" 0.812
/// against "i" 0.714, "t" 1.0 against "l" 0.86, "u" 0.98 against "ti");
/// a first read's wrong glyph scores lower (":" for a hyphen 0.752 against
/// 0.567) or nearer the second's ("@" for a "0" 0.848 against 0.786, "1" for
/// a "J" 0.942 against 0.887).
inline constexpr float kKeptPlaceScoreGap = 0.08f;
/// Where the first read holds a full stop or comma and a digit and the
/// second read one digit at least this many times as wide as its usual
/// digit, the second read ran the mark into the digit ("3,109.35" read
/// "3409.35" at twice the size, its 4 1.42 times its digits' width): the
/// first read wins that place.
inline constexpr float kMergedMarkWidth = 1.3f;

/// The glyphs of a read that real text hardly holds where they stand, each
/// word (a run without white space) on its own: a mark that a glyph broken
/// apart reads as, one of ( ) < > [ ] { } | \ ! ? ; * ^ ~ " and the
/// division sign, between two letters or digits; an apostrophe between two letters or
/// digits with a digit beside it, or after a small letter and before a
/// capital ("98'I PZ", "BIv'C86"; "don't" and "O'Neil" hold theirs); an "@"
/// beside a digit with no letter or digit on its other side ("2663-@3-15";
/// an address has a name on both sides); and the one small letter of a word
/// standing beside a digit when it is one a digit reads as (i l o t s z b g
/// q: "9522 7t"). Marks that join words and numbers (. , - / : & + $ # and
/// the like) are none.
int32_t countStrayGlyphs(const TarvicResult& result);

/// True when an image of `size` whose first read gave `result` is read again
/// at twice the size for its stray glyphs (countStrayGlyphs): a field of at
/// most kSmallTextMaxPixels, not the machine-readable zone, whose read holds
/// one or more. A photographed glyph broken or run together at its size
/// ("I;268.79", "53i5") comes apart right at twice the size; the second read
/// replaces the first only with fewer stray glyphs.
bool readsStrayGlyphsAgain(cv::Size size, const TarvicResult& result, int documentType);

/// A full stop of small print may be lost at the image's size, taken for a
/// speck or run into the foot of the glyph before it, and read at twice the
/// size ("rsvnrcom" of "rsvnr.com"). Each stop a read of one line holds
/// beyond the glyphs of another read of it stands on the line's baseline:
/// its foot within kStopOnBaselineShare of the glyphs' height of their
/// median foot (the stop of "rsvnr.com" a row off at most, the glyphs 12
/// high), and it is small, at most kStopHeightShare of that height (4 rows
/// of 12 there); a raised
/// dot or a mark as high as a letter is no stop lost.
inline constexpr float kStopOnBaselineShare = 0.15f;
inline constexpr float kStopHeightShare = 0.4f;

/// True when both reads hold one line, the same glyphs but for full stops
/// the second holds more, each of them sure, on the baseline and small
/// (kStopOnBaselineShare, kStopHeightShare).
bool addsStopsOnTheBaseline(const TarvicResult& first, const TarvicResult& second);

/// True when the first read of small text is kept over `second`, the read of
/// the image at twice the size, its boxes brought back to the image's pixels
/// (halveBoxes). When both read one line, the same way up (`sameTurn`: not one
/// of them read upside down), and they differ at one place or more (glyphs
/// whose columns overlap, kSamePlaceOverlap), each place held by glyphs of
/// both, the first is kept when at each place they differ its least glyph
/// scores at least kKeptPlaceLeastScore and more than kKeptPlaceScoreGap above
/// the second's least glyph there, or it holds a full stop or comma and a
/// digit where the second holds one digit kMergedMarkWidth times as wide as
/// the second's digits. Otherwise, when the second holds as many
/// glyphs as the first or up to kKeptReadExtraPieces more (the pieces of a
/// glyph broken at twice the size) and the two hold different counts of stray
/// glyphs (countStrayGlyphs), the read with fewer is kept, whatever the scores
/// and the spaces: a W broken into "Iv'", a T into "'I " or an H into ")1"
/// reads surer than the whole. Otherwise the first is kept with as many glyphs
/// and a better mean glyph score, or up to kKeptReadExtraPieces fewer glyphs
/// whatever the means (the pieces of a broken glyph may read surer than the
/// whole); as many spaces; and a least glyph score above the second's by more
/// than kKeptReadLeastScoreGap; but not where the second only adds full stops
/// the first lost (addsStopsOnTheBaseline).
bool keepsFirstRead(const TarvicResult& first, const TarvicResult& second, bool sameTurn = true);

/// Small text whose read at twice the size, taken, still holds stray glyphs
/// (readsStrayGlyphsAgain at that size) is read once more at four times the
/// size: in screen text of 11 to 15 pixels (an x-height of 5 to 7) letters
/// run together or break even at twice the size ("in" read h, "ti" read
/// "U"). That read is taken when it holds fewer stray glyphs than the read
/// at twice the size (`strays`) and a count of glyphs within
/// kLargestReadGlyphShare of its count (`glyphs`): at four times the size
/// specks of paper may read as marks around a line ("- . , . tCItAL"), or a
/// faint line read almost nothing.
inline constexpr float kLargestReadGlyphShare = 0.1f;
bool takesLargestRead(int32_t strays, int32_t glyphs, const TarvicResult& largest);

/// Lines lower than this, though not small text, are read again at twice
/// the size when their edges are blurred: in a photographed line of 24 to 40
/// pixels the blur runs letters together ("rw" read as one m and cut into
/// "rvv", "re" read m, a d cut into "cl"), and at twice the size they come
/// apart.
inline constexpr int32_t kBlurredTextLineHeight = 48;

/// True when an image of `size` whose first read gave `result` is read again
/// at twice the size for blurred letters run together: not small text
/// (readsSmallText), a field of at most kSmallTextMaxPixels, not the
/// machine-readable zone, whose lines' median height (lineHeightAcross) is
/// below kBlurredTextLineHeight. The caller measures the blur.
bool readsBlurredTextAgain(cv::Size size, const TarvicResult& result, int documentType);

/// True when `second`, the read at twice the size of blurred text
/// (readsBlurredTextAgain), its boxes brought back to the image's pixels,
/// replaces the first: the first is not kept (keepsFirstRead), and the second
/// holds no more glyphs, spaces and stray glyphs (countStrayGlyphs) than the
/// first, and at least kBlurredReadLeastGlyphShare of its glyphs. Letters
/// come apart at twice the size into fewer, truer glyphs, while specks of
/// the paper there read as marks around the line ("0,517.66 EUR . . ."),
/// and a faint line may read almost nothing (", f" of "0,285.90 EUR").
inline constexpr float kBlurredReadLeastGlyphShare = 0.8f;
bool takesBlurredTextRead(const TarvicResult& first, const TarvicResult& second, bool sameTurn = true);

/// Gives `second`, the read at twice the size of blurred text taken over
/// `first` (takesBlurredTextRead), its boxes brought back to the image's
/// pixels, the first read's case of each stem where the two differ only
/// there: a capital I read as l or an l read as I at the same place, the
/// lines and their glyphs as many in both. Doubled, a blurred stem loses the
/// serifs and the height against its line that tell the two apart, which
/// the first read still weighed ("Illinois" read "lllinois"). Elsewhere the
/// first read's glyph stands where it scored surer than the second's and
/// the two are one letter of either case, two stops of . : , ;, or two of
/// I l J i: doubled, a blurred letter loses its height against the line, a
/// stop or a hook may gain a speck ("PAID" read "PAiD", "CXMJW" "CXMIW").
void keepFirstStemCase(const TarvicResult& first, TarvicResult& second);

/// Edge sharpness (AdvancedImageProcessor::sharpness) of `box` of the grey
/// image, between the levels of its own histogram; 0 for an empty box.
float textSharpness(const cv::Mat& gray, const cv::Rect& box);

/// The result of a read of the image scaled by `factor`, brought back to the
/// image's pixels: every box's edges divided by it (left and top rounded
/// down, right and bottom up).
void shrinkBoxes(TarvicResult& result, int32_t factor);
/// shrinkBoxes by 2, for the read at twice the size.
void halveBoxes(TarvicResult& result);

/// Small text whose edges are sharp (textSharpness at least
/// AdvancedImageProcessor::kSharpEdges: a screen's anti-aliased render) is
/// read again at this many times its size, blurred small text at twice. At
/// twice the size tightly set letters of 11 to 13 pixels still run together
/// ("ra" read "m", "in" read "h", "ou" read "oim") or thin strokes break
/// ("li" read "ü", "Tr" read "T1-"); at three times they stand apart: six
/// faces at 11 to 15 pixels read 89 of 144 lines so, against 74 at twice and
/// 82 at four times.
inline constexpr int32_t kSharpSmallTextScale = 3;
/// The scale small text of the given edge sharpness is read again at.
int32_t smallTextScale(float sharpness);

class TarvicEngine : public ClassicOcrEngine {
public:
    /// An empty storage and the post-processor chain.
    TarvicEngine();
    /// The engine over the given storage; null makes every run log "TARVIC
    /// model not loaded" and give the empty result.
    explicit TarvicEngine(std::unique_ptr<TarvicModelStorage> storage);
    /// Destroys the post-processors in chain order, then the storage.
    ~TarvicEngine() override;

    /// Grey conversion, optional image processing, segmentation and
    /// classification by the document type's model, the post-processor chain
    /// and conversion into the public result. Small text (readsSmallText)
    /// whose edges are blurred (textSharpness of the result's box at most
    /// AdvancedImageProcessor::kBlurredEdges), that gave nothing or whose low
    /// lines of text were dropped is read again at twice the size, or at
    /// kSharpSmallTextScale times where its edges are sharp (smallTextScale);
    /// a second read that finds lines replaces the first unless the first is
    /// the surer (keepsFirstRead), its boxes brought back to the image's
    /// pixels (shrinkBoxes). Any other field whose read holds stray glyphs
    /// (readsStrayGlyphsAgain) is read at twice the size too, and that read
    /// replaces the first when it holds fewer. A blurred line taller than
    /// small text (readsBlurredTextAgain) is read at twice the size as well,
    /// and that read replaces the first where takesBlurredTextRead tells, or
    /// where it holds fewer stray glyphs. The delegate is shown the first read's
    /// processed image; an analyzer sees both runs. Sharp small text that lost
    /// no line keeps its one read: at twice the size a tightly set sharp "m"
    /// came apart into "rn". Text turned by kLeastTextTurn to kMostTextTurn
    /// degrees (textTurn of that read) is turned level (levelImage) and read
    /// the same way again, and that read, its boxes brought back to the
    /// image (mapBoxesBack), replaces the first when it finds lines. The zone model's page is
    /// read with each of kZoneReadingGains in turn while a read of two lines
    /// or more disagrees with the zone's layout (ZonePage.h), and the read
    /// that agrees best is kept; the delegate is shown the first read's page
    /// and an analyzer sees every run. The empty result stands for
    /// nothing read, a cancelled run, a missing model and an image that is
    /// not 8-bit with 1, 3 or 4 channels. Runs must not overlap.
    OcrResult recognize(const cv::Mat& image, const TarvicEngineOptions& options,
                        OcrEngineDelegate& delegate) override;

    TarvicModelStorage* storage() { return storage_.get(); }
    /// The chain in run order.
    const std::vector<std::unique_ptr<PostProcessor>>& postProcessors() const { return postProcessors_; }

private:
    void buildChain();
    /// One read of the image into `result`; false when it gave up (cancelled,
    /// no model, processing failed). `show` passes the processed image to
    /// the delegate; the zone model's page is smoothed with `zoneGain`
    /// (zonePage).
    bool readOnce(const cv::Mat& image, const TarvicEngineOptions& options, OcrEngineDelegate& delegate, bool show,
                  TarvicResult& result, bool& flipped, cv::Mat& gray, double zoneGain = kZoneSmoothingGain);

    /// readOnce, and small text or a field read with stray glyphs read again
    /// at twice the size where recognize says so; false when the first read
    /// gave up.
    bool readField(const cv::Mat& image, const TarvicEngineOptions& options, OcrEngineDelegate& delegate, bool show,
                   TarvicResult& result, bool& flipped);

    std::unique_ptr<TarvicModelStorage> storage_;
    std::vector<std::unique_ptr<PostProcessor>> postProcessors_;
};

}  // namespace ocr
