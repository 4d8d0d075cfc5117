#include "ocr/tarvic/engine/RuleEraser.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/AdvancedImageProcessor.h"

namespace ocr {

namespace {

// The page's ink: the smaller side of Otsu's threshold, so light print on a
// dark ground as well.
cv::Mat inkOf(const cv::Mat& page) {
    cv::Mat ink;
    cv::threshold(page, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    if (2 * static_cast<size_t>(cv::countNonZero(ink)) > page.total()) cv::bitwise_not(ink, ink);
    return ink;
}

// Keeps the bands that hold a rule: long for the thickness of the ink within
// the paint window's reach of them (a large letter's stem, whose edges may
// pair up as a band each, is thick for its length); returns whether any is
// left.
bool keepLongBands(cv::Mat& bands, const cv::Mat& ink) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(bands, labels, stats, centroids, 8, CV_32S);
    const int reach = RuleEraser::kBackgroundWindow / 2;
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
    const cv::Rect page(0, 0, bands.cols, bands.rows);
    bool any = false;
    cv::Mat kept(bands.size(), CV_8UC1, cv::Scalar(0)), band, near;
    for (int k = 1; k < count; ++k) {
        const cv::Rect box(stats.at<int>(k, cv::CC_STAT_LEFT), stats.at<int>(k, cv::CC_STAT_TOP),
                           stats.at<int>(k, cv::CC_STAT_WIDTH), stats.at<int>(k, cv::CC_STAT_HEIGHT));
        const cv::Rect area = (box + cv::Size(2 * reach, 2 * reach) - cv::Point(reach, reach)) & page;
        band = labels(area) == k;
        cv::dilate(band, near, window);
        const int64_t length = std::max(box.width, box.height);
        const int64_t inkNear = cv::countNonZero(near & ink(area));
        if (length * length < int64_t{RuleEraser::kRuleLeastAspect} * inkNear) continue;
        kept(area).setTo(255, band);
        any = true;
    }
    bands = kept;
    return any;
}

bool holdsRun(const cv::Mat& ink) {
    cv::Mat run;
    // Eroded by a line of the least length (nothing outside the page counts
    // as ink), ink is left where a run of that length passes.
    for (const cv::Size line : {cv::Size(RuleEraser::kRuleMinLength, 1), cv::Size(1, RuleEraser::kRuleMinLength)}) {
        cv::erode(ink, run, cv::getStructuringElement(cv::MORPH_RECT, line), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                  cv::Scalar(0));
        if (cv::countNonZero(run) > 0) return true;
    }
    return false;
}

}  // namespace

bool RuleEraser::mayHoldRules(const cv::Mat& page) {
    return !page.empty() && page.type() == CV_8UC1 && holdsRun(inkOf(page));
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
    const cv::Mat ink = inkOf(page);
    if (!holdsRun(ink)) return false;
    cv::Mat rules;
    TextDetector(true, kRuleMinLength, AdvancedImageProcessor::kLineMaxGap).removeLines(edges.edges, &rules);
    if (cv::countNonZero(rules) == 0) return false;
    // The bands cleared are the rule's edges; its core between them, where
    // the smoothed page is flat, is closed in.
    cv::morphologyEx(rules, rules, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kRuleCoreClose, kRuleCoreClose)));
    if (!keepLongBands(rules, ink)) return false;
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
