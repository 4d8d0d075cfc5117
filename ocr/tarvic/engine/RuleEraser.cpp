#include "ocr/tarvic/engine/RuleEraser.h"

#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/result/Histogram.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"

namespace ocr {

bool RuleEraser::mayHoldRules(const cv::Mat& page) {
    if (page.empty() || page.type() != CV_8UC1) return false;
    std::vector<int32_t> histogram;
    computeHistogram(histogram, page, 256, 1);
    if (histogram.size() != 256) return false;
    const int threshold = static_cast<int>(otsuThreshold(histogram));
    int64_t below = 0;
    for (int b = 0; b < threshold; ++b) below += histogram[size_t(b)];
    const bool darkInk = 2 * below <= static_cast<int64_t>(page.total());
    const auto ink = [&](uint8_t v) { return darkInk ? v < threshold : v >= threshold; };
    std::vector<int32_t> down(static_cast<size_t>(page.cols), 0);
    for (int y = 0; y < page.rows; ++y) {
        const uint8_t* p = page.ptr<uint8_t>(y);
        int32_t along = 0;
        for (int x = 0; x < page.cols; ++x) {
            if (!ink(p[x])) {
                along = 0;
                down[size_t(x)] = 0;
                continue;
            }
            if (++along >= kRuleMinLength || ++down[size_t(x)] >= kRuleMinLength) return true;
        }
    }
    return false;
}

bool RuleEraser::erase(cv::Mat& page, const cv::Mat& contrastMask, TextDetector::Edges& edges) {
    edges = TextDetector::Edges();
    if (page.empty() || page.type() != CV_8UC1 || contrastMask.type() != CV_8UC1 ||
        contrastMask.size() != page.size())
        return false;
    if (!TextDetector::computeEdges(page, contrastMask, edges)) {
        edges = TextDetector::Edges();
        return false;
    }
    if (!mayHoldRules(page)) return false;
    cv::Mat rules;
    TextDetector(true, kRuleMinLength, AdvancedImageProcessor::kLineMaxGap).removeLines(edges.edges, &rules);
    if (cv::countNonZero(rules) == 0) return false;
    // The bands cleared are the rule's edges; its core between them, where
    // the smoothed page is flat, is closed in.
    cv::morphologyEx(rules, rules, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kRuleCoreClose, kRuleCoreClose)));
    const int margin = kBackgroundWindow / 2 + 1;
    const cv::Rect area = (cv::boundingRect(rules) + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) &
                          cv::Rect(0, 0, page.cols, page.rows);
    cv::Mat background;
    cv::medianBlur(page(area), background, kBackgroundWindow);
    background.copyTo(page(area), rules(area));
    if (!TextDetector::computeEdges(page, contrastMask, edges)) edges = TextDetector::Edges();
    return true;
}

}  // namespace ocr
