#pragma once
// Bar edges along a line of pixels: a short integer filter run in both
// directions, sub-pixel peaks of its response as light-to-dark edges (where a
// bar begins) and dark-to-light edges (where it ends), merged into one
// alternating list.

#include <opencv2/core.hpp>

#include <cstdint>
#include <span>
#include <vector>

#include "core/imaging/PixelConverter.h"

namespace qzx::scanline {

/// Status codes of the scan-line readers.
namespace ScanStatus {
constexpr int kSuccess = 0;
constexpr int kNothingFound = 1;
constexpr int kInvalidInput = 7;
constexpr int kNoStartStop = 8;
constexpr int kWindowOutside = 10;
constexpr int kFramingOrCheck = 25;
constexpr int kErrorCorrection = 26;
constexpr int kRetry = 35;
}  // namespace ScanStatus

/// Edge positions (pixels along the line from its first pixel) and the filter
/// response at each.
struct EdgeList {
    std::vector<float> positions;
    std::vector<int32_t> strengths;
    void clear() {
        positions.clear();
        strengths.clear();
    }
    size_t size() const { return positions.size(); }
};

class EdgeExtractor {
public:
    /// Response a peak must exceed.
    static constexpr int32_t kPeakThreshold = 205;

    /// A null converter means the default gray converter.
    explicit EdgeExtractor(Ref<mv::PixelConverter> converter = {});
    virtual ~EdgeExtractor() = default;
    EdgeExtractor(const EdgeExtractor&) = delete;
    EdgeExtractor& operator=(const EdgeExtractor&) = delete;

    /// Kind 1: the four-coefficient filter (set 1); kind 0: the six-coefficient
    /// filter (set 2); other kinds change nothing.
    void selectScanFilter(int kind);
    /// Kind 0: set 3 (module width <= 2.15) or 5; kind 1: set 4 (<= 2.15) or 8;
    /// the first two coefficient sets for kind 0, the second for kind 1.
    void selectParameters(int kind, float moduleWidth);
    /// Kind 0: set 7, kind 1: set 8.
    void selectParameters(int kind);

    /// Filter response of a one-pixel line (1 x N or N x 1, one, three or four
    /// 8-bit channels): L - K + 2 values; reversed runs the taps mirrored.
    int response(const cv::Mat& line, bool reversed, std::vector<int32_t>& out) const;
    int response(std::span<const uint8_t> values, bool reversed, std::vector<int32_t>& out) const;
    /// Sub-pixel peaks of a response, skipping `start` entries at both ends.
    void findPeaks(std::span<const int32_t> response, int start, bool acceptAll, EdgeList& out) const;
    /// Bar-start edges (forward response) and bar-end edges (reversed
    /// response, peaks from `startReversed`).
    int findEdgesBothPolarities(const cv::Mat& line, int startReversed, bool acceptAll, EdgeList& barStarts,
                                EdgeList& barEnds) const;
    /// One alternating list from both kinds; two edges of one kind closer than
    /// 0.2 pixel to an edge of the other kind collapse into the stronger.
    void mergeEdges(const EdgeList& barStarts, const EdgeList& barEnds, bool startWithBarEnd, EdgeList& out) const;
    /// The alternating edge list of a line with false edge pairs inside wide
    /// bars removed.
    int extractEdges(const cv::Mat& line, bool startWithBarEnd, std::vector<float>& positions) const;
    int extractEdges(std::span<const uint8_t> values, bool startWithBarEnd, std::vector<float>& positions) const;

    struct NearEdge {
        bool found = false;
        int8_t offset = 0;
        int status = ScanStatus::kSuccess;
    };
    /// Whether an edge of the given direction peaks within `radius` of
    /// `position` on a one-pixel line; the offset of the strongest response.
    NearEdge findEdgeNear(const cv::Mat& line, int position, int radius, bool reversed) const;

    int parameterSet() const { return parameterSet_; }
    const std::vector<int32_t>& coefficients() const { return coefficients_; }

    /// The coefficient vectors (bias first).
    static const std::vector<int32_t>& coefficientsA();
    static const std::vector<int32_t>& coefficientsB();
    static const std::vector<int32_t>& coefficientsC();

private:
    void select(int set, const std::vector<int32_t>& coefficients);
    // Logs and returns false when no filter has been selected.
    bool ready() const;
    // The line's pixels as contiguous gray values; status 7 when it is not a
    // one-pixel line of one, three or four 8-bit channels.
    int lineValues(const cv::Mat& line, std::vector<uint8_t>& values) const;
    int extractEdgesFromValues(std::span<const uint8_t> values, bool startWithBarEnd,
                               std::vector<float>& positions) const;

    std::vector<int32_t> coefficients_;
    int parameterSet_ = 0;
    Ref<mv::PixelConverter> converter_;
    // Work lists kept between calls.
    mutable std::vector<uint8_t> values_;
    mutable std::vector<int32_t> response_;
    mutable EdgeList starts_, ends_, merged_;
};

}  // namespace qzx::scanline
