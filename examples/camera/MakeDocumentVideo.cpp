// Writes the document-capture checks' videos: a synthetic identity card
// (rendered with DejaVu Sans, warped and unevenly lit with OpenCV) in view,
// drifting left over eight frames as a hand settles, then held still for
// thirty-two frames, at ten frames a second. By default 1280x960 and sharp,
// stored at JPEG quality 95; a webcam's picture is given by its size (the
// card keeps its place, scaled to fit and centred), the sigma of its lens
// blur and the JPEG quality it is stored at.
//
//   camera_document_video OUTPUT.avi [WIDTHxHEIGHT BLUR QUALITY]

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <opencv2/videoio.hpp>

#include "tests/recognition/IdCardScene.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: camera_document_video OUTPUT.avi [WIDTHxHEIGHT BLUR QUALITY]\n");
        return 2;
    }
    namespace id_card = qzx::id_card;
    cv::Size size(1280, 960);
    double blur = 0.0;
    int quality = 95;
    if (argc == 5) {
        char* end = nullptr;
        size.width = int(std::strtol(argv[2], &end, 10));
        size.height = *end == 'x' ? int(std::strtol(end + 1, &end, 10)) : 0;
        blur = std::atof(argv[3]);
        quality = std::atoi(argv[4]);
        if (size.width < 64 || size.height < 48 || *end != '\0' || blur < 0 || quality < 1 || quality > 100) {
            std::fprintf(stderr, "camera_document_video: bad picture '%s %s %s'\n", argv[2], argv[3], argv[4]);
            return 2;
        }
    }
    // The card's place in a 1280x960 picture, scaled to fit the picture and
    // centred in it.
    const float scale = std::min(float(size.width) / 1280.0f, float(size.height) / 960.0f);
    const cv::Point2f offset((float(size.width) - 1280.0f * scale) / 2, (float(size.height) - 960.0f * scale) / 2);
    std::array<cv::Point2f, 4> rest{cv::Point2f(190, 180), {1090, 200}, {170, 760}, {1110, 745}};
    for (auto& p : rest) p = p * scale + offset;
    cv::VideoWriter writer(argv[1], cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, size);
    if (!writer.isOpened()) {
        std::fprintf(stderr, "camera_document_video: %s: cannot write\n", argv[1]);
        return 1;
    }
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, quality);
    const cv::Mat flat = id_card::card();
    for (int k = 0; k < 40; ++k) {
        const float shift = k < 8 ? float(8 - k) * 6.0f * scale : 0.0f;
        std::array<cv::Point2f, 4> at = rest;
        for (auto& p : at) p.x += shift;
        cv::Mat frame = id_card::place(flat, size, at, true).bgr;
        if (blur > 0) cv::GaussianBlur(frame, frame, cv::Size(0, 0), blur);
        writer.write(frame);
    }
    return 0;
}
