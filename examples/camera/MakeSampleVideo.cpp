// Writes the camera example's sample video: a few dozen 320x240 frames in
// which QR Codes rendered by libzint move, turn and blur, as a hand-held
// camera would see them. The first half shows one symbol, the second half
// another, so that a live reader should print two texts, each once.
//
//   camera_sample_video OUTPUT.avi
//
// The committed examples/camera/sample.avi was made with this program.

#include <cmath>
#include <cstdio>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tests/barcode/ZintSymbols.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("usage: camera_sample_video OUTPUT.avi\n"
                    "Writes the sample video of the camera example (MJPG, 320x240, 10 frames a second).\n"
                    "  -h, --help  print this help and exit\n");
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: camera_sample_video OUTPUT.avi\n");
        return 2;
    }
    const std::string path = argv[1];
    const char* texts[] = {"KELVATRI LIVE ONE", "https://example.org/live/2"};
    const cv::Size size(320, 240);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, size, true);
    if (!writer.isOpened()) {
        std::fprintf(stderr, "camera_sample_video: %s: cannot open for writing\n", path.c_str());
        return 1;
    }
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 70);
    constexpr int kFramesPerSymbol = 18;
    for (int s = 0; s < 2; ++s) {
        const cv::Mat symbol = symbols::render(symbols::encode(BARCODE_QRCODE, texts[s]), 4, 4);
        for (int i = 0; i < kFramesPerSymbol; ++i) {
            const double t = double(i) / (kFramesPerSymbol - 1);
            const double angle = -12 + 24 * t + 4 * s;
            const cv::Point2f centre(float(size.width / 2 + 30 * std::sin(6.28 * t)),
                                     float(size.height / 2 + 12 * std::cos(6.28 * t)));
            cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(symbol.cols / 2.0f, symbol.rows / 2.0f), angle, 1.0);
            m.at<double>(0, 2) += centre.x - symbol.cols / 2.0;
            m.at<double>(1, 2) += centre.y - symbol.rows / 2.0;
            cv::Mat gray;
            cv::warpAffine(symbol, gray, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(235));
            // Focus comes and goes: the ends of each pass are blurred.
            const int blur = (i < 3 || i >= kFramesPerSymbol - 3) ? 5 : (i % 4 == 0 ? 3 : 1);
            if (blur > 1) cv::GaussianBlur(gray, gray, cv::Size(blur, blur), 0);
            cv::Mat frame;
            cv::cvtColor(gray, frame, cv::COLOR_GRAY2BGR);
            writer.write(frame);
        }
    }
    return 0;
}
