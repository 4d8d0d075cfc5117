#pragma once
// Test helper for the two-dimensional readers: symbols encoded by libzint
// with any of its settings, turned images, and one decode of an image the way
// the decode driver prepares it (local-block binarizer).

#include "barcode/common/Binarizer.h"
#include "barcode/common/LuminanceView.h"
#include "barcode/common/SymbolReader.h"

#include "../ZintSymbols.h"

#include <opencv2/imgproc.hpp>

#include <string>

namespace symbols {

/// The image turned by `degrees` counter-clockwise: quarter turns exactly,
/// other angles with bilinear interpolation on a white canvas that holds the
/// whole image.
inline cv::Mat turned(const cv::Mat& img, double degrees) {
    cv::Mat out;
    if (degrees == 0) return img.clone();
    if (degrees == 90) {
        cv::rotate(img, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        return out;
    }
    if (degrees == 180) {
        cv::rotate(img, out, cv::ROTATE_180);
        return out;
    }
    if (degrees == 270) {
        cv::rotate(img, out, cv::ROTATE_90_CLOCKWISE);
        return out;
    }
    const cv::Point2f centre(img.cols / 2.0f, img.rows / 2.0f);
    cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
    const cv::Rect2f box = cv::RotatedRect(centre, img.size(), static_cast<float>(degrees)).boundingRect2f();
    m.at<double>(0, 2) += box.width / 2.0 - centre.x;
    m.at<double>(1, 2) += box.height / 2.0 - centre.y;
    cv::warpAffine(img, out, m, cv::Size(static_cast<int>(std::ceil(box.width)), static_cast<int>(std::ceil(box.height))),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

/// One decode of an 8-bit gray image by `reader`.
inline qzx::barcode::DecodeResult decodeImage(qzx::barcode::SymbolReader& reader, const cv::Mat& gray,
                                              const qzx::barcode::DecodeOptions* options = nullptr) {
    using namespace qzx::barcode;
    auto binarizer = makeCounted<LocalBlockBinarizer>(makeCounted<MatLuminanceView>(gray));
    BinaryImage image(binarizer);
    return options ? reader.decode(image, *options) : reader.decode(image);
}

/// The module matrix as a bit grid (set = dark).
inline qzx::barcode::BitGrid gridOf(const Modules& m) {
    qzx::barcode::BitGrid grid(static_cast<uint64_t>(m.width), static_cast<uint64_t>(m.height));
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.at(x, y)) grid.set(x, y);
        }
    }
    return grid;
}

}  // namespace symbols
