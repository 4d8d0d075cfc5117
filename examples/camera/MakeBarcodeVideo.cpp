// Writes the live barcode checks' videos (1280x720, ten frames a second,
// libzint symbols on a light page):
//
//   camera_barcode_video wide OUTPUT.avi   a Code 128 about 1000 px wide, held
//                                          in the middle of the frame
//   camera_barcode_video edge OUTPUT.avi   a Code 128 sliding down along the
//                                          frame's right edge
//   camera_barcode_video five OUTPUT.avi   five symbols (QR Code, Code 128,
//                                          Aztec, Data Matrix, Code 39) at once
//   camera_barcode_video frame KIND N OUTPUT.png [W H]  frame N of KIND as a
//                                          still (scaled to W x H when given)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tests/barcode/ZintSymbols.h"

namespace {

const cv::Size kSize(1280, 720);
constexpr int kFrames = 30;

/// The page with `symbol` pasted at `at` (its upper-left corner), cut to the frame.
void paste(cv::Mat& page, const cv::Mat& symbol, cv::Point at) {
    const cv::Rect inside = cv::Rect(at, symbol.size()) & cv::Rect(cv::Point(), page.size());
    if (inside.empty()) return;
    symbol(cv::Rect(inside.tl() - at, inside.size())).copyTo(page(inside));
}

/// A one-dimensional symbol `height` pixels high, with its quiet zones.
cv::Mat linear(int symbology, const std::string& text, int modulePx, int height, int quiet = 10) {
    const cv::Mat row = symbols::render(symbols::encode(symbology, text), modulePx, quiet);
    return cv::repeat(row.row(row.rows / 2), height, 1);
}

cv::Mat frame(const std::string& kind, int i) {
    cv::Mat page(kSize, CV_8UC1, cv::Scalar(235));
    if (kind == "wide") {
        // 1000 px: 4 px modules (the ten-module quiet zones included).
        const cv::Mat symbol = linear(BARCODE_CODE128, "KELVATRI WIDE 128 42", 4, 160);
        paste(page, symbol, {(kSize.width - symbol.cols) / 2 + (i % 3) - 1, 280});
    } else if (kind == "edge") {
        const cv::Mat symbol = linear(BARCODE_CODE128, "EDGE 128", 4, 120);
        // Sliding down with its quiet zone's end on the frame's right edge.
        const int y = 60 + (kSize.height - 120 - symbol.rows) * i / (kFrames - 1);
        paste(page, symbol, {kSize.width - symbol.cols, y});
    } else if (kind == "five") {
        const cv::Mat qr = symbols::render(symbols::encode(BARCODE_QRCODE, "FIVE QR"), 5, 4);
        const cv::Mat dm = symbols::render(symbols::encode(BARCODE_DATAMATRIX, "FIVE DM"), 8, 2);
        const cv::Mat c128 = linear(BARCODE_CODE128, "FIVE-128", 3, 100);
        const cv::Mat c39 = linear(BARCODE_CODE39, "FIVE39", 3, 100);
        const cv::Mat aztec = symbols::render(symbols::encode(BARCODE_AZTEC, "FIVE AZTEC"), 6, 3);
        paste(page, qr, {80, 80});
        paste(page, dm, {1000, 80});
        paste(page, c128, {420, 60});
        paste(page, c39, {60, 480});
        paste(page, aztec, {900, 440});
    }
    cv::Mat bgr;
    cv::cvtColor(page, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

int usage() {
    std::fprintf(stderr, "usage: camera_barcode_video wide|edge|five OUTPUT.avi\n"
                         "       camera_barcode_video frame wide|edge|five N OUTPUT.png [W H]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: camera_barcode_video wide|edge|five OUTPUT.avi\n"
                    "       camera_barcode_video frame wide|edge|five N OUTPUT.png [W H]\n"
                    "Writes a live barcode check's video (MJPG, 1280x720, 10 frames a second), or one frame of it.\n");
        return 0;
    }
    if ((argc == 5 || argc == 7) && std::strcmp(argv[1], "frame") == 0) {
        cv::Mat still = frame(argv[2], std::atoi(argv[3]));
        if (argc == 7) cv::resize(still, still, cv::Size(std::atoi(argv[5]), std::atoi(argv[6])), 0, 0, cv::INTER_AREA);
        return cv::imwrite(argv[4], still) ? 0 : 1;
    }
    if (argc != 3) return usage();
    const std::string kind = argv[1];
    if (kind != "wide" && kind != "edge" && kind != "five") return usage();
    cv::VideoWriter writer(argv[2], cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, kSize, true);
    if (!writer.isOpened()) {
        std::fprintf(stderr, "camera_barcode_video: %s: cannot open for writing\n", argv[2]);
        return 1;
    }
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 90);
    for (int i = 0; i < kFrames; ++i) writer.write(frame(kind, i));
    return 0;
}
