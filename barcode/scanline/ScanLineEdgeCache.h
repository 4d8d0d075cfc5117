#pragma once
// The edge lists of the localisation's scan lines for one frame, shared by
// every reader that searches the frame for start and stop patterns (PDF417,
// Code 39, Code 128). The lines, scales and scan filters are the same for
// each of them, so a line is resampled and filtered once per frame and only
// the pattern matching is done per symbology.
//
// A cache is current on its thread while a `Scope` for the frame's image is
// alive; it answers only for that image (same pixels, size and stride), so a
// reader handed another image (a resized or smoothed copy, a crop) works as
// it would without one.

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "barcode/scanline/ScanLine.h"

namespace qzx::barcode {
class StripeEvidence;
}

namespace qzx::scanline {

class ScanLineEdgeCache {
public:
    /// Makes a cache for `image` current on this thread until destroyed;
    /// the cache that was current before comes back then. The image must not
    /// change while the scope lives.
    class Scope {
    public:
        explicit Scope(const cv::Mat& image);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ScanLineEdgeCache& cache() { return *cache_; }

    private:
        std::unique_ptr<ScanLineEdgeCache> cache_;
        ScanLineEdgeCache* previous_;
    };

    /// The current cache of this thread when it was opened for `image`; null
    /// otherwise.
    static ScanLineEdgeCache* forImage(const cv::Mat& image);

    /// One scan line's outcome at one scale and filter: the extraction
    /// status, the line as scanned (resampled) and its edges.
    struct Entry {
        bool filled = false;
        int status = 0;
        ScanLine line;
        std::vector<float> edges;
    };
    /// The entry of line `line` (its position in the layout) at `scale` with
    /// scan filter `filterKind`, empty until filled by the first reader.
    Entry& entry(size_t line, float scale, int filterKind);

    /// Lines filled so far (each line, scale and filter counted once).
    size_t filledCount() const;

    /// The frame's stripe evidence, made when first asked for and shared
    /// by the start/stop search and the linear readers.
    const barcode::StripeEvidence& stripes();

    /// Whether layout line `line` (`placed` as the layout put it) passes
    /// near stripes that it crosses within kLineTolerance of square-on;
    /// asked once per line and frame.
    bool nearStripes(size_t line, const ScanLine& placed);
    /// Any direction: the bars of a blurred symbol may leave no patch of
    /// their own on the line while its ends (the symbol's upper and lower
    /// edge) still do.
    static constexpr double kLineTolerance = 90.0;

    ~ScanLineEdgeCache();

private:
    explicit ScanLineEdgeCache(const cv::Mat& image);

    struct Pass {
        float scale = 1.0f;
        int filterKind = 0;
        std::vector<Entry> lines;
    };
    cv::Mat image_;
    std::vector<Pass> passes_;
    std::unique_ptr<barcode::StripeEvidence> stripes_;
    std::vector<int8_t> nearStripes_;  // per layout line: -1 not asked yet
};

}  // namespace qzx::scanline
