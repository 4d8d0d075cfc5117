#pragma once
// The preview of a capture session: it shows the session's current picture
// in its bounds, fitted by its video gravity, through a connection of its
// own whose orientation and mirroring turn the picture and whose enabled
// flag freezes it.

#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/capture/CaptureConnection.h"

namespace plat {

class CaptureSession;

inline constexpr const char* kLayerVideoGravityResize = "AVLayerVideoGravityResize";
inline constexpr const char* kLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* kLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

class CaptureVideoPreviewLayer {
public:
    /// A layer without a session (and so without a connection).
    CaptureVideoPreviewLayer();

    std::shared_ptr<CaptureSession> session() const;
    /// Attaches a session (null detaches it); a session brings a new
    /// connection, enabled, in landscape right.
    void setSession(std::shared_ptr<CaptureSession> session);
    /// Null while no session is attached.
    std::shared_ptr<CaptureConnection> connection() const;

    std::string videoGravity() const;
    void setVideoGravity(const std::string& gravity);

    /// The layer's size in points.
    cv::Size2d boundsSize() const;
    void setBoundsSize(cv::Size2d size);

    /// The picture the layer shows now, as BGRA of `size` pixels: the
    /// session's current frame turned by the connection and fitted by the
    /// gravity on black. Black without a frame; the last picture while the
    /// connection is disabled.
    cv::Mat render(cv::Size size);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<CaptureSession> session_;
    std::shared_ptr<CaptureConnection> connection_;
    std::string gravity_ = kLayerVideoGravityResizeAspect;
    cv::Size2d bounds_{0, 0};
    cv::Mat frozen_;
};

}  // namespace plat
