/*
 * Runs OpenCV's line segment detector on a gray image and hands the result on as raw float end
 * points or as integer LineSegment objects. The detectSegments overloads end up in detect, which
 * checks the image, the cancel flag and the segment bound, and then convert each raw segment.
 * Every stage collects into a local vector and the caller's list is touched only by the final
 * insert, so a status other than kSuccess leaves that list unchanged.
 */
#include "core/imaging/LineSegmentDetector.h"

#include <cmath>

#include "core/runtime/Log.h"

namespace mv {

namespace {

inline int roundHalfAway(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// The scale of 1.0 makes the detector work on the image at its own size. With LSD_REFINE_NONE the
// 0.0 and 0.7 arguments have no effect, because only the refinement steps use them.
LineSegmentDetector::LineSegmentDetector(size_t maxSegments)
    : detector_(cv::createLineSegmentDetector(cv::LSD_REFINE_NONE, 1.0, 0.6, 2.0, 22.5, 0.0, 0.7, 1024)),
      maxSegments_(maxSegments) {}

LineSegmentDetector::~LineSegmentDetector() = default;

LineSegmentDetector::Status LineSegmentDetector::detect(const cv::Mat& image, std::vector<cv::Vec4f>& segments,
                                                        const std::atomic<bool>& cancel) {
    if (image.empty() || image.type() != CV_8UC1) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__,
                 "Line segment detection needs a non-empty 8-bit single-channel image (got %d x %d, type %d)",
                 image.cols, image.rows, image.type());
        return kInvalidImage;
    }
    if (cancel.load(std::memory_order_relaxed)) return kCancelled;

    std::vector<cv::Vec4f> found;
    detector_->detect(image, found);

    // The detector call cannot be interrupted, so a flag set while it runs is noticed only here.
    if (cancel.load(std::memory_order_relaxed)) return kCancelled;
    if (found.size() > maxSegments_) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Too many line segments (%zu, at most %zu), frame skipped",
                 found.size(), maxSegments_);
        return kTooManySegments;
    }
    segments.insert(segments.end(), found.begin(), found.end());
    return kSuccess;
}

LineSegment LineSegmentDetector::toLineSegment(const cv::Vec4f& raw) {
    const cv::Point start(roundHalfAway(raw[0]), roundHalfAway(raw[1]));
    const cv::Point end(roundHalfAway(raw[2]), roundHalfAway(raw[3]));
    // The direction comes from the rounded end points so that it agrees with them. Ends that round
    // to the same pixel, such as (10.2, 5.1) and (10.4, 4.9), both become (10, 5) and give the
    // direction (0, 0).
    return LineSegment(start, normalizeDirection(end.x - start.x, end.y - start.y), end);
}

LineSegmentDetector::Status LineSegmentDetector::detectSegments(std::vector<LineSegment>& segments,
                                                                const cv::Mat& image) {
    // Nothing else can reach this local flag, so kCancelled cannot come back from this overload.
    const std::atomic<bool> neverCancelled{false};
    return detectSegments(segments, image, neverCancelled);
}

LineSegmentDetector::Status LineSegmentDetector::detectSegments(std::vector<LineSegment>& segments,
                                                                const cv::Mat& image,
                                                                const std::atomic<bool>& cancel) {
    std::vector<cv::Vec4f> raw;
    const Status status = detect(image, raw, cancel);
    if (status != kSuccess) return status;
    std::vector<LineSegment> converted;
    converted.reserve(raw.size());
    for (const cv::Vec4f& r : raw) converted.push_back(toLineSegment(r));
    if (cancel.load(std::memory_order_relaxed)) return kCancelled;
    segments.insert(segments.end(), converted.begin(), converted.end());
    return kSuccess;
}

LineSegmentDetector::Status LineSegmentDetector::detectSegments(std::vector<LineSegment>& segments, const void*,
                                                                const cv::Mat& image) {
    // Calls the virtual two-argument overload, so a subclass that overrides that one changes this
    // one too.
    return detectSegments(segments, image);
}

}  // namespace mv
