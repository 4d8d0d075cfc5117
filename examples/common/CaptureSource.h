#pragma once
// What the live examples share: a video file or a webcam set up as the
// device's only camera, and a scanning screen stopped with the frames on
// their way still read.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/Camera/QZVCameraManager.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/dispatch/MainQueue.h"

namespace example {

/// Makes `video` (or, when it is empty, camera `deviceIndex`) the device's
/// only camera, granted. The source is opened once first, so that a bad file
/// or camera is reported ("PROGRAM: SOURCE: cannot open: REASON") before
/// anything starts; false then. `sourceName` names the source for messages;
/// `frameSize`, when given, receives the size of its first frame (0 x 0 when
/// none could be read).
inline bool installCaptureSource(const char* program, const std::string& video, int deviceIndex,
                                 std::string& sourceName, cv::Size* frameSize = nullptr) {
    sourceName = video.empty() ? "camera " + std::to_string(deviceIndex) : video;
    plat::FrameSourceFactory factory = [video, deviceIndex]() -> std::unique_ptr<plat::FrameSource> {
        if (!video.empty()) return std::make_unique<plat::VideoCaptureSource>(video);
        return std::make_unique<plat::VideoCaptureSource>(deviceIndex);
    };
    if (!video.empty()) {
        std::FILE* file = std::fopen(video.c_str(), "rb");
        if (!file) {
            std::fprintf(stderr, "%s: %s: cannot open: %s\n", program, video.c_str(), std::strerror(errno));
            return false;
        }
        std::fclose(file);
    }
    cv::Size firstSize;
    {
        auto probe = factory();
        plat::Error error;
        if (!probe->open(&error)) {
            std::fprintf(stderr, "%s: %s: cannot open: %s\n", program, sourceName.c_str(), error.message.c_str());
            return false;
        }
        cv::Mat first;
        if (probe->read(first)) firstSize = first.size();
        probe->close();
    }
    if (frameSize) *frameSize = firstSize;
    plat::CaptureDeviceProfile profile;
    // The camera's screens know the frames' shape before the first comes.
    profile.sourceFrameSize = {firstSize.width, firstSize.height};
    profile.uniqueID = "example";
    profile.localizedName = sourceName;
    // A focus pass asked for ends a frame later: the camera's screens know
    // when it has focused (with no pass, never).
    profile.focusPassSeconds = 0.1;
    // Files play at ten frames a second, cameras at what they give.
    if (!video.empty()) profile.frameRateRanges = {{2, 10}};
    profile.source = factory;
    plat::CaptureDevice::setDevices({plat::CaptureDevice::create(profile)});
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
    return true;
}

/// Stops the screen: the frames on their way are still read, then the screen
/// disappears and the camera stops. Answers how many frames the source gave.
inline uint64_t stopScreen(QZVRecognizerRunnerViewController& screen) {
    const auto manager = screen.cameraManager();
    if (auto output = manager->videoDataOutput()) output->waitUntilIdle(std::chrono::seconds(30));
    QZVCoordinator::terminateProcessingQueues();
    const auto session = manager->session();
    screen.viewWillDisappear(false);
    screen.viewDidDisappear(false);
    manager->stop();
    QZVCameraManager::sessionQueue().sync([] {});
    plat::MainQueue::drain();
    QZVCoordinator::terminateProcessingQueues();
    return session ? session->sourceFrameCount() : 0;
}

}  // namespace example
