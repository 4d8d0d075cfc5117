#pragma once
// Where an image holds patches of parallel stripes, and which way they run:
// the evidence that a linear symbol may lie there. The image is cut into
// square blocks; in each, the gradients' structure tensor gives the
// direction across the stripes and how consistent it is. A block counts
// when its gradients are strong (edges of good contrast, as across bars),
// mostly point one way (not text strokes of every direction, not sensor
// noise) and its neighbours' point the same way. Long straight edges (a
// rule, the edge of a text line) pass as well: the evidence narrows the
// search, it does not decide. The row scan of a thorough linear search reads the
// lines of another direction only through such blocks, and only when they
// lie across that direction; the start/stop search reads its later scales
// only on lines near such blocks. A frame's evidence is made once and
// shared by both (ScanLineEdgeCache).

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace qzx::barcode {

class MatLuminanceView;

class StripeEvidence {
public:
    static constexpr int32_t kBlock = 16;  // block side in pixels

    /// One block of stripes: its centre and the direction across the
    /// stripes, in degrees from the image's x axis (y down), in [0, 180).
    struct Patch {
        cv::Point2f centre;
        float degrees = 0;
    };

    explicit StripeEvidence(const MatLuminanceView& view);
    /// The evidence of an 8-bit, one-channel image (none for another).
    explicit StripeEvidence(const cv::Mat& gray);

    /// Whether a row (`row` true) or a column at `index` passes within a
    /// block of a patch whose stripes it crosses within `tolerance` degrees
    /// of square-on.
    bool nearLine(bool row, int32_t index, double tolerance) const;

    /// Blocks whose stripes a line in direction `lineDegrees` crosses
    /// within `tolerance` degrees of square-on.
    std::vector<Patch> across(double lineDegrees, double tolerance) const;
    const std::vector<Patch>& patches() const noexcept { return patches_; }

    /// The blocks of a luminance image of `width` x `height` (`stride` bytes
    /// a row) that hold stripes.
    static std::vector<Patch> findPatches(const uint8_t* pixels, int32_t width, int32_t height, size_t stride);

private:
    std::vector<Patch> patches_;
};

}  // namespace qzx::barcode
