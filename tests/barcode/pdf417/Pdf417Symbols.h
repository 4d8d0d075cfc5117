#pragma once
// Test helper: PDF417 symbols encoded by libzint, drawn with rows three
// modules tall, and the distortions the engine tests apply to them.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "../ZintSymbols.h"

namespace pdf417_test {

/// libzint's symbol for `data` at `level` with `columns` data columns (0:
/// its choice) and `rows` rows (0: its choice).
inline symbols::Modules encode(const std::string& data, int level, int columns = 0, int rows = 0) {
    return symbols::encode(BARCODE_PDF417, data, level, columns, rows);
}

/// White image, `modulePx` pixels per module, rows `rowModules` modules
/// tall, `quiet` light modules round the symbol (none above and below with
/// `flushTopBottom`).
inline cv::Mat render(const symbols::Modules& m, int modulePx, int quiet = 2, int rowModules = 3,
                      bool flushTopBottom = false) {
    const int rowPx = modulePx * rowModules;
    const int qy = flushTopBottom ? 0 : quiet * modulePx;
    cv::Mat img(m.height * rowPx + 2 * qy, (m.width + 2 * quiet) * modulePx, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.at(x, y)) img(cv::Rect((x + quiet) * modulePx, qy + y * rowPx, modulePx, rowPx)).setTo(0);
        }
    }
    return img;
}

/// `image` rotated by `degrees` about its centre on a canvas large enough to
/// hold it (white outside), and the transform used.
inline cv::Mat rotated(const cv::Mat& image, double degrees, cv::Mat* transform = nullptr) {
    const cv::Point2f centre(image.cols / 2.0f, image.rows / 2.0f);
    cv::Mat r = cv::getRotationMatrix2D(centre, degrees, 1.0);
    const cv::Rect2f box = cv::RotatedRect(centre, image.size(), static_cast<float>(degrees)).boundingRect2f();
    r.at<double>(0, 2) += box.width / 2.0 - centre.x;
    r.at<double>(1, 2) += box.height / 2.0 - centre.y;
    cv::Mat out;
    cv::warpAffine(image, out, r, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    if (transform) *transform = r;
    return out;
}

/// Re-encoded as JPEG at `quality`.
inline cv::Mat jpeg(const cv::Mat& image, int quality) {
    std::vector<uint8_t> buffer;
    cv::imencode(".jpg", image, buffer, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(buffer, cv::IMREAD_GRAYSCALE);
}

}  // namespace pdf417_test
