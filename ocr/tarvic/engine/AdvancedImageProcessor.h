#pragma once
// The engine's optional pass that rewrites a grey page so that its text
// stands dark on a white page: low-contrast blocks are masked out, rules
// and boxes are painted over (RuleEraser.h), the text detector finds text
// regions with their polarity, each region's dark level
// and local threshold are measured, and the pixels around its runs are
// tone-mapped against the local mean, as are the small marks beside it that
// no region covers (the dot of an i). Everything else becomes white.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/result/OcrEngineDelegate.h"
#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/TextRegion.h"

namespace ocr {

class AdvancedImageProcessor {
public:
    static constexpr int kContrastBlock = 20;
    static constexpr int kContrastThreshold = 15;
    static constexpr int32_t kLineMinSize = 20;
    static constexpr int32_t kLineMaxGap = 40;
    /// Edge sharpness at and above which a region is taken as sharp, and at
    /// and below which as blurred (see `whitePoint`).
    static constexpr float kSharpEdges = 1.0f;
    static constexpr float kBlurredEdges = 0.9f;
    /// A mark the regions leave out (see `looseMarks`) is looked for this
    /// share of a region's height around its box, and is at most this share
    /// of its height high and wide.
    static constexpr float kMarkReach = 0.5f;
    static constexpr float kMarkMaxSize = 0.5f;

    /// Levels of one region, measured on the page before any rewriting.
    struct Levels {
        cv::Rect box;
        int low = 0;
        int high = 255;
        int threshold = 255;
        /// The paper level: the least over the window's columns of the
        /// peak of their smoothed histograms above the Otsu level.
        int paper = 255;
        /// The steepest steps between neighbouring pixels of the box (the
        /// top 2 % of the larger of the steps to the right and down) over
        /// high - low: about 1 for a sharp render, 0.5 for one blurred over
        /// a few pixels.
        float sharpness = 0;
    };

    /// Regions of one line: rows overlapping by at least kLineMateOverlap of
    /// the lower one's height and at most kLineMateGap of the taller one's
    /// height apart.
    static constexpr float kLineMateOverlap = 0.5f;
    static constexpr float kLineMateGap = 1.0f;
    /// A region at most this share of its height wide may hold a lone stem.
    static constexpr float kLoneStemWidth = 0.5f;
    /// Gives each region at most kLoneStemWidth of its height wide the least
    /// sharpness of the regions of its line, its own among them. A line is
    /// one print under one blur, but a region holding a lone stem (a serif
    /// 1) measures sharp by its straight sides while the line's round glyphs
    /// show the blur; taken as sharp, its hairline flag and foot would be
    /// whitened as a sharp render's rims. Wider regions keep their own: a
    /// small mark of the line (a dot, an umlaut) may measure blurred, and
    /// taken as blurred a word's rims would darken and close its gaps.
    static void takeLineSharpness(std::vector<Levels>& levels);

    /// Processes the grey image of the set into its processed image. Returns
    /// false, leaving the processed image as it was, when the delegate's
    /// cancel flag is seen set after the contrast mask or after the text
    /// detection. With the delegate's analyzer a preprocessing record is
    /// handed to it (only for a run that was not cancelled). The delegate may
    /// be null.
    static bool process(TarvicImageSet& images, const TarvicEngineOptions& options, OcrEngineDelegate* delegate);

    /// The rewrite of the page for the given regions (in place).
    static void toneMap(cv::Mat& page, const std::vector<TextRegion>& regions);

    static Levels measure(const cv::Mat& page, const TextRegion& region);
    /// Low and high levels of a region's 256-bin histogram of n pixels.
    static int lowLevel(const std::vector<int32_t>& histogram, int64_t n);
    static int highLevel(const std::vector<int32_t>& histogram, int64_t n, int low);
    /// Threshold of a window column and the peak its walk ends at.
    struct ColumnLevels {
        int threshold;
        int paper;
    };
    static ColumnLevels columnLevels(const std::vector<int32_t>& histogram);
    /// The least threshold and peak over the columns of a window; 255 for
    /// both when no column of the window is at least 2 x 2.
    static ColumnLevels windowLevels(const cv::Mat& page, const cv::Rect& window, bool lightOnDark);
    /// Threshold of one window column from its 256-bin histogram (already
    /// reversed for light text).
    static int columnThreshold(const std::vector<int32_t>& histogram);
    /// Local threshold of the window around a box; 255 when no column of the
    /// window is at least 2 x 2.
    static int windowThreshold(const cv::Mat& page, const cv::Rect& window, bool lightOnDark);
    /// Column widths of a search window W wide.
    static std::vector<int> windowColumns(int width);
    /// Edge sharpness of a box of the page (see `Levels::sharpness`).
    static float sharpness(const cv::Mat& page, const cv::Rect& box, int low, int high);
    /// Base of the white point of a region: 0.95 of its threshold when its
    /// edges are sharp, 0.95 of the lighter of its threshold and light level
    /// (at most its paper level) when they are blurred, in between linearly.
    static int whitePoint(const Levels& levels);
    /// Boxes of the small marks around a region that no region covers (a dot
    /// of an i above its stem's region, a colon's dot): the components of
    /// pixels left unmarked, darker than halfway from the region's dark
    /// level to its threshold and by half its contrast (threshold - low)
    /// than the mean of the 10 x 10 pixels around them (of `integral`, the
    /// page's), that lie wholly inside the band of kMarkReach of the
    /// region's height around its box and are at most kMarkMaxSize of that
    /// height high and wide.
    static std::vector<cv::Rect> looseMarks(const cv::Mat& page, const cv::Mat& marked, const cv::Mat& integral,
                                            const Levels& levels, bool lightOnDark);
    /// New value of a pixel of (possibly inverted) value v.
    static int mapValue(int v, int lower, int upper);
};

}  // namespace ocr
