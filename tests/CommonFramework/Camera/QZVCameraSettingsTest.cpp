/*
 * Checks how camera settings turn their stored values into what a capture session needs: a session
 * preset chosen from camera type, preset number and device, and a focus range restriction limited
 * to known numbers. The defaults and the result of copying are checked too. The device model and
 * system version come from a process-wide profile, which the first test replaces for each row of
 * its table and resets at the end; the other tests set no profile.
 */
#include "CommonFramework/Camera/QZVCameraSettings.h"

#include <gtest/gtest.h>

#include "platform/device/Device.h"

namespace {

// Model and version are overwritten on top of the host profile, so its other fields keep their
// values. The change is process-wide, and the caller has to undo it with resetProfile().
void useDevice(const char* machine, const char* version) {
    plat::DeviceProfile profile = plat::Device::hostProfile();
    profile.machine = machine;
    profile.systemVersion = version;
    plat::Device::setProfile(profile);
}

TEST(QZVCameraSettings, SessionPresetsFollowTheDeviceModel) {
    struct Case {
        const char* machine;
        const char* version;
        int64_t type;
        int64_t preset;
        const char* expected;
    };
    const Case cases[] = {
        // Optimal: 4K series on 9.0 or later, 1080p on older systems, "high" elsewhere.
        {"iPhone10,3", "13.0", 0, 3, "AVCaptureSessionPreset3840x2160"},
        {"iPhone10,3", "8.4", 0, 3, "AVCaptureSessionPreset1920x1080"},
        {"iPhone7,2", "13.0", 0, 3, "AVCaptureSessionPresetHigh"},
        // The front camera ignores the preset.
        {"iPhone10,3", "13.0", 1, 0, "AVCaptureSessionPreset1280x720"},
        {"iPhone10,3", "13.0", 1, 6, "AVCaptureSessionPreset1280x720"},
        {"iPod5,1", "9.3", 1, 3, "AVCaptureSessionPreset640x480"},
        {"iPad3,1", "9.3", 1, 3, "AVCaptureSessionPreset640x480"},
        // Only type 1 is the front camera.
        {"iPhone10,3", "13.0", 2, 3, "AVCaptureSessionPreset3840x2160"},
        // The back-camera table.
        {"iPhone7,2", "13.0", 0, 0, "AVCaptureSessionPreset640x480"},
        {"iPhone7,2", "13.0", 0, 1, "AVCaptureSessionPreset1280x720"},
        {"iPhone7,2", "13.0", 0, 2, "AVCaptureSessionPreset1920x1080"},
        {"iPhone7,2", "13.0", 0, 4, "AVCaptureSessionPreset1920x1080"},
        {"iPhone3,1", "7.1", 0, 4, "AVCaptureSessionPreset640x480"},
        {"iPhone7,2", "13.0", 0, 5, "AVCaptureSessionPresetHigh"},
        {"iPhone7,2", "13.0", 0, 6, "AVCaptureSessionPresetPhoto"},
        // Outside the table: the default preset's answer.
        {"iPhone10,3", "13.0", 0, 9, "AVCaptureSessionPreset3840x2160"},
    };
    for (const Case& c : cases) {
        // The profile is in place before the settings object is built, so the row's device counts
        // whether it is read at construction or in calcSessionPreset().
        useDevice(c.machine, c.version);
        QZVCameraSettings settings;
        settings.setCameraType(c.type);
        settings.setCameraPreset(c.preset);
        // EXPECT rather than ASSERT: a failing row must not leave the test before resetProfile()
        // below, and the message names the row.
        EXPECT_EQ(settings.calcSessionPreset(), c.expected) << c.machine << " type " << c.type << " preset " << c.preset;
    }
    plat::Device::resetProfile();
}

TEST(QZVCameraSettings, DefaultsAndAutofocusRestriction) {
    QZVCameraSettings settings;
    EXPECT_EQ(settings.cameraPreset(), QZVCameraPresetOptimal);
    EXPECT_EQ(settings.cameraType(), QZVCameraTypeBack);
    EXPECT_DOUBLE_EQ(settings.autofocusInterval(), 10.0);
    EXPECT_EQ(settings.videoGravity(), "AVLayerVideoGravityResizeAspectFill");
    EXPECT_EQ(settings.focusPoint(), cv::Point2d(0.5, 0.5));
    EXPECT_FALSE(settings.requiresBgraFrames());
    // 0, 1 and 2 pass through; 5 and -1, one from each side of that range, fall back to 0.
    const std::pair<int64_t, int64_t> restrictions[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
    for (auto [value, expected] : restrictions) {
        settings.setCameraAutofocusRestriction(value);
        EXPECT_EQ(settings.calcAutofocusRangeRestriction(), expected) << value;
    }
}

class OwnSettings : public QZVCameraSettings {
protected:
    // copy() gets its target from this hook, so a subclass that overrides it is copied as its own
    // type.
    std::shared_ptr<QZVCameraSettings> makeEmpty() const override { return std::make_shared<OwnSettings>(); }
};

TEST(QZVCameraSettings, CopyCarriesEverythingButTheBgraRequest) {
    OwnSettings settings;
    settings.setCameraMirroredHorizontally(true);
    settings.setCameraMirroredVertically(true);
    settings.setRequiresBgraFrames(true);
    // Preset, type, interval, gravity and focus point all differ from the defaults checked above,
    // so a field the copy missed would show up as its default.
    settings.setCameraPreset(QZVCameraPreset720p);
    settings.setCameraType(QZVCameraTypeFront);
    settings.setAutofocusInterval(2.5);
    settings.setCameraAutofocusRestriction(QZVCameraAutofocusRestrictionFar);
    settings.setVideoGravity("AVLayerVideoGravityResize");
    settings.setFocusPoint({0.25, 0.75});

    auto copy = settings.copy();
    ASSERT_TRUE(std::dynamic_pointer_cast<OwnSettings>(copy));
    EXPECT_TRUE(copy->cameraMirroredHorizontally());
    EXPECT_TRUE(copy->cameraMirroredVertically());
    // True in the source, so false here means the copy went back to the default.
    EXPECT_FALSE(copy->requiresBgraFrames());
    EXPECT_EQ(copy->cameraPreset(), QZVCameraPreset720p);
    EXPECT_EQ(copy->cameraType(), QZVCameraTypeFront);
    EXPECT_DOUBLE_EQ(copy->autofocusInterval(), 2.5);
    EXPECT_EQ(copy->cameraAutofocusRestriction(), QZVCameraAutofocusRestrictionFar);
    EXPECT_EQ(copy->videoGravity(), "AVLayerVideoGravityResize");
    EXPECT_EQ(copy->focusPoint(), cv::Point2d(0.25, 0.75));
}

}  // namespace
