#pragma once
// Straight line segments of a gray image, found by the matrix library's line
// segment detector with fixed settings and handed on as mv::LineSegment.

#include <atomic>
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/Line.h"

namespace mv {

/// Owns one detector (and its working images, reused from call to call), so
/// one object serves one detection at a time.
class LineSegmentDetector {
public:
    enum Status {
        kSuccess = 0,
        kInvalidImage = 1,     ///< empty or not 8-bit single-channel; nothing appended
        kCancelled = 2,        ///< the cancel flag was set; nothing appended
        kTooManySegments = 3,  ///< more segments than the bound; nothing appended
    };

    /// Default bound on the segments one detection hands on.
    static constexpr size_t kDefaultMaxSegments = 20000;

    explicit LineSegmentDetector(size_t maxSegments = kDefaultMaxSegments);
    virtual ~LineSegmentDetector();

    LineSegmentDetector(const LineSegmentDetector&) = delete;
    LineSegmentDetector& operator=(const LineSegmentDetector&) = delete;

    /// Appends the raw segments (x1, y1, x2, y2) of a non-empty 8-bit
    /// single-channel image, in the order they were found. The cancel flag is
    /// read before and after the detection; when it is set nothing is
    /// appended. A frame with more segments than the bound appends nothing.
    Status detect(const cv::Mat& image, std::vector<cv::Vec4f>& segments, const std::atomic<bool>& cancel);

    /// Detection that is never cancelled, each raw segment converted into an
    /// mv::LineSegment (end points rounded half away from zero) and appended
    /// to the list, which is not cleared first.
    virtual Status detectSegments(std::vector<LineSegment>& segments, const cv::Mat& image);
    /// The same under the caller's cancel flag: a flag set before the
    /// converted segments are handed on leaves the list as it was.
    Status detectSegments(std::vector<LineSegment>& segments, const cv::Mat& image, const std::atomic<bool>& cancel);
    /// The same; the extra argument is ignored.
    virtual Status detectSegments(std::vector<LineSegment>& segments, const void* context, const cv::Mat& image);

    size_t maxSegments() const { return maxSegments_; }

    /// The conversion of one raw segment.
    static LineSegment toLineSegment(const cv::Vec4f& raw);

private:
    cv::Ptr<cv::LineSegmentDetector> detector_;
    size_t maxSegments_;
};

}  // namespace mv
