#pragma once
// Test pictures and the camera buffers made of them.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/runtime/Log.h"
#include "platform/buffers/PixelBuffer.h"

namespace apitest {

/// A colourful BGR scene with printed text, so that every region differs.
inline cv::Mat renderScene(cv::Size size) {
    cv::Mat scene(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            scene.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x * 255 / size.width), uint8_t(y * 255 / size.height),
                                                  uint8_t((x + y) * 127 / (size.width + size.height)));
    const double scale = size.height / 160.0;
    cv::putText(scene, "KELVATRI 2024", cv::Point(size.width / 10, size.height / 3), cv::FONT_HERSHEY_SIMPLEX, scale,
                cv::Scalar(20, 20, 230), std::max(1, int(scale * 2)));
    cv::putText(scene, "scan me", cv::Point(size.width / 5, size.height * 3 / 4), cv::FONT_HERSHEY_DUPLEX, scale,
                cv::Scalar(240, 240, 240), std::max(1, int(scale * 2)));
    cv::circle(scene, cv::Point(size.width * 4 / 5, size.height / 5), size.height / 8, cv::Scalar(0, 200, 0), -1);
    return scene;
}

/// A BGRA buffer of `scene` with rows `bytesPerRow` apart (0: tight).
inline plat::PixelBufferRef makeBgraBuffer(const cv::Mat& scene, size_t bytesPerRow = 0) {
    auto buffer = plat::PixelBuffer::create(scene.cols, scene.rows, plat::PixelFormat::BGRA32, bytesPerRow);
    cv::Mat target = buffer->planeMat(0);
    cv::cvtColor(scene, target, cv::COLOR_BGR2BGRA);
    return buffer;
}

/// The luma plane and the interleaved Cb, Cr plane (CV_8UC2) of a BGR scene
/// of even size, as OpenCV converts it.
struct Yuv420Planes {
    cv::Mat luma;
    cv::Mat chroma;
    /// Both planes as one single-channel matrix of 1.5 x height rows.
    cv::Mat combined() const {
        cv::Mat out(luma.rows * 3 / 2, luma.cols, CV_8UC1);
        luma.copyTo(out.rowRange(0, luma.rows));
        chroma.reshape(1, chroma.rows).copyTo(out.rowRange(luma.rows, out.rows));
        return out;
    }
};

inline Yuv420Planes toYuv420(const cv::Mat& scene) {
    cv::Mat i420;
    cv::cvtColor(scene, i420, cv::COLOR_BGR2YUV_I420);
    const int W = scene.cols, H = scene.rows;
    Yuv420Planes planes;
    planes.luma = i420.rowRange(0, H).clone();
    const cv::Mat u(H / 2, W / 2, CV_8UC1, i420.ptr(H));
    const cv::Mat v(H / 2, W / 2, CV_8UC1, i420.ptr(H) + (W / 2) * (H / 2));
    const cv::Mat uv[] = {u, v};
    cv::merge(uv, 2, planes.chroma);
    return planes;
}

/// A "420f" buffer of the planes: tight and contiguous when `bytesPerRow` is
/// 0 and `separateChroma` false; otherwise padded rows and/or a chroma plane
/// in memory of its own (both freed when the buffer dies).
inline plat::PixelBufferRef makeYuvBuffer(const Yuv420Planes& planes, size_t bytesPerRow = 0,
                                          bool separateChroma = false) {
    const int W = planes.luma.cols, H = planes.luma.rows;
    plat::PixelBufferRef buffer;
    if (!separateChroma) {
        buffer = plat::PixelBuffer::create(W, H, plat::PixelFormat::BiPlanar420FullRange, bytesPerRow);
    } else {
        const size_t bpr = bytesPerRow ? bytesPerRow : size_t(W);
        auto* luma = new uint8_t[bpr * H]();
        auto* chroma = new uint8_t[bpr * (H / 2)]();
        buffer = plat::PixelBuffer::createWithPlanarBytes(W, H, plat::PixelFormat::BiPlanar420FullRange,
                                                          {{luma, bpr}, {chroma, bpr}},
                                                          [luma, chroma](void*) {
                                                              delete[] luma;
                                                              delete[] chroma;
                                                          });
    }
    cv::Mat lumaTarget = buffer->planeMat(0);
    cv::Mat chromaTarget = buffer->planeMat(1);
    planes.luma.copyTo(lumaTarget);
    planes.chroma.copyTo(chromaTarget);
    return buffer;
}

/// Collects log lines while alive.
class LogCapture {
public:
    LogCapture() {
        qzx::setLogSink([this](int level, const std::string&, const std::string& message) {
            lines.push_back({level, message});
        });
    }
    ~LogCapture() { qzx::setLogSink({}); }
    bool contains(const std::string& text, int level = -1) const {
        for (const auto& line : lines)
            if (line.second.find(text) != std::string::npos && (level < 0 || line.first == level)) return true;
        return false;
    }
    std::vector<std::pair<int, std::string>> lines;
};

}  // namespace apitest
