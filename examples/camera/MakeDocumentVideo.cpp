// Writes the document-capture check's video: a synthetic identity card
// (rendered with DejaVu Sans, warped and unevenly lit with OpenCV) in view,
// drifting left over eight frames as a hand settles, then held still for
// thirty-two frames, at 1280x960 and ten frames a second.
//
//   camera_document_video OUTPUT.avi

#include <cstdio>

#include <opencv2/videoio.hpp>

#include "tests/recognition/IdCardScene.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: camera_document_video OUTPUT.avi\n");
        return 2;
    }
    namespace id_card = qzx::id_card;
    const cv::Size size(1280, 960);
    const std::array<cv::Point2f, 4> rest{cv::Point2f(190, 180), {1090, 200}, {170, 760}, {1110, 745}};
    cv::VideoWriter writer(argv[1], cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, size);
    if (!writer.isOpened()) {
        std::fprintf(stderr, "camera_document_video: %s: cannot write\n", argv[1]);
        return 1;
    }
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 95);
    const cv::Mat flat = id_card::card();
    for (int k = 0; k < 40; ++k) {
        const float shift = k < 8 ? float(8 - k) * 6.0f : 0.0f;
        std::array<cv::Point2f, 4> at = rest;
        for (auto& p : at) p.x += shift;
        writer.write(id_card::place(flat, size, at, true).bgr);
    }
    return 0;
}
