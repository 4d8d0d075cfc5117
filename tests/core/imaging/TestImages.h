#pragma once
// Real test inputs: pages of text rendered with OpenCV's Hershey fonts.

#include <opencv2/imgproc.hpp>

namespace testimages {

/// A page of dark text lines in several sizes on a light, slightly tinted
/// background, as a BGR image.
inline cv::Mat renderTextPage(cv::Size size, cv::Scalar background = cv::Scalar(225, 235, 245)) {
    cv::Mat page(size, CV_8UC3, background);
    static const char* const kLines[] = {
        "INVOICE 2024-0117  AMOUNT DUE 1,284.50 EUR",
        "Payable to: Northwind Supplies, 14 Harbour Road",
        "IBAN DE44 5001 0517 5407 3249 31  BIC INGDDEFFXXX",
        "Reference: QX-5521/77  Date 03.11.2024",
        "The quick brown fox jumps over the lazy dog 0123456789",
    };
    const double scale = size.width / 1100.0;
    int y = static_cast<int>(60 * scale);
    int line = 0;
    while (y < size.height - 20) {
        const double fontScale = scale * (0.7 + 0.25 * (line % 3));
        cv::putText(page, kLines[line % 5], cv::Point(static_cast<int>(30 * scale), y), cv::FONT_HERSHEY_SIMPLEX,
                    fontScale, cv::Scalar(30, 25, 20), std::max(1, static_cast<int>(2 * scale)), cv::LINE_AA);
        y += static_cast<int>(45 * scale * (0.8 + 0.25 * (line % 3)));
        ++line;
    }
    return page;
}

}  // namespace testimages
