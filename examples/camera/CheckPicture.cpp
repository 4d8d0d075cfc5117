// Measures the pictures the camera checks look at:
//
//   camera_check_picture mean FILE           mean brightness (0-255) of an
//                                            image, or of every frame of a video
//   camera_check_picture card DOCUMENT.png   how the straightened document
//                                            matches the synthetic identity card
//
// `card` prints the correlation of the document's gray picture with the card
// as it reads and with the card turned a half turn, both at the document's
// size (detail only: the light falls unevenly on the card), and exits 0 only
// when the document is card-shaped in landscape and matches the reading card
// (correlation at least 0.6, and 0.3 above the turned card's; a straightened
// card measures 0.75, another picture near 0).
// Exit status 1 when a file cannot be read or the check fails, 2 for a usage
// error.

#include <cstdio>
#include <cstring>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tests/recognition/IdCardScene.h"

namespace {

cv::Mat gray(const cv::Mat& image) {
    cv::Mat out;
    if (image.channels() == 1) return image;
    cv::cvtColor(image, out, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return out;
}

/// The detail of a gray picture: what differs from its surroundings, so that
/// uneven light does not count.
/// Taken at a quarter of the size, where corners a few pixels off move little.
cv::Mat detail(const cv::Mat& image) {
    cv::Mat small, value, smooth;
    cv::resize(image, small, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    small.convertTo(value, CV_32F);
    cv::GaussianBlur(value, smooth, cv::Size(), 6);
    return value - smooth;
}

/// Correlation coefficient of the detail of two gray pictures of one size.
double correlation(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat score;
    cv::matchTemplate(detail(a), detail(b), score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0);
}

int mean(const std::string& path) {
    double sum = 0;
    long count = 0;
    if (cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED); !image.empty()) {
        sum = cv::mean(gray(image))[0];
        count = 1;
    } else {
        cv::VideoCapture video(path);
        cv::Mat frame;
        while (video.isOpened() && video.read(frame)) {
            sum += cv::mean(gray(frame))[0];
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "camera_check_picture: %s: cannot read\n", path.c_str());
        return 1;
    }
    std::printf("%.0f\n", sum / double(count));
    return 0;
}

int card(const std::string& path) {
    const cv::Mat document = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (document.empty()) {
        std::fprintf(stderr, "camera_check_picture: %s: cannot read\n", path.c_str());
        return 1;
    }
    cv::Mat reading;
    cv::resize(gray(qzx::id_card::card()), reading, document.size(), 0, 0, cv::INTER_AREA);
    cv::Mat turned;
    cv::rotate(reading, turned, cv::ROTATE_180);
    const cv::Mat seen = gray(document);
    const double upright = correlation(seen, reading);
    const double upsideDown = correlation(seen, turned);
    const double ratio = double(document.cols) / document.rows;
    std::printf("%dx%d: correlation %.3f with the card as it reads, %.3f turned a half turn\n", document.cols,
                document.rows, upright, upsideDown);
    // ID-1 cards are 1.59 times as wide as high; the detector's corners move that a little.
    if (ratio < 1.4 || ratio > 1.8) {
        std::fprintf(stderr, "camera_check_picture: %s: not a landscape card\n", path.c_str());
        return 1;
    }
    if (upright < 0.6 || upright < upsideDown + 0.3) {
        std::fprintf(stderr, "camera_check_picture: %s: not the card as it reads\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: camera_check_picture mean FILE | card DOCUMENT.png\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "mean") == 0) return mean(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "card") == 0) return card(argv[2]);
    std::fprintf(stderr, "usage: camera_check_picture mean FILE | card DOCUMENT.png\n");
    return 2;
}
