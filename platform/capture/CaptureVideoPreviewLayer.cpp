/*
 * Draws the session's latest frame and keeps a copy, so that a picture remains when no new frame
 * is taken. drawLayer gets its image from currentPicture, which pulls a frame from the session,
 * turns it by the connection and stores it in frozen_; gravity then decides where it lands. One
 * non-recursive mutex guards all four fields, so a method holding it must not call the locking
 * getters.
 */
#include "platform/capture/CaptureVideoPreviewLayer.h"

#include "platform/capture/CaptureSession.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ImageView.h"

namespace plat {

std::shared_ptr<CaptureVideoPreviewLayer> CaptureVideoPreviewLayer::create() {
    return std::shared_ptr<CaptureVideoPreviewLayer>(new CaptureVideoPreviewLayer());
}

// The layer is its own delegate, so that drawing comes back to drawLayer.
CaptureVideoPreviewLayer::CaptureVideoPreviewLayer() { setDelegate(this); }

std::shared_ptr<CaptureSession> CaptureVideoPreviewLayer::session() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
}

void CaptureVideoPreviewLayer::setSession(std::shared_ptr<CaptureSession> session) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the same session again keeps the connection, with its orientation, mirroring and
    // enabled flag, and the frozen picture.
    if (session == session_) return;
    session_ = std::move(session);
    connection_ = session_ ? std::make_shared<CaptureConnection>(std::vector<CaptureInputPort>{{kMediaTypeVideo, {}}})
                           : nullptr;
    // A picture from the previous session must not show under the new one.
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

cv::Mat CaptureVideoPreviewLayer::currentPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_ && connection_ && connection_->isEnabled()) {
        cv::Mat landscape = session_->currentPreviewFrame();
        if (!landscape.empty()) {
            auto buffer = CaptureSession::makeBuffer(landscape, {}, connection_->videoOrientation(),
                                                     connection_->isVideoMirrored());
            // The clone owns its pixels and so outlasts the buffer. Pictures returned earlier stay
            // intact, because frozen_ is pointed at new pixels rather than written over.
            if (buffer) frozen_ = buffer->planeMat(0).clone();
        }
    }
    return frozen_;
}

void CaptureVideoPreviewLayer::drawLayer(const Layer&, const LayerState& state, GraphicsContext& context) {
    const cv::Mat picture = currentPicture();
    if (picture.empty() || state.bounds.width <= 0 || state.bounds.height <= 0) return;
    const std::string gravity = videoGravity();
    ContentMode mode = ContentMode::ScaleAspectFit;
    if (gravity == kLayerVideoGravityResize) mode = ContentMode::ScaleToFill;
    if (gravity == kLayerVideoGravityResizeAspectFill) mode = ContentMode::ScaleAspectFill;
    const cv::Rect2d dest = ImageView::placement({double(picture.cols), double(picture.rows)}, state.bounds, mode);
    // Aspect fill can make dest larger than the bounds; the clip cuts off the overhang.
    context.clipToRect(state.bounds);
    context.drawImage(picture, dest);
}

}  // namespace plat
