#include "platform/capture/CaptureVideoPreviewLayer.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "platform/capture/CaptureSession.h"

namespace plat {

CaptureVideoPreviewLayer::CaptureVideoPreviewLayer() = default;

std::shared_ptr<CaptureSession> CaptureVideoPreviewLayer::session() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
}

void CaptureVideoPreviewLayer::setSession(std::shared_ptr<CaptureSession> session) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session == session_) return;
    session_ = std::move(session);
    connection_ = session_ ? std::make_shared<CaptureConnection>(std::vector<CaptureInputPort>{{kMediaTypeVideo, {}}})
                           : nullptr;
    frozen_.release();
}

std::shared_ptr<CaptureConnection> CaptureVideoPreviewLayer::connection() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_;
}

std::string CaptureVideoPreviewLayer::videoGravity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gravity_;
}

void CaptureVideoPreviewLayer::setVideoGravity(const std::string& gravity) {
    std::lock_guard<std::mutex> lock(mutex_);
    gravity_ = gravity;
}

cv::Size2d CaptureVideoPreviewLayer::boundsSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bounds_;
}

void CaptureVideoPreviewLayer::setBoundsSize(cv::Size2d size) {
    std::lock_guard<std::mutex> lock(mutex_);
    bounds_ = size;
}

cv::Mat CaptureVideoPreviewLayer::render(cv::Size size) {
    cv::Mat out(std::max(size.height, 0), std::max(size.width, 0), CV_8UC4, cv::Scalar(0, 0, 0, 255));
    if (out.empty()) return out;
    std::lock_guard<std::mutex> lock(mutex_);
    cv::Mat picture;
    if (session_ && connection_ && connection_->isEnabled()) {
        cv::Mat landscape = session_->currentPreviewFrame();
        if (!landscape.empty()) {
            auto buffer = CaptureSession::makeBuffer(landscape, {}, connection_->videoOrientation(),
                                                     connection_->isVideoMirrored());
            if (buffer) frozen_ = buffer->planeMat(0).clone();
        }
    }
    picture = frozen_;
    if (picture.empty()) return out;
    double sx = double(size.width) / picture.cols, sy = double(size.height) / picture.rows;
    if (gravity_ == kLayerVideoGravityResize) {
        cv::resize(picture, out, size);
        return out;
    }
    double scale = gravity_ == kLayerVideoGravityResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    int w = std::max(1, int(picture.cols * scale + 0.5)), h = std::max(1, int(picture.rows * scale + 0.5));
    cv::Mat scaled;
    cv::resize(picture, scaled, cv::Size(w, h));
    // Place the scaled picture centred; parts outside the layer are cut off.
    int dx = (size.width - w) / 2, dy = (size.height - h) / 2;
    cv::Rect target(dx, dy, w, h);
    cv::Rect visible = target & cv::Rect(0, 0, size.width, size.height);
    if (visible.area() <= 0) return out;
    scaled(cv::Rect(visible.x - dx, visible.y - dy, visible.width, visible.height)).copyTo(out(visible));
    return out;
}

}  // namespace plat
