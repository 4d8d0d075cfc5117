#include "ocr/tarvic/engine/AdvancedImageProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"
#include "core/runtime/Timer.h"
#include "ocr/result/Histogram.h"
#include "ocr/tarvic/engine/Components.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/engine/OcrStageRecord.h"
#include "ocr/tarvic/engine/RuleEraser.h"
#include "ocr/tarvic/engine/TextDetector.h"

namespace ocr {

namespace {

bool cancelled(const OcrEngineDelegate* delegate) { return delegate && delegate->cancel_.load(); }

int64_t pixelCount(const std::vector<TarvicRun>& runs) {
    int64_t n = 0;
    for (const TarvicRun& r : runs) n += r.last - r.first + 1;
    return n;
}

// Mean of the page (as it was, from its integral) over the 10 x 10 pixels
// around (x, y) that lie on it.
int localMean(const cv::Mat& integral, int x, int y) {
    const int rows = integral.rows - 1, cols = integral.cols - 1;
    const int y0 = std::max(y - 5, 0), y1 = std::min(y + 5, rows);
    const int x0 = std::max(x - 5, 0), x1 = std::min(x + 5, cols);
    const int64_t sum = static_cast<int64_t>(integral.at<int32_t>(y1, x1)) - integral.at<int32_t>(y0, x1) -
                        integral.at<int32_t>(y1, x0) + integral.at<int32_t>(y0, x0);
    return static_cast<int>(sum / ((y1 - y0) * (x1 - x0)));
}

void reverse(std::vector<int32_t>& histogram) { std::reverse(histogram.begin(), histogram.end()); }

// Three passes of a centred mean of radius min(i, 255 - i, 2).
void smooth(std::vector<int32_t>& h) {
    std::vector<int32_t> next(h.size());
    const int last = static_cast<int>(h.size()) - 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i <= last; ++i) {
            const int r = std::min({i, last - i, 2});
            int64_t sum = 0;
            for (int k = i - r; k <= i + r; ++k) sum += h[k];
            next[i] = static_cast<int32_t>(sum / (2 * r + 1));
        }
        h.swap(next);
    }
}

}  // namespace

int AdvancedImageProcessor::lowLevel(const std::vector<int32_t>& h, int64_t n) {
    if (n <= 1) return 0;
    const double t = 0.05 * static_cast<double>(n);
    if (t <= 0) return 0;
    // The walk is bounded by the bins: it ends at the last bins, whatever the
    // number of pixels.
    const int bins = static_cast<int>(h.size());
    int64_t sum = 0;
    for (int b = 0; b < bins - 2; ++b) {
        sum += h[b];
        if (static_cast<double>(sum) >= t) return b + 1;
    }
    return bins - 1;
}

int AdvancedImageProcessor::highLevel(const std::vector<int32_t>& h, int64_t n, int low) {
    const double t = 0.05 * static_cast<double>(n);
    const int last = static_cast<int>(h.size()) - 1;
    if (low > last - 1 || t <= 0) return last;
    int64_t sum = 0;
    for (int b = last; b > low; --b) {
        sum += h[b];
        if (static_cast<double>(sum) >= t) return b - 1;
    }
    return low;
}

AdvancedImageProcessor::ColumnLevels AdvancedImageProcessor::columnLevels(const std::vector<int32_t>& histogram) {
    const int o = static_cast<int>(otsuThreshold(histogram));
    std::vector<int32_t> h = histogram;
    smooth(h);
    const int bins = static_cast<int>(h.size());
    int p = o;
    for (int k = 1; k < bins; ++k) {
        const int i = (o + k) % bins;
        if (h[i] > h[p]) p = i;
    }
    const float d = static_cast<float>(h[p] - h[o]) * 0.1f;
    if (p <= o || d <= 0) return {o, p};
    int t = o;
    while (t != p - 1) {
        ++t;
        if (static_cast<float>(h[t] - h[o]) >= d) return {(p - t < 15 && p > 250) ? o : t, p};
    }
    return {p > 250 ? o : p, p};
}

int AdvancedImageProcessor::columnThreshold(const std::vector<int32_t>& histogram) {
    return columnLevels(histogram).threshold;
}

std::vector<int> AdvancedImageProcessor::windowColumns(int width) {
    if (width <= 0) return {};
    if (width < 101) return {width};
    const int count = width / 100 + 1, columnWidth = width / count + 1;
    std::vector<int> columns;
    for (int x = 0; x < width; x += columnWidth) columns.push_back(std::min(columnWidth, width - x));
    return columns;
}

AdvancedImageProcessor::ColumnLevels AdvancedImageProcessor::windowLevels(const cv::Mat& page, const cv::Rect& window,
                                                                          bool lightOnDark) {
    ColumnLevels levels{255, 255};
    int x = window.x;
    for (int width : windowColumns(window.width)) {
        const cv::Rect column(x, window.y, width, window.height);
        x += width;
        if (column.width < 2 || column.height < 2) continue;
        std::vector<int32_t> h;
        computeHistogram(h, page(column), 256, 1);
        if (lightOnDark) reverse(h);
        const ColumnLevels c = columnLevels(h);
        levels.threshold = std::min(levels.threshold, c.threshold);
        levels.paper = std::min(levels.paper, c.paper);
    }
    return levels;
}

int AdvancedImageProcessor::windowThreshold(const cv::Mat& page, const cv::Rect& window, bool lightOnDark) {
    return windowLevels(page, window, lightOnDark).threshold;
}

AdvancedImageProcessor::Levels AdvancedImageProcessor::measure(const cv::Mat& page, const TextRegion& region) {
    Levels levels;
    levels.box = runsBox(region.runs);
    std::vector<int32_t> h(256, 0);
    for (const TarvicRun& r : region.runs) {
        const uint8_t* p = page.ptr<uint8_t>(r.row);
        for (int x = r.first; x <= r.last; ++x) ++h[region.lightOnDark ? 255 - p[x] : p[x]];
    }
    const int64_t n = pixelCount(region.runs);
    levels.low = lowLevel(h, n);
    levels.high = highLevel(h, n, levels.low);
    const cv::Rect window =
        cv::Rect(levels.box.x - 5, levels.box.y - 20, levels.box.width + 10, levels.box.height + 40) &
        cv::Rect(0, 0, page.cols, page.rows);
    if (window.area() > 0) {
        const ColumnLevels w = windowLevels(page, window, region.lightOnDark);
        levels.threshold = w.threshold;
        levels.paper = w.paper;
    }
    levels.sharpness = sharpness(page, levels.box, levels.low, levels.high);
    return levels;
}

float AdvancedImageProcessor::sharpness(const cv::Mat& page, const cv::Rect& box, int low, int high) {
    // Each pixel is compared with its right and lower neighbours, so the
    // last column and row of the page have none.
    const cv::Rect b = box & cv::Rect(0, 0, page.cols - 1, page.rows - 1);
    if (b.empty()) return 0;
    std::vector<int64_t> steps(256, 0);
    for (int y = b.y; y < b.y + b.height; ++y) {
        const uint8_t* p = page.ptr<uint8_t>(y);
        const uint8_t* below = page.ptr<uint8_t>(y + 1);
        for (int x = b.x; x < b.x + b.width; ++x) {
            ++steps[std::max(std::abs(p[x + 1] - p[x]), std::abs(below[x] - p[x]))];
        }
    }
    const int64_t top = std::max<int64_t>(1, static_cast<int64_t>(b.area()) / 50);
    int64_t seen = 0;
    int step = 255;
    for (; step > 0; --step) {
        seen += steps[step];
        if (seen >= top) break;
    }
    return static_cast<float>(step) / static_cast<float>(std::max(1, high - low));
}

int AdvancedImageProcessor::whitePoint(const Levels& l) {
    // A blurred thin stroke (a serif's hairline) is lighter than the
    // threshold: a white point from the threshold alone whitens it and the
    // glyph falls apart, so blurred regions take it from the light level. In
    // a sharp render every stroke reaches the ink level, and the white point
    // of the threshold whitens only the antialiased rims, which keeps tightly
    // set glyphs apart. The light level is taken no lighter than the paper
    // of the darkest window column: where the light falls off across a
    // photographed field, the brightest paper would leave the darker paper
    // grey, and its noise would stick to the glyphs.
    const float blurred =
        std::clamp((kSharpEdges - l.sharpness) / (kSharpEdges - kBlurredEdges), 0.0f, 1.0f);
    const float light = static_cast<float>(std::max(l.threshold, std::min(l.high, l.paper)));
    const float threshold = static_cast<float>(l.threshold);
    return static_cast<int>(0.95f * (threshold + blurred * (light - threshold)));
}

void AdvancedImageProcessor::takeLineSharpness(std::vector<Levels>& levels) {
    std::vector<float> least(levels.size());
    for (size_t k = 0; k < levels.size(); ++k) {
        const cv::Rect& a = levels[k].box;
        least[k] = levels[k].sharpness;
        if (static_cast<float>(a.width) > kLoneStemWidth * static_cast<float>(a.height)) continue;
        for (const Levels& other : levels) {
            const cv::Rect& b = other.box;
            const int rows = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            const int gap = std::max(a.x, b.x) - std::min(a.x + a.width, b.x + b.width);
            if (static_cast<float>(rows) < kLineMateOverlap * static_cast<float>(std::min(a.height, b.height))) continue;
            if (static_cast<float>(gap) > kLineMateGap * static_cast<float>(std::max(a.height, b.height))) continue;
            least[k] = std::min(least[k], other.sharpness);
        }
    }
    for (size_t k = 0; k < levels.size(); ++k) levels[k].sharpness = least[k];
}

int AdvancedImageProcessor::mapValue(int v, int lower, int upper) {
    if (v < lower) return 0;
    if (v > upper || upper == lower) return 255;
    const float ratio = static_cast<float>(v - lower) / static_cast<float>(upper - lower);
    const float mapped = 256.0f * std::pow(ratio, 1.0f / 1.1f);
    return std::clamp(static_cast<int>(std::nearbyint(mapped)), 0, 255);
}

void AdvancedImageProcessor::toneMap(cv::Mat& page, const std::vector<TextRegion>& regions) {
    cv::Mat marked(page.size(), CV_8UC1, cv::Scalar(0));
    cv::Mat integral;
    cv::integral(page, integral, CV_32S);
    std::vector<Levels> levels;
    levels.reserve(regions.size());
    for (const TextRegion& region : regions) levels.push_back(measure(page, region));
    takeLineSharpness(levels);

    // The new value of the pixel at (x, y) against the levels of a region:
    // its white point is raised by a share of the local mean.
    const auto mapPixel = [&](uint8_t* row, uint8_t* markedRow, int x, int y, bool lightOnDark, int lower, int base) {
        const int upper = std::min(static_cast<int>(0.05 * localMean(integral, x, y)) + base, 255);
        row[x] = static_cast<uint8_t>(mapValue(lightOnDark ? 255 - row[x] : row[x], lower, upper));
        markedRow[x] = 255;
    };
    for (size_t k = 0; k < regions.size(); ++k) {
        const TextRegion& region = regions[k];
        const Levels& l = levels[k];
        const int lower = l.low + (l.threshold - l.low) / 3;
        const int base = whitePoint(l);
        for (const TarvicRun& r : region.runs) {
            uint8_t* p = page.ptr<uint8_t>(r.row);
            uint8_t* m = marked.ptr<uint8_t>(r.row);
            const int from = std::max(r.first - 10, l.box.x), to = std::min(r.last + 10, l.box.x + l.box.width - 1);
            for (int x = from; x <= to; ++x)
                if (!m[x]) mapPixel(p, m, x, r.row, region.lightOnDark, lower, base);
        }
    }
    // The marks the regions leave out: the dot of an i above a region of
    // its stem, the upper dot of a colon between two digits' regions. They
    // are mapped with the levels of the region they stand beside.
    for (size_t k = 0; k < regions.size(); ++k) {
        const Levels& l = levels[k];
        const bool lightOnDark = regions[k].lightOnDark;
        const int lower = l.low + (l.threshold - l.low) / 3;
        const int base = whitePoint(l);
        for (const cv::Rect& mark : looseMarks(page, marked, integral, l, lightOnDark)) {
            const cv::Rect around =
                cv::Rect(mark.x - 1, mark.y - 1, mark.width + 2, mark.height + 2) & cv::Rect(0, 0, page.cols, page.rows);
            for (int y = around.y; y < around.y + around.height; ++y) {
                uint8_t* p = page.ptr<uint8_t>(y);
                uint8_t* m = marked.ptr<uint8_t>(y);
                for (int x = around.x; x < around.x + around.width; ++x)
                    if (!m[x]) mapPixel(p, m, x, y, lightOnDark, lower, base);
            }
        }
    }
    page.setTo(255, marked == 0);
}

std::vector<cv::Rect> AdvancedImageProcessor::looseMarks(const cv::Mat& page, const cv::Mat& marked,
                                                         const cv::Mat& integral, const Levels& l, bool lightOnDark) {
    const int reach = std::max(1, static_cast<int>(kMarkReach * static_cast<float>(l.box.height)));
    const cv::Rect band = cv::Rect(l.box.x - reach, l.box.y - reach, l.box.width + 2 * reach, l.box.height + 2 * reach) &
                          cv::Rect(0, 0, page.cols, page.rows);
    if (band.empty()) return {};
    // Ink of a mark: left out by every region so far, darker than halfway
    // from the region's dark level to its threshold, and darker by half the
    // region's contrast (threshold - low) than the mean around it: paper in
    // a shadow beside the region is darker than the region's levels, but
    // not than the paper around it.
    const int dark = (l.low + l.threshold) / 2, depth = (l.threshold - l.low) / 2;
    cv::Mat ink;
    for (int y = 0; y < band.height; ++y) {
        const uint8_t* p = page.ptr<uint8_t>(band.y + y) + band.x;
        const uint8_t* m = marked.ptr<uint8_t>(band.y + y) + band.x;
        for (int x = 0; x < band.width; ++x) {
            const int v = lightOnDark ? 255 - p[x] : p[x];
            if (m[x] || v >= dark) continue;
            const int mean = localMean(integral, band.x + x, band.y + y);
            if (v > (lightOnDark ? 255 - mean : mean) - depth) continue;
            if (ink.empty()) ink = cv::Mat::zeros(band.size(), CV_8UC1);
            ink.at<uint8_t>(y, x) = 255;
        }
    }
    if (ink.empty()) return {};
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    const int largest = std::max(1, static_cast<int>(kMarkMaxSize * static_cast<float>(l.box.height)));
    std::vector<cv::Rect> marks;
    for (int c = 1; c < count; ++c) {
        const cv::Rect r(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                         stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
        // A mark lies inside the band, and is small beside the region.
        if (r.x == 0 || r.y == 0 || r.x + r.width == band.width || r.y + r.height == band.height) continue;
        if (r.width > largest || r.height > largest) continue;
        marks.push_back(r + band.tl());
    }
    return marks;
}

bool AdvancedImageProcessor::process(TarvicImageSet& images, const TarvicEngineOptions& options,
                                     OcrEngineDelegate* delegate) {
    const cv::Mat& gray = images.grayImage_;
    if (gray.empty() || gray.type() != CV_8UC1) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Image processing needs an 8-bit gray image");
        return true;
    }
    OcrAnalyzer* analyzer = delegate ? delegate->pAnalyzer_ : nullptr;
    const bool timed = analyzer != nullptr;
    cv::Mat page = gray.clone();

    qzx::ScopedTimer whole(timed);
    qzx::ScopedTimer contrastTimer(timed);
    cv::Mat mask(page.size(), CV_8UC1, cv::Scalar(255));
    mv::clearLowContrastBlocks(page, mask, kContrastBlock, kContrastThreshold);
    const float contrastDuration = contrastTimer.stop();
    if (cancelled(delegate)) return false;

    qzx::ScopedTimer detectionTimer(timed);
    TextDetector::Edges edges;
    RuleEraser::erase(page, mask, edges);
    std::vector<TextRegion> regions;
    TextDetector(options.removeNonTextLinesEnabled_, kLineMinSize, kLineMaxGap).detect(regions, page, mask, edges);
    const float detectionDuration = detectionTimer.stop();
    if (cancelled(delegate)) return false;

    qzx::ScopedTimer processingTimer(timed);
    toneMap(page, regions);
    const float processingDuration = processingTimer.stop();
    const float wholeDuration = whole.stop();

    if (analyzer) {
        auto record = std::make_unique<PreprocessingStageRecord>();
        record->preprocessingDuration_ = wholeDuration;
        record->contrastFilterDuration_ = contrastDuration;
        record->textDetectionDuration_ = detectionDuration;
        record->imageProcessingDuration_ = processingDuration;
        record->processedImage_ = page.clone();
        analyzer->addRecord(std::move(record));
    }
    images.processedImage_ = page;
    return true;
}

}  // namespace ocr
