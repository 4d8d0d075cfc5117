/*
 * Runs the camera manager against two simulated cameras that share one sequence of PNG pictures: a
 * back camera, and a front one without torch or flash. The fixture fixes the device model, the
 * authorization, the defaults path and the clock before a test creates its manager, so results do
 * not depend on the host. A typical test starts the manager, lets the session queue and then the
 * main queue empty, and reads the outcome from the manager, its session and the simulated device.
 * Frames arrive on a queue of the test's own and are therefore collected under a mutex. The device
 * list, defaults path and device profile are process-wide, so they are put back after each test.
 */
#include "CommonFramework/Camera/QZVCameraManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "CommonFramework/API/Images/QZVImage.h"
#include "platform/device/Device.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/platform/CaptureTestSources.h"

namespace {

using namespace std::chrono_literals;

// Collects delivered frames for the test thread. Both vectors grow together under the mutex, so
// the same index in each refers to the same frame.
class Frames : public plat::CaptureVideoDataOutputSampleBufferDelegate {
public:
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput&, const plat::SampleBufferRef& buffer,
                                            plat::CaptureConnection&) override {
        std::lock_guard<std::mutex> lock(mutex);
        buffers.push_back(buffer);
        // The label has to be read inside the callback, because only here is the current queue the
        // one that delivers the frame.
        labels.push_back(plat::Queue::currentLabel());
        arrived.notify_all();
    }
    // Returns false if fewer than `count` frames have come after 20 s. The predicate is checked
    // under the lock before sleeping, so frames that came before the call count too and a spurious
    // wake-up does no harm.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, 20s, [&] { return buffers.size() >= count; });
    }
    // Guards both vectors. A reader outside this class has to take it as well, since frames may
    // still be arriving.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<plat::SampleBufferRef> buffers;
    std::vector<std::string> labels;
};

// Keeps the errors without a lock, so they are to be read after settle() has let both queues
// finish.
class Failures : public QZVCameraManagerDelegate {
public:
    void cameraManagerDidFailWithError(QZVCameraManager&, const plat::Error& error) override { errors.push_back(error); }
    std::vector<plat::Error> errors;
};

class QZVCameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::DeviceProfile profile = plat::Device::hostProfile();
        // Default sizes depend on the model: the geometry test switches to another one and gets
        // 1000 x 750. A fixed model and system version keep the expected numbers the same on every
        // host.
        profile.machine = "iPhone10,3";
        profile.systemVersion = "13.0";
        plat::Device::setProfile(profile);
        plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
        folder = capture_test::makeTempFolder();
        // Starting the manager reads ISO and Exposure from the user defaults. A file in the
        // temporary folder keeps the values a test writes out of the regular store.
        plat::UserDefaults::setStandardPath(folder + "/defaults.json");
        const std::string pattern = capture_test::writePngSequence(folder, 12);

        plat::CaptureDeviceProfile back;
        back.uniqueID = "back";
        back.supports4K = true;
        back.focusPassSeconds = 0;
        // Only 2-24 and 2-30 end at or below the 31 fps limit, and 30 beats 24. The other two
        // ranges are there to be passed over.
        back.frameRateRanges = {{2, 24}, {2, 30}, {60, 60}, {2, 120}};
        // A factory, so each call opens its own run through the pictures. The pattern is captured
        // by value because the profile is used long after SetUp has returned.
        back.source = [pattern] { return std::make_unique<plat::ImageSequenceSource>(pattern); };
        backDevice = plat::CaptureDevice::create(back);
        backDevice->setClock(clock);

        plat::CaptureDeviceProfile front;
        front.uniqueID = "front";
        front.position = plat::CaptureDevicePosition::Front;
        front.hasTorch = false;
        front.hasFlash = false;
        // Both ranges end above 31 fps, which gives the case where no range fits.
        front.frameRateRanges = {{60, 60}, {2, 120}};
        front.source = back.source;
        frontDevice = plat::CaptureDevice::create(front);
        // Has to come before a test creates its manager. Tests that need other cameras replace the
        // list first and create their manager afterwards.
        plat::CaptureDevice::setDevices({backDevice, frontDevice});
    }

    void TearDown() override {
        // Empty when a test has already dropped its manager; then there is nothing to stop.
        if (manager) {
            manager->stop();
            // Lets the work queued by stop() finish while the manager and the simulated devices
            // still exist.
            settle();
            manager.reset();
        }
        plat::CaptureDevice::resetDevices();
        plat::UserDefaults::setStandardPath("");
        plat::Device::resetProfile();
    }

    /// Runs what the session queue and then the main queue have waiting.
    static void settle() {
        // The empty block returns once the work queued before it is done. The main queue comes
        // second because session work may post to it; in the reverse order such a completion would
        // still be waiting when settle() returns.
        QZVCameraManager::sessionQueue().sync([] {});
        plat::MainQueue::drain();
    }

    // Makes a new object on each call, so a test can change one without touching the settings a
    // manager already holds.
    std::shared_ptr<QZVCameraSettings> settings(int64_t type = QZVCameraTypeBack,
                                                int64_t preset = QZVCameraPreset720p) {
        auto s = std::make_shared<QZVCameraSettings>();
        s->setCameraType(type);
        s->setCameraPreset(preset);
        return s;
    }

    void startManager(std::shared_ptr<QZVCameraSettings> s) {
        manager = QZVCameraManager::create(std::move(s), clock);
        // The focus test relies on this size: its focus point (0.25, 0.5) becomes (80, 240) in a
        // 320 x 480 view.
        manager->createPreviewLayer()->setBounds({0, 0, 320, 480});
        manager->setVideoPreviewOrientation(1);
        bool completed = false;
        // The completion writes to a local through a reference, so settle() has to run it before
        // this method returns.
        manager->start([&] { completed = true; });
        // Checked before settle(): both states must hold as soon as start() returns, not only once
        // the queues have caught up.
        EXPECT_TRUE(manager->isStarted());
        EXPECT_TRUE(manager->isRunning());
        settle();
        EXPECT_TRUE(completed);
    }

    // Stays empty when the frames did not come in time, so callers assert on the buffer before
    // using it.
    struct FirstFrame {
        plat::SampleBufferRef buffer;
        std::string label;
    };
    /// The first frame the started manager hands a delegate on a queue of
    /// the test's, once `count` have come; the delegate is gone afterwards.
    FirstFrame firstFrame(size_t count) {
        auto frames = std::make_shared<Frames>();
        plat::SerialQueue queue("com.kelvatri.test.camera");
        auto output = manager->videoDataOutput();
        manager->setSampleBufferDelegate(frames, &queue);
        // Runs whatever setting the delegate left on the main queue. The wait below blocks this
        // thread and would not run it.
        plat::MainQueue::drain();
        FirstFrame first;
        if (frames->waitFor(count)) {
            // The delegate is still set here, so further frames may be appended while the first is
            // copied.
            std::lock_guard<std::mutex> lock(frames->mutex);
            first = {frames->buffers[0], frames->labels[0]};
        }
        manager->setSampleBufferDelegate({}, nullptr);
        plat::MainQueue::drain();
        // The queue is a local and is destroyed on return. The order matters: detach the delegate,
        // drain, then wait for the output to go idle, so that no callback is still using the
        // queue.
        if (output) output->waitUntilIdle(5s);
        return first;
    }

    // Moves only when a test advances it, so the focus delay can be checked to the millisecond
    // without sleeping.
    plat::ManualClock clock;
    std::string folder;
    // Held so that tests can script a camera, for example its focus passes or failing locks, and
    // read back what the manager applied to it.
    plat::CaptureDeviceRef backDevice, frontDevice;
    std::shared_ptr<QZVCameraManager> manager;
};

TEST_F(QZVCameraManagerTest, StartBuildsInputAndOutputsOnceAndDeliversPresetSizedBgra) {
    startManager(settings());
    auto session = manager->session();
    ASSERT_TRUE(manager->videoInput());
    EXPECT_EQ(manager->videoInput()->device(), backDevice);
    EXPECT_EQ(session->inputs().size(), 1u);
    // One output for video data and one for photos.
    EXPECT_EQ(session->outputs().size(), 2u);
    auto output = manager->videoDataOutput();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->pixelFormat(), uint32_t(plat::PixelFormat::BGRA32));
    EXPECT_TRUE(output->alwaysDiscardsLateVideoFrames());
    // 3 is landscape right. Frames keep the camera's own landscape shape, which is why they
    // measure 1280 x 720 below, while the preview is turned to portrait.
    EXPECT_EQ(output->connectionWithMediaType(plat::kMediaTypeVideo)->videoOrientation(), 3);
    EXPECT_TRUE(manager->photoStillImageOutput()->isHighResolutionCaptureEnabled());
    EXPECT_EQ(session->sessionPreset(), "AVCaptureSessionPreset1280x720");
    EXPECT_EQ(manager->sessionPreset(), "AVCaptureSessionPreset1280x720");
    EXPECT_EQ(manager->videoPreviewLayer()->session(), session);
    EXPECT_EQ(manager->videoPreviewLayer()->videoGravity(), "AVLayerVideoGravityResizeAspectFill");
    // The preview's connection came with the session, after the screen
    // asked for portrait: it is turned to portrait all the same.
    EXPECT_EQ(manager->videoPreviewLayer()->connection()->videoOrientation(), 1);
    manager->setVideoPreviewOrientation(2);
    EXPECT_EQ(manager->videoPreviewLayer()->connection()->videoOrientation(), 2);
    EXPECT_TRUE(manager->observingAutofocus());
    EXPECT_EQ(backDevice->adjustingFocusObserverCount(), 1u);
    // The device's best range up to 31 fps is 2-30: both durations 1/30 s.
    EXPECT_EQ(backDevice->activeVideoMinFrameDuration().value, 20);
    EXPECT_EQ(backDevice->activeVideoMinFrameDuration().timescale, 600);
    EXPECT_EQ(backDevice->activeVideoMaxFrameDuration().value, 20);
    EXPECT_EQ(backDevice->focusMode(), plat::kFocusModeContinuousAutoFocus);
    EXPECT_EQ(backDevice->exposureMode(), plat::kExposureModeContinuousAutoExposure);
    EXPECT_EQ(backDevice->whiteBalanceMode(), plat::kWhiteBalanceModeContinuousAutoWhiteBalance);
    EXPECT_TRUE(backDevice->isSmoothAutoFocusEnabled());

    const FirstFrame first = firstFrame(2);
    ASSERT_TRUE(first.buffer);
    // The source pictures are 320 x 240, so this size can only come from the preset.
    EXPECT_EQ(first.buffer->imageBuffer()->width(), 1280);
    EXPECT_EQ(first.buffer->imageBuffer()->height(), 720);
    EXPECT_EQ(first.buffer->imageBuffer()->pixelFormat(), plat::PixelFormat::BGRA32);
    EXPECT_EQ(first.label, "com.kelvatri.test.camera");
}

TEST_F(QZVCameraManagerTest, HighPresetFollowsTheCamerasShape) {
    // A 4:3 camera larger than the preset's bound, its size known beforehand:
    // the outlines are drawn over 4:3 frames, not over a 16:9 table's.
    plat::CaptureDeviceProfile large = backDevice->profile();
    large.sourceFrameSize = {4000, 3000};
    plat::CaptureDevice::setDevices({plat::CaptureDevice::create(large), frontDevice});
    // Not started: the size stated in the device profile is enough, and no frame is needed.
    manager = QZVCameraManager::create(settings(QZVCameraTypeBack, QZVCameraPresetHigh), clock);
    EXPECT_EQ(manager->sessionPreset(), plat::kCaptureSessionPresetHigh);
    // The height is bounded at 1080 and the width follows the camera's shape: 1080 x 4000 / 3000 =
    // 1440. A 16:9 table would give 1920.
    EXPECT_EQ(manager->apertureSizeDefault(), cv::Size2d(1440, 1080));
    manager.reset();

    // Without a stated size the frames tell: the test's 320 x 240 pictures
    // come as they are, and the aperture is theirs.
    plat::CaptureDevice::setDevices({backDevice, frontDevice});
    startManager(settings(QZVCameraTypeBack, QZVCameraPresetHigh));
    // A frame must have come before the aperture is read, because this device's profile states no
    // size.
    const FirstFrame first = firstFrame(1);
    ASSERT_TRUE(first.buffer);
    EXPECT_EQ(first.buffer->imageBuffer()->width(), 320);
    EXPECT_EQ(first.buffer->imageBuffer()->height(), 240);
    EXPECT_EQ(manager->apertureSizeDefault(), cv::Size2d(320, 240));
}

TEST_F(QZVCameraManagerTest, SettingsChangeKeepsOrSwapsInputAndOutputs) {
    startManager(settings());
    // Kept to compare identity later: the same object means it was reused, a different one that it
    // was rebuilt.
    auto input = manager->videoInput();
    auto video = manager->videoDataOutput();
    auto photo = manager->photoStillImageOutput();

    // Paused: only stored.
    manager->pause();
    manager->setCameraSettings(settings(QZVCameraTypeBack, QZVCameraPreset480p));
    settle();
    // The session still has the 720p preset, although 480p was handed over while paused.
    EXPECT_EQ(manager->session()->sessionPreset(), "AVCaptureSessionPreset1280x720");
    manager->resume();

    // Same camera: input and outputs kept, the preset re-applied.
    manager->setCameraSettings(settings(QZVCameraTypeBack, QZVCameraPreset1080p));
    settle();
    EXPECT_EQ(manager->videoInput(), input);
    EXPECT_EQ(manager->videoDataOutput(), video);
    EXPECT_EQ(manager->photoStillImageOutput(), photo);
    EXPECT_EQ(manager->session()->sessionPreset(), "AVCaptureSessionPreset1920x1080");
    EXPECT_EQ(manager->apertureSize().height, 1080);

    // Another camera: a new input, the same outputs added back.
    manager->setCameraSettings(settings(QZVCameraTypeFront));
    settle();
    ASSERT_TRUE(manager->videoInput());
    EXPECT_NE(manager->videoInput(), input);
    EXPECT_EQ(manager->videoInput()->device(), frontDevice);
    EXPECT_EQ(manager->videoDataOutput(), video);
    EXPECT_EQ(manager->session()->inputs().size(), 1u);
    EXPECT_EQ(manager->session()->outputs().size(), 2u);
    // The focus observer has to move with the input. Zero here and one on the front camera show
    // that it was moved and not merely added.
    EXPECT_EQ(backDevice->adjustingFocusObserverCount(), 0u);
    EXPECT_EQ(frontDevice->adjustingFocusObserverCount(), 1u);
    // No front range is at most 31 fps: zero durations.
    EXPECT_EQ(frontDevice->activeVideoMinFrameDuration().value, 0);
    EXPECT_EQ(frontDevice->activeVideoMaxFrameDuration().value, 0);
    EXPECT_TRUE(manager->isCameraFocused());  // always for the front camera

    // After a stop the next start makes new outputs.
    manager->stop();
    settle();
    // Stopping drops the output itself, while the session object remains and is only no longer
    // running.
    EXPECT_FALSE(manager->videoDataOutput());
    EXPECT_FALSE(manager->session()->isRunning());
    manager->start();
    settle();
    ASSERT_TRUE(manager->videoDataOutput());
    EXPECT_NE(manager->videoDataOutput(), video);
}

TEST_F(QZVCameraManagerTest, PauseAndResumePostTheirNotifications) {
    startManager(settings());
    std::vector<std::string> names;
    auto& center = plat::NotificationCenter::defaultCenter();
    // Registered after the start, so nothing posted while starting gets into the list.
    auto token = center.addObserver("", manager.get(), [&](const plat::Notification& n) { names.push_back(n.name); });
    manager->pause();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_FALSE(manager->videoPreviewLayer()->connection()->isEnabled());
    manager->resume();
    EXPECT_TRUE(manager->videoPreviewLayer()->connection()->isEnabled());
    // The handler writes to a local vector through a reference, so it must be gone before the test
    // returns and TearDown stops the manager.
    center.removeObserver(token);
    // There is no settle() in between, so both notifications must have been delivered by the time
    // pause() and resume() returned.
    EXPECT_EQ(names, (std::vector<std::string>{"QZX(CaptureSessionDidPauseRunningNotification)",
                                               "QZX(CaptureSessionDidResumeRunningNotification)"}));
}

TEST_F(QZVCameraManagerTest, FocusedFourTenthsAfterAPassUnlessAnotherStarts) {
    startManager(settings());
    EXPECT_FALSE(manager->isCameraFocused());
    backDevice->setAdjustingFocus(true);
    EXPECT_TRUE(manager->isFocusing());
    backDevice->setAdjustingFocus(false);
    EXPECT_FALSE(manager->isFocusing());
    // One millisecond short of the 0.4 s delay, which counts from the end of the pass. The drain
    // gives work that has come due its chance to run.
    clock.advance(399ms);
    plat::MainQueue::drain();
    EXPECT_FALSE(manager->isCameraFocused());
    clock.advance(1ms);
    plat::MainQueue::drain();
    EXPECT_TRUE(manager->isCameraFocused());

    backDevice->setAdjustingFocus(true);
    // No drain is needed here: the start of a pass clears the focused state at once.
    EXPECT_FALSE(manager->isCameraFocused());
    backDevice->setAdjustingFocus(false);
    clock.advance(200ms);
    backDevice->setAdjustingFocus(true);  // a new pass before the 0.4 s are up
    // Now 500 ms after the first pass ended. Its 400 ms delay would have run out by now, but the
    // pass begun at 200 ms must have cancelled it.
    clock.advance(300ms);
    plat::MainQueue::drain();
    EXPECT_FALSE(manager->isCameraFocused());
    backDevice->setAdjustingFocus(false);
    // The delay starts afresh from the end of the second pass; the time already spent after the
    // first does not count.
    clock.advance(400ms);
    plat::MainQueue::drain();
    EXPECT_TRUE(manager->isCameraFocused());
}

TEST_F(QZVCameraManagerTest, RequestFocusArmsTheTimerAndFocusesOnThePoint) {
    auto s = settings();
    s->setFocusPoint({0.25, 0.5});
    startManager(s);
    manager->requestFocus();
    EXPECT_TRUE(manager->hasPendingAutofocusTimer());
    EXPECT_EQ(backDevice->focusMode(), plat::kFocusModeAutoFocus);
    // Preview (80, 240) in portrait over the 1280x720 aperture with fill.
    const auto poi = backDevice->focusPointOfInterest();
    // Computed with the manager's own conversion, so it shows which point was used but not that
    // the conversion is right. The literal 0.5 below checks that independently.
    const auto expected = manager->convertToPointOfInterestFromViewCoordinates({80, 240}, {320, 480},
                                                                               manager->apertureSize());
    EXPECT_DOUBLE_EQ(poi.first, expected.x);
    EXPECT_DOUBLE_EQ(poi.second, expected.y);
    // With fill, the turned frame is 320 wide and 320 x 1280 / 720 = 568.9 high, so 44.4 are
    // cropped at the top. Then (240 + 44.4) / 568.9 = 0.5, the middle of the camera's long side.
    EXPECT_DOUBLE_EQ(poi.first, 0.5);

    // While a pass runs only the timer is re-armed.
    ASSERT_TRUE(backDevice->lockForConfiguration());
    backDevice->setFocusMode(plat::kFocusModeContinuousAutoFocus);
    backDevice->unlockForConfiguration();
    manager->requestFocus();
    // A second focus request to the device would have switched the mode back to AutoFocus, so the
    // mode set by hand doubles as a marker.
    EXPECT_EQ(backDevice->focusMode(), plat::kFocusModeContinuousAutoFocus);

    auto noTimer = settings();
    noTimer->setAutofocusInterval(0);
    manager->setCameraSettings(noTimer);
    settle();
    manager->requestFocus();
    // An interval of 0 arms no timer, and the one armed by the earlier requests must be gone as
    // well.
    EXPECT_FALSE(manager->hasPendingAutofocusTimer());
}

TEST_F(QZVCameraManagerTest, TorchAndFailedLocks) {
    startManager(settings());
    EXPECT_TRUE(manager->isTorchSupported());
    EXPECT_TRUE(manager->setTorch(plat::kTorchModeOn));
    // Turning the torch on uses a tenth of its full level.
    EXPECT_FLOAT_EQ(backDevice->torchLevel(), 0.1f);
    EXPECT_TRUE(manager->isTorchOn());
    EXPECT_TRUE(manager->setTorch(plat::kTorchModeOff));

    // From here the device refuses to be locked for configuration. The setters have to report
    // false and leave torch and focus mode as they were.
    backDevice->setLockFails(true);
    EXPECT_FALSE(manager->setTorch(plat::kTorchModeOn));
    EXPECT_FALSE(manager->isTorchOn());
    EXPECT_FALSE(manager->setAutofocus(plat::kFocusModeLocked));
    EXPECT_EQ(backDevice->focusMode(), plat::kFocusModeContinuousAutoFocus);
    backDevice->setLockFails(false);

    // Never started, so torch and flash support is decided from the camera alone. It is separate
    // from the fixture's manager, which keeps running on the back camera.
    auto front = QZVCameraManager::create(settings(QZVCameraTypeFront), clock);
    EXPECT_FALSE(front->setTorch(plat::kTorchModeOn));
    EXPECT_FALSE(front->isTorchSupported());
    EXPECT_FALSE(front->setFlash(plat::kFlashModeOn));
}

TEST_F(QZVCameraManagerTest, MissingCameraIsReportedAndSkipped) {
    plat::CaptureDevice::setDevices({backDevice});
    auto failures = std::make_shared<Failures>();
    manager = QZVCameraManager::create(settings(QZVCameraTypeFront), clock);
    // Set before the start, because the missing camera is reported while starting.
    manager->setDelegate(failures);
    manager->start();
    settle();
    EXPECT_FALSE(manager->videoInput());
    EXPECT_TRUE(manager->session()->inputs().empty());
    // The start goes on without an input: both outputs are still added, and the error is reported
    // exactly once.
    EXPECT_EQ(manager->session()->outputs().size(), 2u);
    ASSERT_EQ(failures->errors.size(), 1u);
}

TEST_F(QZVCameraManagerTest, ExposureFromUserDefaultsIsClampedAndNonPositiveIgnored) {
    auto defaults = plat::UserDefaults::standardUserDefaults();
    // Written before the start, which applies them without a further call.
    defaults->setInteger("ISO", 100000);
    defaults->setInteger("Exposure", 100000);
    startManager(settings());
    EXPECT_EQ(backDevice->exposureMode(), plat::kExposureModeCustom);
    EXPECT_FLOAT_EQ(backDevice->iso(), 1600);
    // The setting is the divisor of a second: 1/100000 s is shorter than the device allows and is
    // raised to 1/8000 s. Likewise 100 below gives 0.01 s.
    EXPECT_DOUBLE_EQ(backDevice->exposureDurationSeconds(), 1.0 / 8000);

    defaults->setInteger("ISO", 200);
    defaults->setInteger("Exposure", 100);
    EXPECT_TRUE(manager->overrideExposureMode());
    EXPECT_FLOAT_EQ(backDevice->iso(), 200);
    EXPECT_DOUBLE_EQ(backDevice->exposureDurationSeconds(), 0.01);

    // Each value is made invalid while the other stays valid, so either one alone must be enough
    // to refuse the override.
    defaults->setInteger("ISO", -5);
    EXPECT_FALSE(manager->overrideExposureMode());
    defaults->setInteger("ISO", 200);
    defaults->setInteger("Exposure", 0);
    EXPECT_FALSE(manager->overrideExposureMode());
    // A refused override leaves the exposure applied before it in place.
    EXPECT_FLOAT_EQ(backDevice->iso(), 200);
}

TEST_F(QZVCameraManagerTest, HighResolutionStillOrAnInjectedError) {
    startManager(settings());
    // A still needs a picture from the source. If the source does not end within the wait, one
    // delivered frame is enough.
    ASSERT_TRUE(manager->session()->waitForSourceEnd(20s) || manager->session()->sourceFrameCount() > 0);
    std::shared_ptr<QZVImage> image;
    int calls = 0;
    manager->takeHighResolutionImage([&](std::shared_ptr<QZVImage> taken) {
        image = std::move(taken);
        ++calls;
    });
    // The completion writes to locals of this test, so it has to be awaited before they are read.
    manager->photoStillImageOutput()->waitUntilReported();
    ASSERT_EQ(calls, 1);
    // Shares ownership of the image, so the buffer remains usable for the late photo after `image`
    // has been overwritten.
    auto pixels = std::dynamic_pointer_cast<QZVPixelBufferImage>(image);
    ASSERT_TRUE(pixels);
    // Unlike video frames, the still is not scaled to the 1280 x 720 preset.
    EXPECT_EQ(pixels->buffer()->width(), 320);  // the source's own size
    EXPECT_EQ(pixels->buffer()->height(), 240);

    manager->photoStillImageOutput()->injectError({"Test", 7, "injected"});
    manager->takeHighResolutionImage([&](std::shared_ptr<QZVImage> taken) {
        image = std::move(taken);
        ++calls;
    });
    manager->photoStillImageOutput()->waitUntilReported();
    EXPECT_EQ(calls, 2);  // the failed capture completes with nothing
    // Until the second completion ran, this still held the first photo, so its being empty shows
    // that the completion was handed null.
    EXPECT_FALSE(image);
    // The completion was used up: a late photo reaches nobody.
    auto late = std::make_shared<plat::CapturePhoto>(pixels->buffer(), plat::SampleTime());
    manager->captureOutputDidFinishProcessingPhoto(*manager->photoStillImageOutput(), late, nullptr);
    EXPECT_EQ(calls, 2);
}

TEST_F(QZVCameraManagerTest, GeometryDefaultsAndRegions) {
    manager = QZVCameraManager::create(settings(QZVCameraTypeBack, QZVCameraPresetPhoto), clock);
    // Pairs of preview orientation and expected image orientation. The last two lie outside 1 to 4
    // and give 0.
    const std::pair<int, int> orientations[] = {{1, 3}, {2, 2}, {3, 0}, {4, 1}, {0, 0}, {9, 0}};
    for (auto [preview, image] : orientations) {
        manager->setVideoPreviewOrientation(preview);
        EXPECT_EQ(manager->imageOrientation(), image) << preview;
    }

    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::NotDetermined);
    // Without authorization the default is 1280 x 720, even though the settings ask for the photo
    // preset.
    EXPECT_EQ(manager->apertureSizeDefault(), cv::Size2d(1280, 720));
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);

    // An iPhone 6 with the photo preset: 1000 x 750; the full span of 750
    // rounds up to 752 and is capped at the frame.
    plat::DeviceProfile profile = plat::Device::hostProfile();
    profile.machine = "iPhone7,2";
    profile.systemVersion = "12.0";
    plat::Device::setProfile(profile);
    EXPECT_EQ(manager->apertureSizeDefault(), cv::Size2d(1000, 750));
    auto layer = manager->createPreviewLayer();
    // The layer has no bounds yet, so there is no view to map from and the result is an empty
    // rectangle, not the whole frame.
    EXPECT_EQ(manager->convertScanningRegionToRoi({0.1, 0.1, 0.5, 0.5}), cv::Rect2d(0, 0, 0, 0));
    layer->setBounds({0, 0, 750, 1000});
    manager->setVideoPreviewOrientation(1);
    manager->updateApertureSize();
    EXPECT_EQ(manager->apertureSize(), cv::Size2d(1000, 750));

    // Landscape over a 16:9 frame with fill: the region maps to itself.
    manager->setCameraSettings(settings(QZVCameraTypeBack, QZVCameraPreset1080p));
    manager->setVideoPreviewOrientation(3);
    layer->setBounds({0, 0, 640, 360});
    EXPECT_EQ(manager->sessionPreset(), "AVCaptureSessionPresetPhoto");  // stored at the next start
    // View and frame are both 16:9, so fill crops nothing: the left edge is at 0.25 x 640 = 160,
    // and 160 / 640 is 0.25 again.
    const cv::Rect2d roi = manager->convertScanningRegionToRoi({0.25, 0.25, 0.5, 0.5});
    EXPECT_NEAR(roi.x, 0.25, 1e-9);
    EXPECT_NEAR(roi.y, 0.25, 1e-9);
    EXPECT_NEAR(roi.width, 0.5, 1e-9);
    EXPECT_NEAR(roi.height, 0.5, 1e-9);

    // Fit in a view wider than the frame: both corners fall in the bars and
    // map to the centre, so the region falls back to the whole aperture.
    auto fit = settings();
    fit->setVideoGravity("AVLayerVideoGravityResizeAspect");
    manager->setCameraSettings(fit);
    layer->setBounds({0, 0, 900, 300});
    EXPECT_EQ(manager->convertScanningRegionToRoi({0.25, 0.25, 0.5, 0.5}), cv::Rect2d(0, 0, 1, 1));
    // This manager was never started, so it can be dropped without a stop, and TearDown then skips
    // its own.
    manager.reset();
}

}  // namespace
