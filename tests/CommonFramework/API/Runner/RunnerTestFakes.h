/*
 * Gives the runner tests a recognizer they can script and delegates that write down what they are
 * told. A probe is put into a collection, the coordinator runs it on the processing queue, and the
 * probe stores its inputs and calls while its script imitates detections or blocks. The delegates
 * turn the resulting callbacks into short event strings, so a test can compare an entire sequence
 * at once. The queues are shared by all coordinators, and a test normally hands over its inputs,
 * calls flushQueues() and only then reads the records, most of which are read without a lock.
 */
#pragma once
// A scripted public recognizer and recording delegates for the tests of the
// coordinator, the native delegate and the runner.

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Images/IosCameraFrame.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"
#include "CommonFramework/API/Runner/QZVRecognitionDelegate.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "parsing/RecognitionContext.h"
#include "platform/dispatch/Queue.h"

namespace runnertest {

/// A native recognizer that records what it is given and runs a script.
/// Its records are written on the processing queue; read them after
/// QZVCoordinator::terminateProcessingQueues().
template <qzx::Recognizer_v2::Descriptor D>
class ProbeNative : public qzx::Recognizer_v2 {
public:
    struct Settings {
        qzx::RecognizerResultState produce = qzx::RecognizerResultState::Valid;
    };
    struct Result : qzx::EntityResult {};

    // The base class works through pointers to its settings and result, and both point into this
    // object. They remain right only while the probe stays at its address.
    ProbeNative() : Recognizer_v2(D) {
        // The qualification is needed because the member of the same name declared here hides the
        // pointer of the base class.
        Recognizer_v2::settings_ = &settings_;
        lastResult_ = &result_;
    }

    // Clears the result but keeps the counters and records, so a test sees the totals over several
    // initialisations.
    void initialize() override {
        result_ = Result{};
        inUse_ = true;
        ++initializations;
    }
    void terminate() override {
        inUse_ = false;
        ++terminations;
    }
    // Keeps the hard flag of each call in order, so a test can check both how many resets arrived
    // and of which kind.
    void reset(bool hard) override {
        result_ = Result{};
        resets.push_back(hard);
    }
    void reconfigure() override {}
    void takeOver(qzx::Entity&) override {}
    bool isInUse() const override { return inUse_; }
    std::uint32_t recognizerId() const override { return 950; }

    // Records the input first, then runs the script, and sets the result state last. The script
    // therefore sees its own run already counted, and a state it writes into the result is
    // overwritten by the configured one.
    void recognize(qzx::RecognitionContext& context) override {
        // Drawn on the first run alone and before the script, so the value shows how the generator
        // was seeded when recognition began.
        if (runs++ == 0) firstRand = std::rand();
        // The cast yields null for a missing frame or a frame of another type, so a run on a
        // string adds nothing to the frames. Storing the source image shares its ownership, which
        // matters to tests that look at use counts.
        if (auto* frame = dynamic_cast<IosCameraFrame*>(context.cameraFrame_)) frames.push_back(frame->sourceImage());
        if (const std::string* text = context.stringAt(qzx::kCacheSlotInputString)) strings.push_back(*text);
        if (script) script(context);
        result_.state_ = settings_.produce;
    }

    Settings settings_;
    Result result_;
    // An empty function is skipped. It is called on the processing queue, so set it before handing
    // over an input, and keep whatever it refers to alive until the queues are flushed.
    std::function<void(qzx::RecognitionContext&)> script;
    bool inUse_ = false;
    int initializations = 0;
    int terminations = 0;
    int runs = 0;
    // rand() does not return negative values, so -1 means that the probe has not run.
    int firstRand = -1;
    std::vector<bool> resets;
    std::vector<std::shared_ptr<QZVImage>> frames;
    std::vector<std::string> strings;
};

// The public side of a probe: it wraps the native one so that it can go into a collection, and
// gives the test access to the records through native().
template <qzx::Recognizer_v2::Descriptor D>
class ProbeRecognizer
    : public QZVNativeRecognizerWrapper<ProbeNative<D>, QZVTypedRecognizerResult<typename ProbeNative<D>::Result>> {
public:
    static std::shared_ptr<ProbeRecognizer> create(
        qzx::RecognizerResultState produce = qzx::RecognizerResultState::Valid) {
        std::shared_ptr<ProbeRecognizer> recognizer(new ProbeRecognizer);
        recognizer->native().settings_.produce = produce;
        return recognizer;
    }
    // A copy takes over the state to produce and nothing else; the script, counters and recorded
    // inputs start afresh. The base depends on the template parameter, so its members have to be
    // reached through this.
    std::shared_ptr<QZVRecognizer> copy() const override { return create(this->recognizer().settings_.produce); }
    ProbeNative<D>& native() { return this->recognizer(); }
};

// The descriptor is a template argument, so each combination of abilities forms a recognizer type
// of its own. It decides which inputs a probe is offered: a frame probe is not run for a string.
inline constexpr qzx::Recognizer_v2::Descriptor kFrames{.canProcessFrame = true};
inline constexpr qzx::Recognizer_v2::Descriptor kStrings{.canProcessString = true};
inline constexpr qzx::Recognizer_v2::Descriptor kFramesWithQuality{.requiresFrameQualityEstimation = true,
                                                                   .canProcessFrame = true};
using FrameProbe = ProbeRecognizer<kFrames>;
using StringProbe = ProbeRecognizer<kStrings>;
using QualityProbe = ProbeRecognizer<kFramesWithQuality>;

inline std::shared_ptr<QZVRecognizerCollection> collectionOf(QZVRecognizerList recognizers) {
    return std::make_shared<QZVRecognizerCollection>(std::move(recognizers));
}

/// A matrix image of a plain colour with a mark, so that frames differ.
inline std::shared_ptr<QZVCvMatImage> plainImage(int mark = 0, cv::Size size = {64, 48}) {
    // The mark shifts the white square within 40 positions: mark 1 puts it at x = 5, while 1000 %
    // 40 = 0 puts it back at x = 4. The largest shift ends at 4 + 39 + 8 = 51, inside the default
    // width of 64. Marks that differ by 40 draw the same picture.
    cv::Mat mat(size, CV_8UC3, cv::Scalar(40, 80, 120));
    cv::rectangle(mat, cv::Rect(4 + mark % 40, 4, 8, 8), cv::Scalar(250, 250, 250), cv::FILLED);
    return QZVImage::allocImageWithCvMat(mat, plat::ImageOrientation::Up);
}

/// Runs `body` on a thread of its own (not the main thread) and waits for it.
inline void offMain(const std::function<void()>& body) { std::thread(body).join(); }

/// Waits for everything queued so far, including the shutdown of coordinators
/// released by that work.
inline void flushQueues() { QZVCoordinator::terminateProcessingQueues(); }

/// The short name of the queue the caller runs on.
inline std::string queueName() {
    const std::string label = plat::Queue::currentLabel();
    if (label == QZVCoordinator::kFrameAnalysisQueueLabel) return "analysis";
    if (label == QZVCoordinator::kFrameProcessingQueueLabel) return "processing";
    if (label == QZVCoordinator::kAlternateQueueLabel) return "alternate";
    // An empty label means that the thread belongs to no queue. Any other label is returned in
    // full, so a callback on an unexpected queue stands out in the log.
    return label.empty() ? "caller" : label;
}

/// Thread-safe list of events.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so the caller can compare it while other threads go on
    // adding events.
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

/// Names images in the event log: the n-th image registered is "#n".
class ImageNames {
public:
    // Keeps the bare address, so registering an image does not prolong its life or change its use
    // count. The image must outlive the lookups, as a new one could otherwise take over the
    // address.
    std::string add(const std::shared_ptr<QZVImage>& image) {
        std::lock_guard<std::mutex> lock(mutex_);
        images_.push_back(image.get());
        return "#" + std::to_string(images_.size());
    }
    // An unregistered image becomes "?" and does not stop the test. If an image was added twice,
    // its first number is returned.
    std::string nameOf(const QZVImage* image) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < images_.size(); ++i)
            if (images_[i] == image) return "#" + std::to_string(i + 1);
        return "?";
    }

private:
    mutable std::mutex mutex_;
    std::vector<const QZVImage*> images_;
};

/// Every delegate of a runner, recording "what@queue" in one log.
class RecordingRunnerDelegate : public QZVScanningRecognizerRunnerDelegate,
                                public QZVImageProcessingRecognizerRunnerDelegate,
                                public QZVStringProcessingRecognizerRunnerDelegate,
                                public QZVDetectionRecognizerRunnerDelegate,
                                public QZVDebugRecognizerRunnerDelegate,
                                public QZVOcrRecognizerRunnerDelegate,
                                public QZVGlareRecognizerRunnerDelegate {
public:
    // Without arguments the delegate claims none of the optional detection and debug methods, so
    // tests that need those reports must pass the flags.
    explicit RecordingRunnerDelegate(unsigned detectionMethods = 0, unsigned debugMethods = 0)
        : detectionMethods_(detectionMethods), debugMethods_(debugMethods) {}

    // Scan, image and string events carry the name of the queue they arrive on; detection, debug,
    // text and glare events are logged without it.
    void recognizerRunnerDidFinishScanningWithState(QZVRecognizerRunner&, QZVRecognizerResultState state) override {
        log.add("scanned " + std::to_string(int(state)) + "@" + queueName());
    }
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner&,
                                                  const std::shared_ptr<QZVImage>& image) override {
        log.add("image " + names.nameOf(image.get()) + "@" + queueName());
    }
    void recognizerRunnerDidFinishProcessingString(QZVRecognizerRunner&, const std::string& string) override {
        log.add("string " + string + "@" + queueName());
    }
    // This one override answers for every base class that declares the method, so the detection
    // and debug flags are merged into one mask.
    unsigned respondsTo() const override { return detectionMethods_ | debugMethods_; }
    void recognizerRunnerDidFinishDetectionWithDisplayableQuad(
        QZVRecognizerRunner&, const std::shared_ptr<QZVDisplayableQuadDetection>& quad) override {
        // Held while the event is added, which takes the log's own lock second. The log calls
        // nothing back, so this order cannot deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        quads.push_back(quad);
        log.add("quad " + std::to_string(quad->detectionStatus()));
    }
    void recognizerRunnerDidFinishDetectionWithDisplayablePoints(
        QZVRecognizerRunner&, const std::shared_ptr<QZVDisplayablePointsDetection>& points) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pointSets.push_back(points);
        log.add("points " + std::to_string(points->detectionStatus()));
    }
    void recognizerRunnerDidFailDetection(QZVRecognizerRunner&) override { log.add("failed detection"); }
    void recognizerRunnerDidOutputDebugImage(QZVRecognizerRunner&, const std::shared_ptr<QZVImage>&) override {
        log.add("debug image");
    }
    void recognizerRunnerDidOutputDebugText(QZVRecognizerRunner&, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts.push_back(text);
        log.add("debug text");
    }
    void recognizerRunnerDidObtainOcrResult(QZVRecognizerRunner&, const std::shared_ptr<QZVOcrLayout>& layout,
                                            const std::string& name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        layouts.push_back(layout);
        log.add("ocr " + name);
    }
    void recognizerRunnerDidFinishGlareDetectionWithResult(QZVRecognizerRunner&, bool glare) override {
        log.add(std::string("glare ") + (glare ? "yes" : "no"));
    }

    EventLog log;
    ImageNames names;
    // Guards the vectors below; the log and the names have locks of their own. Tests read the
    // vectors directly, so they must flush the queues first.
    std::mutex mutex_;
    std::vector<std::shared_ptr<QZVDisplayableQuadDetection>> quads;
    std::vector<std::shared_ptr<QZVDisplayablePointsDetection>> pointSets;
    std::vector<std::shared_ptr<QZVOcrLayout>> layouts;
    std::vector<std::string> texts;

private:
    unsigned detectionMethods_;
    unsigned debugMethods_;
};

/// The coordinator's protocol, recording every call.
class RecordingRecognitionDelegate : public QZVRecognitionDelegate {
public:
    // Frame and results reports are logged under different words because a recognised frame is not
    // necessarily followed by a results report.
    void didFinishFrameRecognitionWithState(QZVRecognizerResultState state) override {
        log.add("frame " + std::to_string(int(state)));
    }
    void didOutputResultsWithState(QZVRecognizerResultState state) override {
        log.add("results " + std::to_string(int(state)));
    }
    void didFinishProcessingImage(const std::shared_ptr<QZVImage>&) override { log.add("image"); }
    void didFinishProcessingString(const std::string& string) override { log.add("string " + string); }
    void didFinishDetectionWithDisplayableQuad(const std::shared_ptr<QZVDisplayableQuadDetection>& quad) override {
        std::lock_guard<std::mutex> lock(mutex_);
        quads.push_back(quad);
        log.add("quad " + std::to_string(quad->detectionStatus()));
    }
    void didFinishDetectionWithDisplayablePoints(
        const std::shared_ptr<QZVDisplayablePointsDetection>& points) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pointSets.push_back(points);
        log.add("points " + std::to_string(points->detectionStatus()));
    }
    void didFailDetection() override { log.add("failed detection"); }
    void didObtainOcrResult(const std::shared_ptr<QZVOcrLayout>& layout, const std::string& name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        layouts.push_back(layout);
        log.add("ocr " + name);
    }
    void didOutputDebugImage(const std::shared_ptr<QZVCvMatImage>& image) override {
        std::lock_guard<std::mutex> lock(mutex_);
        debugImages.push_back(image);
        log.add("debug image");
    }
    void didOutputDebugText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts.push_back(text);
        log.add("debug text");
    }
    void didDetectGlare(bool glare) override { log.add(std::string("glare ") + (glare ? "yes" : "no")); }
    // Answers with whatever screen holds, so a test that wants another mapping should set it
    // before handing over an input.
    QZVAffineTransform affineTransformMatrixToScreen() override { return screen; }

    // The identity by default, which leaves coordinates free of any additional screen mapping.
    QZVAffineTransform screen = QZVAffineTransform::identity();
    EventLog log;
    std::mutex mutex_;
    std::vector<std::shared_ptr<QZVDisplayableQuadDetection>> quads;
    std::vector<std::shared_ptr<QZVDisplayablePointsDetection>> pointSets;
    std::vector<std::shared_ptr<QZVOcrLayout>> layouts;
    std::vector<std::shared_ptr<QZVCvMatImage>> debugImages;
    std::vector<std::string> texts;
};

}  // namespace runnertest
