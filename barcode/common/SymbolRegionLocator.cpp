#include "barcode/common/SymbolRegionLocator.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace qzx::barcode {

namespace {

// Images larger than a camera frame (4 MP) are left alone: the labelling
// costs five bytes per pixel, more than twice the image itself.
constexpr int64_t kMaxPixels = int64_t{1} << 22;

}  // namespace

RegionLabels SymbolRegionLocator::label(const BitGrid& image) {
    RegionLabels out;
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    if (width <= 0 || height <= 0 || width * height > kMaxPixels) return out;

    cv::Mat dark(static_cast<int>(height), static_cast<int>(width), CV_8UC1);
    const std::vector<uint32_t>& words = image.words();
    // The grid's bits run on from row to row, as the new matrix's bytes do:
    // unpacked a word at a time.
    const uint64_t total = static_cast<uint64_t>(width * height);
    if (words.size() < (total + 31) / 32) return out;
    uint8_t* bytes = dark.data;
    const uint64_t whole = total / 32;
    for (uint64_t w = 0; w < whole; ++w) {
        const uint32_t bits = words[w];
        uint8_t* to = bytes + w * 32;
        for (int k = 0; k < 32; ++k) to[k] = static_cast<uint8_t>((bits >> k) & 1u);
    }
    for (uint64_t i = whole * 32; i < total; ++i) bytes[i] = static_cast<uint8_t>((words[i >> 5] >> (i & 31)) & 1u);
    cv::Mat centroids;
    out.count = cv::connectedComponentsWithStats(dark, out.labels, out.stats, centroids, 8, CV_32S);
    return out;
}

std::vector<SymbolRegion> SymbolRegionLocator::locate(const BitGrid& image, int32_t minSide, size_t maxRegions) {
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    if (width < minSide || height < minSide || maxRegions == 0) return {};
    return locate(label(image), image, minSide, maxRegions);
}

std::vector<SymbolRegion> SymbolRegionLocator::locate(BinaryImage& image, const BitGrid& grid, int32_t minSide,
                                                      size_t maxRegions) {
    const int64_t width = static_cast<int64_t>(grid.width());
    const int64_t height = static_cast<int64_t>(grid.height());
    if (width < minSide || height < minSide || maxRegions == 0) return {};
    return locate(image.derived<RegionLabels>(grid, label), grid, minSide, maxRegions);
}

std::vector<SymbolRegion> SymbolRegionLocator::locate(const RegionLabels& labelled, const BitGrid& image,
                                                      int32_t minSide, size_t maxRegions) {
    std::vector<SymbolRegion> regions;
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    if (width < minSide || height < minSide || maxRegions == 0 || labelled.count == 0) return regions;
    if (labelled.labels.cols != width || labelled.labels.rows != height) return regions;
    const cv::Mat& labels = labelled.labels;
    const cv::Mat& stats = labelled.stats;
    const int count = labelled.count;

    struct Candidate {
        int label;
        int area;
    };
    std::vector<Candidate> candidates;
    for (int label = 1; label < count; ++label) {
        const int w = stats.at<int>(label, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(label, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(label, cv::CC_STAT_AREA);
        const int left = stats.at<int>(label, cv::CC_STAT_LEFT);
        const int top = stats.at<int>(label, cv::CC_STAT_TOP);
        // A symbol's size, not too long and thin (rectangular Data Matrix
        // sizes reach 1 : 4), about half dark, and clear of the image edge
        // (a symbol has its quiet zone; what fills the image round a light
        // patch, as in an inverted scene, does not).
        if (std::min(w, h) < minSide || std::max(w, h) > 5 * std::min(w, h)) continue;
        if (left == 0 || top == 0 || left + w == static_cast<int>(width) || top + h == static_cast<int>(height)) continue;
        const double fill = static_cast<double>(area) / (static_cast<double>(w) * h);
        if (fill < 0.25 || fill > 0.85) continue;
        candidates.push_back({label, area});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
    if (candidates.size() > maxRegions) candidates.resize(maxRegions);

    for (const Candidate& candidate : candidates) {
        const int left = stats.at<int>(candidate.label, cv::CC_STAT_LEFT);
        const int top = stats.at<int>(candidate.label, cv::CC_STAT_TOP);
        const int w = stats.at<int>(candidate.label, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(candidate.label, cv::CC_STAT_HEIGHT);
        // Regions that lie wholly inside the candidate's box belong to it
        // (modules that touch no other dark module); the rest is left out.
        auto inside = [&](int label) {
            if (label == candidate.label) return true;
            const int l = stats.at<int>(label, cv::CC_STAT_LEFT);
            const int t = stats.at<int>(label, cv::CC_STAT_TOP);
            return l >= left && t >= top && l + stats.at<int>(label, cv::CC_STAT_WIDTH) <= left + w &&
                   t + stats.at<int>(label, cv::CC_STAT_HEIGHT) <= top + h;
        };
        // A white margin round the box; a small region is enlarged so that
        // it is larger than the detectors' 30-pixel start square.
        const int margin = std::max(4, std::max(w, h) / 8);
        const int scale = std::clamp(48 / std::max(w, h) + 1, 1, 4);
        const int gridWidth = std::max(w + 2 * margin, 40 / scale + 1);
        const int gridHeight = std::max(h + 2 * margin, 40 / scale + 1);
        const int offsetX = left - (gridWidth - w) / 2;
        const int offsetY = top - (gridHeight - h) / 2;
        auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(gridWidth * scale),
                                         static_cast<uint64_t>(gridHeight * scale));
        for (int y = top; y < top + h; ++y) {
            const int* row = labels.ptr<int>(y);
            for (int x = left; x < left + w; ++x) {
                if (row[x] == 0 || !inside(row[x])) continue;
                for (int sy = 0; sy < scale; ++sy) {
                    for (int sx = 0; sx < scale; ++sx) {
                        grid->set((x - offsetX) * scale + sx, (y - offsetY) * scale + sy);
                    }
                }
            }
        }
        regions.push_back({grid, offsetX, offsetY, scale});
    }
    return regions;
}

}  // namespace qzx::barcode
