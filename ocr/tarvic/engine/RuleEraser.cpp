#include "ocr/tarvic/engine/RuleEraser.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/AdvancedImageProcessor.h"

namespace ocr {

bool RuleEraser::mayHoldRules(const cv::Mat& page) {
    if (page.empty() || page.type() != CV_8UC1) return false;
    cv::Mat ink, run;
    cv::threshold(page, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    // Ink is the smaller side of Otsu's threshold: light print on a dark ground
    // as well.
    if (2 * static_cast<size_t>(cv::countNonZero(ink)) > page.total()) cv::bitwise_not(ink, ink);
    // Eroded by a line of the least length (nothing outside the page counts
    // as ink), ink is left where a run of that length passes.
    for (const cv::Size line : {cv::Size(kRuleMinLength, 1), cv::Size(1, kRuleMinLength)}) {
        cv::erode(ink, run, cv::getStructuringElement(cv::MORPH_RECT, line), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                  cv::Scalar(0));
        if (cv::countNonZero(run) > 0) return true;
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
