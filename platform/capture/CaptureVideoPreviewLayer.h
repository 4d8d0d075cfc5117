#pragma once
// The preview of a capture session: a layer that draws the session's current
// picture in its bounds, fitted by its video gravity, through a connection of
// its own whose orientation and mirroring turn the picture and whose enabled
// flag freezes it. Like every layer it lives on the main thread.

#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/capture/CaptureConnection.h"
#include "platform/ui/Layer.h"

namespace plat {

class CaptureSession;

inline constexpr const char* kLayerVideoGravityResize = "AVLayerVideoGravityResize";
inline constexpr const char* kLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* kLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

class CaptureVideoPreviewLayer final : public Layer, public LayerDelegate {
public:
    /// A layer without a session (and so without a connection).
    static std::shared_ptr<CaptureVideoPreviewLayer> create();

    std::shared_ptr<CaptureSession> session() const;
    /// Attaches a session (null detaches it); a session brings a new
    /// connection, enabled, in landscape right.
    void setSession(std::shared_ptr<CaptureSession> session);
    /// Null while no session is attached.
    std::shared_ptr<CaptureConnection> connection() const;

    std::string videoGravity() const;
    /// Fit (the default), fill or stretch; any other string draws as fit.
    void setVideoGravity(const std::string& gravity);

    /// The picture the layer shows now, straight BGRA: the session's current
    /// frame turned by the connection; the last one while the connection is
    /// disabled; empty before the first frame.
    cv::Mat currentPicture();

    void drawLayer(const Layer& layer, const LayerState& state, GraphicsContext& context) override;

private:
    CaptureVideoPreviewLayer();

    mutable std::mutex mutex_;
    std::shared_ptr<CaptureSession> session_;
    std::shared_ptr<CaptureConnection> connection_;
    std::string gravity_ = kLayerVideoGravityResizeAspect;
    cv::Mat frozen_;
};

}  // namespace plat
