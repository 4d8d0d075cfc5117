/*
 * Runs capture sessions over synthetic sources and checks what comes out: video buffers, stills,
 * notifications, preset sizes and device state. A rig wires a device to a session with a video
 * output and a photo output; frames then pass from the source through the session to a recorder on
 * a serial queue. Tests change the outputs or the recorder before they start the run, wait for the
 * source to end and the output to go idle, and only then read what was recorded. Authorisation is
 * process-wide and scripted, and inputs can be created only while it is granted.
 */
#include "platform/capture/CaptureSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/capture/CapturePhotoOutput.h"
#include "platform/capture/CaptureVideoDataOutput.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/platform/CaptureTestSources.h"

namespace {

using namespace std::chrono_literals;

/// Records the buffers it receives; can hold the first delivery until released.
class Recorder : public plat::CaptureVideoDataOutputSampleBufferDelegate {
public:
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput&, const plat::SampleBufferRef& buffer,
                                            plat::CaptureConnection&) override {
        // The lock guards both vectors against the test thread. The wait below gives it up while
        // blocked, which is what lets release() get in.
        std::unique_lock<std::mutex> lock(mutex);
        // Stored before the wait, so a held delivery is already recorded while it blocks.
        buffers.push_back(buffer);
        labels.push_back(plat::Queue::currentLabel());
        // Returns at once when holding is false. Otherwise it blocks the delegate's queue, and
        // with it later deliveries, until release().
        changed.wait(lock, [this] { return !holding; });
    }
    // Holding stays false afterwards, so only deliveries before this call can block; calling it
    // when nothing is held does no harm.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    // A test sets this without the lock, so it must do so before the session starts.
    bool holding = false;
    std::vector<plat::SampleBufferRef> buffers;
    std::vector<std::string> labels;
};

// Keeps the outcome of the latest photo. The photo is overwritten by each call, with null on
// failure, whereas an error stays until another replaces it. There is no lock: tests read the
// members after waitUntilReported().
class PhotoRecorder : public plat::CapturePhotoCaptureDelegate {
public:
    void captureOutputDidFinishProcessingPhoto(plat::CapturePhotoOutput&, const std::shared_ptr<plat::CapturePhoto>& p,
                                               const plat::Error* e) override {
        photo = p;
        if (e) error = *e;
        ++calls;
    }
    std::shared_ptr<plat::CapturePhoto> photo;
    std::optional<plat::Error> error;
    int calls = 0;
};

// Only the source is set; the rest of the profile keeps its defaults, so the device does not state
// a frame size.
plat::CaptureDeviceRef deviceOver(plat::FrameSourceFactory source) {
    plat::CaptureDeviceProfile profile;
    profile.source = std::move(source);
    return plat::CaptureDevice::create(profile);
}

struct Rig {
    std::shared_ptr<plat::CaptureSession> session = plat::CaptureSession::create();
    std::shared_ptr<plat::CaptureVideoDataOutput> output = plat::CaptureVideoDataOutput::create();
    std::shared_ptr<plat::CapturePhotoOutput> photo = plat::CapturePhotoOutput::create();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    plat::SerialQueue queue{"com.kelvatri.test.frames"};

    explicit Rig(const plat::CaptureDeviceRef& device, const char* preset = plat::kCaptureSessionPreset640x480) {
        // Has to come before the input is created, because create() returns null while access is
        // denied.
        plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
        session->addInput(plat::CaptureDeviceInput::create(device));
        session->addOutput(output);
        session->addOutput(photo);
        // Set after the input is added, since the session checks a preset against its device and
        // refuses one the device cannot deliver.
        EXPECT_TRUE(session->setSessionPreset(preset));
        session->setPacesFiles(false);
        output->setSampleBufferDelegate(recorder, &queue);
    }
    // The order matters. The recorder is released only after the source has ended, so a held
    // delivery is blocked while the remaining frames arrive. Waiting for idle then ensures that
    // deliveries are over before the test reads the recorder. A failed assertion leaves this
    // method only, not the calling test.
    void runToEnd() {
        session->startRunning();
        ASSERT_TRUE(session->waitForSourceEnd(20s));
        recorder->release();
        ASSERT_TRUE(output->waitUntilIdle(20s));
    }
};

// Samples the middle row at a quarter of the width, well away from the edge between the halves.
// Channel 0 is blue in BGRA, and for an unturned test frame it gives the frame's number.
int blueOfLeftHalf(const plat::SampleBufferRef& buffer) {
    cv::Mat pixels = buffer->imageBuffer()->planeMat(0);
    return pixels.at<cv::Vec4b>(pixels.rows / 2, pixels.cols / 4)[0];
}

// A pattern with another conversion, with two or with none gives an empty name instead of a
// formatted one. Flags and widths work as in printf: "100%%/%3d.png" with 7 yields a single
// percent sign and pads the 7 with two blanks.
TEST(FrameSourceTest, SequenceFileNamesTakeOneIntegerConversion) {
    using plat::ImageSequenceSource;
    EXPECT_EQ(ImageSequenceSource::fileName("f%04d.png", 7), "f0007.png");
    EXPECT_EQ(ImageSequenceSource::fileName("f%d.png", 1234), "f1234.png");
    EXPECT_EQ(ImageSequenceSource::fileName("100%%/%3d.png", 7), "100%/  7.png");
    EXPECT_EQ(ImageSequenceSource::fileName("f%s.png", 1), "");
    EXPECT_EQ(ImageSequenceSource::fileName("f%d_%d.png", 1), "");
    EXPECT_EQ(ImageSequenceSource::fileName("plain.png", 1), "");
}

TEST(CaptureSessionTest, PngSequenceArrivesAsPresetSizedBgraBuffersOnTheDelegateQueue) {
    const std::string folder = capture_test::makeTempFolder();
    const std::string pattern = capture_test::writePngSequence(folder, 5);
    Rig rig(deviceOver([pattern] { return std::make_unique<plat::ImageSequenceSource>(pattern); }));
    // With discarding off, each of the five frames must be delivered, however slowly the delegate
    // takes them. Otherwise the exact count below would depend on timing.
    rig.output->setAlwaysDiscardsLateVideoFrames(false);
    rig.runToEnd();

    ASSERT_EQ(rig.recorder->buffers.size(), 5u);
    EXPECT_EQ(rig.session->sourceFrameCount(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const auto& buffer = rig.recorder->buffers[i];
        EXPECT_EQ(buffer->imageBuffer()->pixelFormat(), plat::PixelFormat::BGRA32);
        EXPECT_EQ(buffer->imageBuffer()->width(), 640);
        EXPECT_EQ(buffer->imageBuffer()->height(), 480);
        // Frame 3, for example, was drawn with blue 20 * 3 + 10 = 70. The tolerance of 1 leaves
        // room for rounding on the way from 320x240 to 640x480.
        EXPECT_NEAR(blueOfLeftHalf(buffer), 20 * int(i) + 10, 1);  // frame order kept
        EXPECT_EQ(rig.recorder->labels[i], "com.kelvatri.test.frames");
        if (i > 0) {
            EXPECT_GT(buffer->presentationTimeStamp().seconds(),
                      rig.recorder->buffers[i - 1]->presentationTimeStamp().seconds());
        }
    }
}

TEST(CaptureSessionTest, ConnectionTurnsAndMirrorsFrames) {
    Rig rig(deviceOver([] {
        return std::make_unique<plat::MatSequenceSource>(std::vector<cv::Mat>{capture_test::numberedFrame(0)});
    }));
    auto connection = rig.output->connectionWithMediaType(plat::kMediaTypeVideo);
    ASSERT_TRUE(connection);
    // The source has a single frame, so the connection must be set up before the run; there is no
    // later frame to show a change.
    connection->setVideoOrientation(plat::kCaptureVideoOrientationPortrait);
    connection->setVideoMirrored(true);
    rig.output->setAlwaysDiscardsLateVideoFrames(false);
    rig.runToEnd();

    ASSERT_EQ(rig.recorder->buffers.size(), 1u);
    cv::Mat pixels = rig.recorder->buffers[0]->imageBuffer()->planeMat(0);
    // The quarter turn swaps the sides of the 640x480 preset, giving 480 columns and 640 rows.
    ASSERT_EQ(pixels.cols, 480);
    ASSERT_EQ(pixels.rows, 640);
    // Turned clockwise, the landscape's left half (blue 10) becomes the top
    // half; the mirroring keeps it there.
    EXPECT_EQ(pixels.at<cv::Vec4b>(100, 240)[0], 10);
    // Row 540 lies below the middle at 320, in what was the white right half.
    EXPECT_EQ(pixels.at<cv::Vec4b>(540, 240)[0], 255);
}

TEST(CaptureSessionTest, BlockedDelegateMakesLateFramesDrop) {
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 12; ++i) frames.push_back(capture_test::numberedFrame(i, {64, 48}));
    Rig rig(deviceOver([frames] { return std::make_unique<plat::MatSequenceSource>(frames); }),
            plat::kCaptureSessionPreset352x288);
    rig.recorder->holding = true;  // the first delivery blocks until the source has ended
    rig.runToEnd();

    // Frame 0 is inside the blocked delegate while the other 11 arrive. Late frames are discarded
    // by default, not queued, so after the release nothing more is delivered: 1 + 11 = 12, the
    // source's count.
    EXPECT_EQ(rig.output->deliveredFrameCount(), 1u);
    EXPECT_EQ(rig.output->droppedFrameCount(), 11u);
    EXPECT_EQ(rig.output->deliveredFrameCount() + rig.output->droppedFrameCount(), rig.session->sourceFrameCount());
}

TEST(CaptureSessionTest, VideoFileFramesAreCountedAsDeliveredOrDropped) {
    const std::string folder = capture_test::makeTempFolder();
    const std::string path = capture_test::writeVideo(folder, 8);
    if (path.empty()) GTEST_SKIP() << "OpenCV cannot write Motion-JPEG here";
    Rig rig(deviceOver([path] { return std::make_unique<plat::VideoCaptureSource>(path); }),
            plat::kCaptureSessionPreset352x288);
    rig.runToEnd();

    EXPECT_EQ(rig.session->sourceFrameCount(), 8u);
    // Discarding stays on and nobody holds the delegate, so how the 8 frames split depends on
    // timing. Only the sum is certain.
    EXPECT_EQ(rig.output->deliveredFrameCount() + rig.output->droppedFrameCount(), 8u);
    ASSERT_FALSE(rig.recorder->buffers.empty());
    // The 160x120 clip is 4:3 and the preset 11:9, yet buffers have exactly the preset's size: a
    // fixed preset does not keep the source's shape.
    EXPECT_EQ(rig.recorder->buffers[0]->imageBuffer()->width(), 352);
    EXPECT_EQ(rig.recorder->buffers[0]->imageBuffer()->height(), 288);
}

TEST(CaptureSessionTest, StillIsFullSizeOrPresetSizedOrAnInjectedError) {
    Rig rig(deviceOver([] {
        return std::make_unique<plat::MatSequenceSource>(
            std::vector<cv::Mat>{capture_test::numberedFrame(3, {800, 600})});
    }));
    // The source has delivered its one frame and ended before a photo is requested, so stills must
    // still be possible then.
    rig.runToEnd();
    auto photos = std::make_shared<PhotoRecorder>();

    rig.photo->setHighResolutionCaptureEnabled(true);
    // The second setting chooses the size for this one photo: true gives the source's own 800x600,
    // while false, further down, gives the preset's width of 640.
    rig.photo->capturePhotoWithSettings({uint32_t(plat::PixelFormat::BGRA32), true}, photos);
    rig.photo->waitUntilReported();
    ASSERT_TRUE(photos->photo);
    EXPECT_EQ(photos->photo->pixelBuffer()->width(), 800);
    EXPECT_EQ(photos->photo->pixelBuffer()->height(), 600);

    rig.photo->capturePhotoWithSettings({uint32_t(plat::PixelFormat::BGRA32), false}, photos);
    rig.photo->waitUntilReported();
    ASSERT_TRUE(photos->photo);
    EXPECT_EQ(photos->photo->pixelBuffer()->width(), 640);

    // The next capture reports this error in place of a photo. The delegate is called all the
    // same, which brings the count to 3 for three requests.
    rig.photo->injectError({"Test", 42, "injected"});
    rig.photo->capturePhotoWithSettings({uint32_t(plat::PixelFormat::BGRA32), true}, photos);
    rig.photo->waitUntilReported();
    EXPECT_FALSE(photos->photo);
    ASSERT_TRUE(photos->error);
    EXPECT_EQ(photos->error->code, 42);
    EXPECT_EQ(photos->calls, 3);
}

TEST(CaptureSessionTest, PostsStartStopRuntimeErrorAndInterruption) {
    auto& center = plat::NotificationCenter::defaultCenter();
    std::mutex mutex;
    std::vector<std::string> names;
    std::optional<plat::Error> error;
    int reason = 0;
    auto token = center.addObserver("", nullptr, [&](const plat::Notification& n) {
        // rfind with position 0 is a starts-with test. It drops notifications of other kinds that
        // the shared center may deliver to this observer.
        if (n.name.rfind("AVCaptureSession", 0) != 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(n.name);
        // any_cast throws if the stored type is not exactly the one named, so these casts also
        // check the types the session puts in userInfo.
        if (auto it = n.userInfo.find(plat::kCaptureSessionErrorKey); it != n.userInfo.end())
            error = std::any_cast<plat::Error>(it->second);
        if (auto it = n.userInfo.find(plat::kCaptureSessionInterruptionReasonKey); it != n.userInfo.end())
            reason = std::any_cast<int>(it->second);
    });
    {
        // Making the source succeeds; the missing file shows up only when the session reads it,
        // and then as a notification, not as a failed start. The rig is destroyed before the
        // observer is removed, so a stray notification from its teardown would spoil the exact
        // list below.
        Rig rig(deviceOver([] { return std::make_unique<plat::ImageSequenceSource>("/nonexistent/f%03d.png"); }));
        rig.session->startRunning();
        ASSERT_TRUE(rig.session->waitForSourceEnd(20s));
        rig.session->interrupt(plat::kCaptureSessionInterruptionReasonVideoDeviceInUseByAnotherClient);
        EXPECT_TRUE(rig.session->isInterrupted());
        rig.session->stopRunning();
        EXPECT_FALSE(rig.session->isRunning());
    }
    center.removeObserver(token);
    std::lock_guard<std::mutex> lock(mutex);
    const std::vector<std::string> expected{plat::kCaptureSessionDidStartRunningNotification,
                                            plat::kCaptureSessionRuntimeErrorNotification,
                                            plat::kCaptureSessionWasInterruptedNotification,
                                            plat::kCaptureSessionDidStopRunningNotification};
    // Compares order as well as content: the start is announced before the read error, and the
    // stop is still announced after an error and an interruption.
    EXPECT_EQ(names, expected);
    ASSERT_TRUE(error);
    // Numbering starts at 0, so "f%03d.png" makes f000.png the first file tried.
    EXPECT_NE(error->message.find("/nonexistent/f000.png"), std::string::npos);
    EXPECT_EQ(reason, 3);
}

TEST(CaptureSessionTest, PresetsFollowTheDeviceAndOneInputAtATime) {
    plat::CaptureDeviceProfile profile;
    auto plain = plat::CaptureDevice::create(profile);
    profile.supports4K = true;
    auto uhd = plat::CaptureDevice::create(profile);
    // An empty size is the answer for a preset that cannot be had, be it 4K on a device without it
    // or, below, a name that no preset has.
    EXPECT_EQ(plat::CaptureSession::presetSize(plat::kCaptureSessionPreset3840x2160, plain.get()), plat::PixelSize{});
    EXPECT_EQ(plat::CaptureSession::presetSize(plat::kCaptureSessionPreset3840x2160, uhd.get()),
              (plat::PixelSize{3840, 2160}));
    EXPECT_EQ(plat::CaptureSession::presetSize("AVCaptureSessionPresetNothing", uhd.get()), plat::PixelSize{});

    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
    auto session = plat::CaptureSession::create();
    auto input = plat::CaptureDeviceInput::create(plain);
    session->addInput(input);
    // Refused because the session already has an input, although this device could be opened.
    EXPECT_FALSE(session->canAddInput(plat::CaptureDeviceInput::create(uhd)));
    EXPECT_FALSE(session->setSessionPreset(plat::kCaptureSessionPreset3840x2160));
    // A refused preset leaves the current one in place, here the High preset a new session starts
    // with.
    EXPECT_EQ(session->sessionPreset(), plat::kCaptureSessionPresetHigh);

    // Affects the whole process, hence the return to Authorized at the end; otherwise later inputs
    // could not be created.
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Denied);
    plat::Error error;
    EXPECT_FALSE(plat::CaptureDeviceInput::create(uhd, &error));
    EXPECT_EQ(error.code, -11852);
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
}

TEST(CaptureSessionTest, HighPresetKeepsTheSourcesShapeInsideItsBound) {
    using plat::PixelSize;
    const struct {
        PixelSize source, expected;
    } cases[] = {
        {{4000, 3000}, {1440, 1080}},  // 4:3, height-bound
        {{640, 480}, {640, 480}},      // inside the bound: never enlarged
        {{1920, 1080}, {1920, 1080}},
        {{3840, 1080}, {1920, 540}},   // width-bound
        {{1080, 1920}, {608, 1080}},   // 607.5 rounds up
        {{}, {1920, 1080}},            // unknown: the bound itself
    };
    // The expected sizes follow from the smallest of 1920 / width, 1080 / height and 1. For
    // 4000x3000 that is min(0.48, 0.36, 1) = 0.36, which gives 1440x1080.
    for (const auto& c : cases) {
        plat::CaptureDeviceProfile profile;
        profile.sourceFrameSize = c.source;
        auto device = plat::CaptureDevice::create(profile);
        const PixelSize got = plat::CaptureSession::presetSize(plat::kCaptureSessionPresetHigh, device.get());
        EXPECT_EQ(got, c.expected) << c.source.width << "x" << c.source.height << " gave " << got.width << "x"
                                   << got.height;
    }
    // The session learns the shape from the frames when the profile does not say.
    const std::string folder = capture_test::makeTempFolder();
    const std::string pattern = capture_test::writePngSequence(folder, 3, {400, 300});
    auto device = deviceOver([pattern] { return std::make_unique<plat::ImageSequenceSource>(pattern); });
    Rig rig(device, plat::kCaptureSessionPresetHigh);
    rig.output->setAlwaysDiscardsLateVideoFrames(false);
    rig.runToEnd();
    ASSERT_EQ(rig.recorder->buffers.size(), 3u);
    for (const auto& buffer : rig.recorder->buffers) {
        EXPECT_EQ(buffer->imageBuffer()->width(), 400);
        EXPECT_EQ(buffer->imageBuffer()->height(), 300);
    }
    // The size found in the frames is passed back to the device, which did not know it when the
    // rig was built.
    EXPECT_EQ(device->sourceFrameSize(), (PixelSize{400, 300}));
}

TEST(CaptureDeviceTest, AuthorisationRequestAnswersTheScript) {
    for (bool grant : {true, false}) {
        plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::NotDetermined, grant);
        std::promise<bool> answer;
        plat::CaptureDevice::requestAccessForMediaType(plat::kMediaTypeVideo, [&](bool granted) { answer.set_value(granted); });
        // Blocks until the callback has answered, so it may come from another thread, and the
        // status is read only after the request is decided.
        EXPECT_EQ(answer.get_future().get(), grant);
        EXPECT_EQ(plat::CaptureDevice::authorizationStatusForMediaType(plat::kMediaTypeVideo),
                  grant ? plat::AuthorizationStatus::Authorized : plat::AuthorizationStatus::Denied);
    }
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
}

TEST(CaptureDeviceTest, AutofocusPassEndsOnTheClockAndLocksCanFail) {
    plat::ManualClock clock;
    plat::CaptureDeviceProfile profile;
    profile.focusPassSeconds = 0.3;
    auto device = plat::CaptureDevice::create(profile);
    // Installed before focusing starts, so that the 0.3 s pass is measured on the manual clock.
    device->setClock(clock);
    std::vector<bool> heard;
    device->addAdjustingFocusObserver([&](bool adjusting) { heard.push_back(adjusting); });

    ASSERT_TRUE(device->lockForConfiguration());
    device->setFocusMode(plat::kFocusModeAutoFocus);
    device->unlockForConfiguration();
    // Observers hear true as soon as the pass begins, without a clock advance. The false follows
    // at 300 ms and not at 299.
    EXPECT_EQ(heard, std::vector<bool>{true});
    clock.advance(299ms);
    EXPECT_EQ(heard, std::vector<bool>{true});
    clock.advance(1ms);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    // Makes the next lock attempt fail as on a busy device; the caller must then get a message
    // along with the false.
    device->setLockFails(true);
    plat::Error error;
    EXPECT_FALSE(device->lockForConfiguration(&error));
    EXPECT_FALSE(error.message.empty());
}

}  // namespace
