/*
 * Finds one document quadrangle in a frame, working from coarse to fine. Search windows are merged
 * into one region, whose line segments come from the context's cache or from a downscaled copy of
 * the gray image. The searcher combines the segments into a quadrangle, which is accepted only if
 * its sides prove to be borders on the gray image itself. Every early return hands back the
 * default answer, with found false and no specification.
 */
#include "recognition/detectors/DocumentQuadDetection.h"

#include <algorithm>
#include <cmath>

#include <boost/intrusive_ptr.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/ICameraFrame.h"
#include "parsing/RecognitionContext.h"
#include "recognition/detectors/DocumentEdges.h"
#include "recognition/detectors/DocumentSegmentsCache.h"

namespace qzx {

cv::Rect2f DocumentQuadDetection::unionRegion(const SearchWindows& windows, cv::Size imageSize) {
    const float W = float(imageSize.width), H = float(imageSize.height);
    // Starting at the far edges makes the first window set all four values; without windows the
    // width and height come out as 0. In a 1000-pixel width, windows at 100 to 400 and 500 to 900
    // give left 100 and right margin 100, so a width of 800.
    float left = W, top = H, rightMargin = W, bottomMargin = H;
    for (const SearchWindow& w : windows.windows) {
        left = std::min(left, w.left);
        top = std::min(top, w.top);
        rightMargin = std::min(rightMargin, std::max(W - w.left - w.width, 0.0f));
        bottomMargin = std::min(bottomMargin, std::max(H - w.top - w.height, 0.0f));
    }
    // Windows of a working region larger than the image stay inside it.
    left = std::clamp(left, 0.0f, W);
    top = std::clamp(top, 0.0f, H);
    return {left, top, std::max(W - left - rightMargin, 0.0f), std::max(H - top - bottomMargin, 0.0f)};
}

double DocumentQuadDetection::downscaleFactor(cv::Size fullSize) {
    // Both sides must exceed 2000: 4000 x 3000 uses an eighth, 4000 x 1900 still a quarter.
    return fullSize.width > 2000 && fullSize.height > 2000 ? 0.125 : 0.25;
}

DocumentQuadDetection::Answer DocumentQuadDetection::detect(
    RecognitionContext& context, const std::vector<const scanner::DocumentSpecification*>& documents) {
    Answer answer;
    mv::ICameraFrame* frame = context.cameraFrame_;
    if (frame == nullptr) return answer;
    RecognizerDelegate& delegate = context.delegate();
    const std::atomic<bool>& cancel = delegate.cancel_;

    const int orientation = frame->orientation();
    const SearchWindows windows = makeSearchWindows(orientation, frame->size(), frame->fullSize(), documents);
    if (windows.windows.empty()) return answer;

    const cv::Mat& gray = frame->grayImage();
    const cv::Rect2f region = unionRegion(windows, gray.size());

    const std::vector<cv::Vec4f>* segments = nullptr;
    // The cast yields null for an empty slot as well as for another kind of object, and both lead
    // to a new line detection.
    auto* cached = dynamic_cast<DocumentSegmentsCache*>(context.objectAt(kCacheSlotLineSegments));
    boost::intrusive_ptr<DocumentSegmentsCache> fresh;
    if (cached != nullptr && cached->covers(region)) {
        segments = &cached->segments_;
    } else {
        const double s = downscaleFactor(frame->fullSize());
        // Rounding can push the cut past the border, and gray(cut) requires a rectangle inside the
        // image, hence the intersection.
        const cv::Rect cut = cv::Rect(int(std::nearbyint(region.x)), int(std::nearbyint(region.y)),
                                      int(std::nearbyint(region.width)), int(std::nearbyint(region.height))) &
                             cv::Rect(0, 0, gray.cols, gray.rows);
        if (cut.empty()) return answer;
        cv::Mat small;
        cv::resize(gray(cut), small, cv::Size(), s, s, cv::INTER_LINEAR);
        if (cancel.load(std::memory_order_relaxed) || small.empty()) return answer;
        std::vector<cv::Vec4f> found;
        // A failed or cancelled detection returns before the store below, so an incomplete list
        // never reaches the cache.
        if (lineDetector_.detect(small, found, cancel) != mv::LineSegmentDetector::kSuccess) return answer;
        if (cancel.load(std::memory_order_relaxed)) return answer;
        const float inv = float(1.0 / s);
        for (cv::Vec4f& v : found) {
            // Back to gray image coordinates, which lets a later search with other windows use the
            // cached list. At a quarter, x = 50 in a region starting at 100 becomes 100 + 50 * 4 =
            // 300.
            v[0] = region.x + v[0] * inv;
            v[1] = region.y + v[1] * inv;
            v[2] = region.x + v[2] * inv;
            v[3] = region.y + v[3] * inv;
        }
        // fresh holds its own reference until the function ends, so segments stays valid whatever
        // happens to the cache slot.
        fresh = new DocumentSegmentsCache(region, std::move(found));
        context.store(kCacheSlotLineSegments, boost::intrusive_ptr<CacheObject>(fresh));
        segments = &fresh->segments_;
    }

    cv::Mat* drawBuffer = delegate.drawBufferAvailable_ ? &delegate.drawBuffer_ : nullptr;
    const QuadSearchResult result = searcher_.search(*segments, windows, cancel, drawBuffer);
    if (result.specification == nullptr) return answer;

    // Segments of a small image outline surfaces drawn with lines as well as
    // documents: the sides must be borders on the frame itself, where they
    // are also placed on their edges.
    const std::optional<DocumentEdges> edges = measureDocumentEdges(gray, result.quadrangle);
    if (!edges || !isDocumentBorder(*edges)) return answer;

    answer.found = true;
    // The refined corners replace the searched ones. They are still in image axes; the orientation
    // goes with them so that the caller can reorder them.
    answer.quadrangle = edges->refined;
    answer.specification = result.specification;
    answer.orientation = orientation;

    if (drawBuffer != nullptr && !drawBuffer->empty()) {
        const Quadrangle& q = answer.quadrangle;
        // The outline is drawn only when all four corners lie within the buffer; a document partly
        // outside is still returned, just not drawn.
        const bool inside = std::all_of(q.points_.begin(), q.points_.end(), [&](const cv::Point_<short>& p) {
            return p.x >= 0 && p.x < drawBuffer->cols && p.y >= 0 && p.y < drawBuffer->rows;
        });
        if (inside) {
            const cv::Point ul(q.upperLeft()), ur(q.upperRight()), ll(q.lowerLeft()), lr(q.lowerRight());
            const cv::Scalar green(0, 255, 0);
            cv::line(*drawBuffer, ul, ur, green, 2);
            cv::line(*drawBuffer, ur, lr, green, 2);
            cv::line(*drawBuffer, lr, ll, green, 2);
            cv::line(*drawBuffer, ll, ul, green, 2);
        }
    }
    return answer;
}

}  // namespace qzx
