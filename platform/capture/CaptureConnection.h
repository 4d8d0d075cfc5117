#pragma once
// A capture connection: the link between an input's port and an output (or
// a preview layer). It carries the orientation in which the output receives
// its frames and whether they are mirrored; a disabled connection carries
// nothing. Its fields are read by the capture thread and set from any thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class CaptureInput;

/// Capture video orientations share the interface orientations' numbers.
enum : int {
    kCaptureVideoOrientationPortrait = 1,
    kCaptureVideoOrientationPortraitUpsideDown = 2,
    kCaptureVideoOrientationLandscapeRight = 3,
    kCaptureVideoOrientationLandscapeLeft = 4,
};

struct CaptureInputPort {
    std::string mediaType;
    std::weak_ptr<CaptureInput> input;
};

class CaptureConnection {
public:
    explicit CaptureConnection(std::vector<CaptureInputPort> inputPorts);

    const std::vector<CaptureInputPort>& inputPorts() const { return inputPorts_; }

    bool isEnabled() const { return enabled_.load(); }
    void setEnabled(bool enabled) { enabled_.store(enabled); }

    bool isVideoOrientationSupported() const { return true; }
    /// Landscape right (the camera's own orientation) until set.
    int videoOrientation() const { return orientation_.load(); }
    /// Values outside 1 to 4 are ignored.
    void setVideoOrientation(int orientation);

    bool isVideoMirroringSupported() const { return true; }
    bool isVideoMirrored() const { return mirrored_.load(); }
    void setVideoMirrored(bool mirrored) { mirrored_.store(mirrored); }
    bool automaticallyAdjustsVideoMirroring() const { return automaticMirroring_.load(); }
    void setAutomaticallyAdjustsVideoMirroring(bool automatic) { automaticMirroring_.store(automatic); }

    /// True when one of its ports carries `mediaType`.
    bool hasMediaType(const std::string& mediaType) const;

    /// The first connection having an input port of `mediaType`; null when none.
    static std::shared_ptr<CaptureConnection> connectionWithMediaType(
        const std::string& mediaType, const std::vector<std::shared_ptr<CaptureConnection>>& connections);

private:
    std::vector<CaptureInputPort> inputPorts_;
    std::atomic<bool> enabled_{true};
    std::atomic<int> orientation_{kCaptureVideoOrientationLandscapeRight};
    std::atomic<bool> mirrored_{false};
    std::atomic<bool> automaticMirroring_{true};
};

}  // namespace plat
