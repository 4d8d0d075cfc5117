// Writes the field-by-field example's sample video: 640x480 frames of a
// printed form seen by a hand-held camera. The first half shows an amount,
// the second half an IBAN, each as one line of Liberation Sans 32 px in the
// middle of the scanning window of the example's screen (centre y = 204);
// the page drifts by a few pixels, turns by up to a degree and blurs now and
// then.
//
//   fieldbyfield_sample_video OUTPUT.avi
//
// The committed examples/fieldbyfield/sample.avi was made with this program.

#include <cmath>
#include <cstdio>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tests/ocr/tarvic/engine/RenderedPage.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("usage: fieldbyfield_sample_video OUTPUT.avi\n"
                    "Writes the sample video of the field-by-field example (MJPG, 640x480, 10 frames a second).\n"
                    "  -h, --help  print this help and exit\n");
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: fieldbyfield_sample_video OUTPUT.avi\n");
        return 2;
    }
    const std::string path = argv[1];
    const ocr::testing::FontRenderer font(ocr::testing::kLiberationSans, 32);
    if (!font.ok()) {
        std::fprintf(stderr, "fieldbyfield_sample_video: %s: cannot load the font\n", ocr::testing::kLiberationSans);
        return 1;
    }
    const char* texts[] = {"1234.56", "DE89 3704 0044 0532 0130 00"};
    const cv::Size size(640, 480);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, size, true);
    if (!writer.isOpened()) {
        std::fprintf(stderr, "fieldbyfield_sample_video: %s: cannot open for writing\n", path.c_str());
        return 1;
    }
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 80);
    constexpr int kFramesPerField = 40;
    constexpr int kCentreY = 204;
    for (int s = 0; s < 2; ++s) {
        // The printed page: light grey paper with the field's line centred.
        cv::Mat page(size, CV_8UC1, cv::Scalar(232));
        const int width = font.draw(page, texts[s], 0, -1000);  // measures only: drawn off the page
        font.draw(page, texts[s], (size.width - width) / 2, kCentreY + 11);
        for (int i = 0; i < kFramesPerField; ++i) {
            const double t = double(i) / (kFramesPerField - 1);
            const double angle = 1.0 * std::sin(6.28 * t + s);
            const cv::Point2d shift(6 * std::sin(6.28 * t * 2), 4 * std::cos(6.28 * t));
            cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(size.width / 2.0f, kCentreY), angle, 1.0);
            m.at<double>(0, 2) += shift.x;
            m.at<double>(1, 2) += shift.y;
            cv::Mat gray;
            cv::warpAffine(page, gray, m, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            // Focus comes and goes: the first frames of each field are blurred.
            const int blur = i < 2 ? 5 : (i % 5 == 0 ? 3 : 1);
            if (blur > 1) cv::GaussianBlur(gray, gray, cv::Size(blur, blur), 0);
            cv::Mat frame;
            cv::cvtColor(gray, frame, cv::COLOR_GRAY2BGR);
            writer.write(frame);
        }
    }
    return 0;
}
