#include "ocr/tarvic/engine/ZonePage.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/ImageKernels.h"
#include "ocr/result/Histogram.h"
#include "ocr/tarvic/engine/TarvicSegmenter.h"

namespace ocr {

double zoneSmoothing(int32_t noise, int32_t inkDepth, double gain) {
    if (inkDepth <= 0 || noise <= 0) return 0.0;
    return std::min(kZoneMaxSmoothing, gain * double(noise) / double(inkDepth));
}

cv::Mat zonePage(const cv::Mat& input, ZoneLevels* levels, double gain) {
    if (levels) *levels = ZoneLevels();
    if (input.empty() || input.type() != CV_8UC1 || input.rows < 8 || input.cols < 8) return input.clone();
    // Some documents print their zone light on a dark ground: such a page is
    // read turned dark on light.
    cv::Mat gray;
    if (mv::isLightOnDark(input)) {
        cv::bitwise_not(input, gray);
    } else {
        gray = input;
    }

    // The paper's level, from averages of four pixels: the closing lifts
    // every stroke to the paper around it, the smoothing evens out the
    // noise that the closing keeps.
    cv::Mat page;
    gray.convertTo(page, CV_32F);
    cv::Mat half;
    cv::resize(page, half, cv::Size((gray.cols + 1) / 2, (gray.rows + 1) / 2), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(half, half, cv::Size(0, 0), 1.0);
    const int r = kZonePaperRadius;
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
    cv::Mat paperHalf;
    cv::morphologyEx(half, paperHalf, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::GaussianBlur(paperHalf, paperHalf, cv::Size(0, 0), double(r));

    // The ink's depth: the median of the deeper side of Otsu's split.
    cv::Mat depthHalf;
    cv::Mat(paperHalf - half).convertTo(depthHalf, CV_8U);
    std::vector<int32_t> histogram;
    computeHistogram(histogram, depthHalf, 256, 1);
    const uint32_t split = otsuThreshold(histogram);
    int64_t inkCount = 0;
    for (size_t i = split + 1; i < histogram.size(); ++i) inkCount += histogram[i];
    int32_t inkDepth = 0;
    int64_t seen = 0;
    for (size_t i = split + 1; i < histogram.size() && inkCount > 0; ++i) {
        seen += histogram[i];
        if (2 * seen >= inkCount) {
            inkDepth = int32_t(i);
            break;
        }
    }
    const int32_t noise = noiseStep(gray);
    if (levels) levels->noise = noise, levels->inkDepth = inkDepth;
    if (inkDepth < kZoneMinInkDepth) return gray.clone();

    const double sigma = zoneSmoothing(noise, inkDepth, gain);
    if (levels) levels->smoothing = sigma;
    if (sigma > 0) cv::GaussianBlur(page, page, cv::Size(0, 0), sigma);
    cv::Mat paper;
    cv::resize(paperHalf, paper, gray.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat out;
    cv::Mat(paper - page).convertTo(out, CV_8U, -255.0 / double(inkDepth), 255.0);
    return out;
}

}  // namespace ocr
