#pragma once
// The capture session: joins a device input to video data, photo and preview
// outputs and, while running, reads the device's frame source on a capture
// thread of its own. Each frame is scaled and cropped to the session preset's
// size (the camera's landscape frame), turned and mirrored as each output's
// connection says, and offered to the output as a BGRA sample buffer. Files
// and image sequences are paced at the device's active frame duration (or
// their own rate); a camera paces itself.
//
// The session posts on the default notification centre, with itself as the
// object: started, stopped, a runtime error (the source cannot be opened or
// a camera stops delivering) with the error under kCaptureSessionErrorKey,
// and an interruption with its reason under
// kCaptureSessionInterruptionReasonKey, and its end.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/capture/CaptureInput.h"
#include "platform/capture/CaptureOutput.h"
#include "platform/foundation/Error.h"

namespace plat {

class CaptureVideoDataOutput;

inline constexpr const char* kCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* kCaptureSessionPresetPhoto = "AVCaptureSessionPresetPhoto";
inline constexpr const char* kCaptureSessionPreset352x288 = "AVCaptureSessionPreset352x288";
inline constexpr const char* kCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
inline constexpr const char* kCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
inline constexpr const char* kCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
inline constexpr const char* kCaptureSessionPreset3840x2160 = "AVCaptureSessionPreset3840x2160";

inline constexpr const char* kCaptureSessionRuntimeErrorNotification = "AVCaptureSessionRuntimeErrorNotification";
inline constexpr const char* kCaptureSessionDidStartRunningNotification = "AVCaptureSessionDidStartRunningNotification";
inline constexpr const char* kCaptureSessionDidStopRunningNotification = "AVCaptureSessionDidStopRunningNotification";
inline constexpr const char* kCaptureSessionWasInterruptedNotification = "AVCaptureSessionWasInterruptedNotification";
inline constexpr const char* kCaptureSessionInterruptionEndedNotification =
    "AVCaptureSessionInterruptionEndedNotification";
/// User-info key of a runtime error: a plat::Error.
inline constexpr const char* kCaptureSessionErrorKey = "AVCaptureSessionErrorKey";
/// User-info key of an interruption: an int reason.
inline constexpr const char* kCaptureSessionInterruptionReasonKey = "AVCaptureSessionInterruptionReasonKey";

/// Interruption reasons.
enum : int {
    kCaptureSessionInterruptionReasonVideoDeviceNotAvailableInBackground = 1,
    kCaptureSessionInterruptionReasonAudioDeviceInUseByAnotherClient = 2,
    kCaptureSessionInterruptionReasonVideoDeviceInUseByAnotherClient = 3,
    kCaptureSessionInterruptionReasonVideoDeviceNotAvailableWithMultipleForegroundApps = 4,
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static std::shared_ptr<CaptureSession> create();
    /// Stops the capture thread.
    ~CaptureSession();

    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    /// Frame size of a preset on a device (landscape); 0 x 0 for a preset the
    /// device does not offer. The photo preset is the source's own size (0 x 0
    /// here: it is known only once a frame has come).
    static PixelSize presetSize(const std::string& preset, const CaptureDevice* device);

    // Inputs and outputs. One video input at a time; an output once.
    bool canAddInput(const std::shared_ptr<CaptureInput>& input) const;
    void addInput(const std::shared_ptr<CaptureInput>& input);
    void removeInput(const std::shared_ptr<CaptureInput>& input);
    std::vector<std::shared_ptr<CaptureInput>> inputs() const;
    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<CaptureOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureOutput>& output);
    std::vector<std::shared_ptr<CaptureOutput>> outputs() const;

    /// Configuration brackets; they nest. Changes take effect at once.
    void beginConfiguration();
    void commitConfiguration();
    int configurationDepth() const;

    const std::string sessionPreset() const;
    /// A preset the current input's device offers (any known one without input).
    bool canSetSessionPreset(const std::string& preset) const;
    /// False (and no change) when the preset cannot be set.
    bool setSessionPreset(const std::string& preset);

    /// Starts the capture thread and posts the start notification; does
    /// nothing while running.
    void startRunning();
    /// Stops the capture thread (waiting for it) and posts the stop notification.
    void stopRunning();
    bool isRunning() const { return running_.load(); }
    bool isInterrupted() const { return interrupted_.load(); }

    /// Pauses delivery and posts the interruption with `reason`.
    void interrupt(int reason);
    /// Resumes delivery and posts the interruption's end.
    void endInterruption();

    /// Frames read from the source since the session started.
    uint64_t sourceFrameCount() const { return sourceFrames_.load(); }
    /// True once a file or sequence has no more frames (or the source failed).
    bool sourceEnded() const { return sourceEnded_.load(); }
    /// Waits until sourceEnded; false on time-out.
    bool waitForSourceEnd(std::chrono::milliseconds timeout) const;
    /// Paces files and sequences (on unless switched off, for tests that
    /// want every frame at once).
    void setPacesFiles(bool paces) { pacesFiles_.store(paces); }

    /// The last frame read, turned as `connection` says: at the source's own
    /// size when `fullSize`, else at the preset's; null before the first frame.
    PixelBufferRef stillOfCurrentFrame(bool fullSize, const CaptureConnection& connection, SampleTime* timestamp);
    /// The last frame as the preview shows it (preset size, landscape), BGRA;
    /// empty before the first frame.
    cv::Mat currentPreviewFrame() const;

    /// A BGRA buffer of `raw` (gray, BGR or BGRA) filling `size` (scaled to
    /// cover it and cropped in the centre; raw's size when 0 x 0), then
    /// turned from landscape right to `orientation` and mirrored left-right.
    static PixelBufferRef makeBuffer(const cv::Mat& raw, PixelSize size, int orientation, bool mirrored);

private:
    CaptureSession() = default;
    void run();
    void requestStop();
    std::shared_ptr<CaptureDevice> currentDeviceLocked() const;
    void rebuildConnectionsLocked();
    void postRuntimeError(const Error& error);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<CaptureInput>> inputs_;
    std::vector<std::shared_ptr<CaptureOutput>> outputs_;
    std::string preset_ = kCaptureSessionPresetHigh;
    int configurationDepth_ = 0;
    uint64_t generation_ = 0;
    bool announced_ = false;  // the start notification has been posted
    cv::Mat lastRaw_;
    cv::Mat lastPreview_;
    SampleTime lastTime_;

    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> sourceEnded_{false};
    std::atomic<bool> pacesFiles_{true};
    std::atomic<uint64_t> sourceFrames_{0};
    std::mutex runMutex_;
    std::thread thread_;
};

}  // namespace plat
