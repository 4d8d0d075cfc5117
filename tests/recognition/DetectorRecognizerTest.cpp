/*
 * Checks how a recognizer takes a camera frame through detection, processor groups and template
 * classes to a result state. The DetectorRecognizer tests use a scripted detector and simple
 * processors, so the detection is fixed and only the control flow varies. The TemplatingEndToEnd
 * tests run the real detector, text engine and parsers on a rendered card. In both, the settings
 * are filled in before initialize(), and detector, classes, groups and processors are passed by
 * address, so they must live as long as the recognizer uses them.
 */
#include "recognition/DetectorRecognizer.h"

#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/MatCameraFrame.h"
#include "core/runtime/ResourceBundle.h"
#include "parsing/ImageReturnProcessor.h"
#include "parsing/ParserGroupProcessor.h"
#include "parsing/SharedTarvicEngine.h"
#include "parsing/parsers/DateParser.h"
#include "parsing/parsers/RawParser.h"
#include "recognition/detectors/DocumentDetector.h"
#include "recognition/detectors/DocumentGeometry.h"
#include "recognition/detectors/MRTDDetector.h"
#include "tests/recognition/IdCardScene.h"
#include "tests/recognition/RecognitionFakes.h"

namespace qzx {
namespace {

using State = RecognizerResultState;
using detector::Detectors::DocumentDetector;
using detector::Detectors::DocumentDetectorEntity;
using templating::ProcessorGroup;
using templating::TClass;

// The lines of a raw text that hold characters (the classic engine marks
// where each line starts and ends with line breaks).
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // The min turns "not found" into the text's length, so a last line without a break is kept
        // and the next start ends the loop. For "\nAB\n" the ends are 0, 3 and 4, and only "AB" is
        // longer than zero.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::unique_ptr<mv::MatCameraFrame> stillFrame(const cv::Mat& bgr) {
    return std::make_unique<mv::MatCameraFrame>(bgr, mv::MatFrameOptions{.isStillImage = true}, nullptr, nullptr);
}

// Reads the card's name line and date through the classic engine: the date
// group classifies, the name group is read once the class matched.
struct CardReader {
    // Wires the parts from the inside out: parsers into groups, groups into regions, regions into
    // the class, the class into the recognizer. They point at sibling members, so the object has
    // to stay at one address; the unique_ptr and the declared destructor rule out copying and
    // moving it.
    explicit CardReader(bool allowFlipped) {
        DocumentDetector::Settings settings;
        settings.specifications = {scanner::DocumentSpecification::createFromPreset(scanner::DocumentSpecification::kIdCard)};
        detector = std::make_unique<DocumentDetectorEntity>(settings);
        dateGroup.settings_.parsers_ = {date};
        nameGroup.settings_.parsers_ = {name};
        dateRegion = ProcessorGroup(id_card::kDateField, templating::dewarpPolicies::DPIBased{200}, {&dateGroup});
        nameRegion = ProcessorGroup(id_card::kNameField, templating::dewarpPolicies::DPIBased{200}, {&nameGroup});
        // The condition looks at the date parser's result at the moment it is called, so it has a
        // meaning only after the date region was processed.
        card = TClass({&dateRegion}, {&nameRegion}, [this] { return date.result_.state_ == State::Valid; });
        recognizer.settings_.pDetector = detector.get();
        recognizer.settings_.classes_ = {&card};
        recognizer.settings_.allowFlipped = allowFlipped;
        recognizer.initialize();
    }
    // Runs before any member is destroyed, so the detector and processors still exist while the
    // recognizer lets go of them.
    ~CardReader() { recognizer.terminate(); }

    State read(const cv::Mat& bgr) {
        auto frame = stillFrame(bgr);
        RecognitionContext context;
        // The context holds a plain pointer; the frame is declared before the context and so
        // outlives it.
        context.cameraFrame_ = frame.get();
        recognizer.recognize(context);
        return recognizer.state();
    }

    std::unique_ptr<DocumentDetectorEntity> detector;
    parser::DateParserEntity date;
    parser::RawParserEntity name;
    processor::ParserGroupProcessorEntity dateGroup, nameGroup;
    ProcessorGroup dateRegion, nameRegion;
    TClass card;
    // Declared last and so destroyed first, before the members its settings point to.
    DetectorRecognizerEntity recognizer;
};

/// A detector that reports a scripted detection and counts its lifecycle
/// calls.
class ScriptedDetector final : public QuadWithSizeDetector {
public:
    void initialize() override { events.push_back("detector:initialize"); inUse = true; }
    void terminate() override { events.push_back("detector:terminate"); inUse = false; }
    void reset(bool) override { events.push_back("detector:reset"); }
    void reconfigure() override { events.push_back("detector:reconfigure"); }
    void takeOver(Entity&) override {}
    bool isInUse() const override { return inUse; }
    bool detect(RecognitionContext& context) override {
        ++detections;
        // The return value tells whether to cancel, not whether a document was found; that is read
        // from the status in quadWithSizeResult().
        return cancel || context.isCancelled();
    }
    std::uint32_t detectorId() const override { return id; }
    const QuadWithSizeDetectorResult& quadWithSizeResult() const override { return result; }

    QuadWithSizeDetectorResult result;
    // An id of 0 stands for the travel-document detector, which is never turned, so the default of
    // 1 leaves the flipped attempt possible.
    std::uint32_t id = 1;
    bool cancel = false;
    bool inUse = false;
    int detections = 0;
    std::vector<std::string> events;
};

/// A processor that reads only a document given upside down (its upper
/// corners below its lower ones) and records the locations it was handed.
struct HalfTurnReader {
    struct Settings {
        // Both lists belong to the test and are optional: with a null pointer nothing is recorded.
        std::vector<Quadrangle>* seen = nullptr;
        std::vector<ProcessorInput>* inputs = nullptr;
    };
    struct Result : EntityResult {};
    struct Impl {};
    // Makes the recognizer see a parser group, which the preview test relies on when it expects
    // image return to be off for this group.
    static constexpr processor::ProcessorType kType = processor::ProcessorType::ParserGroup;
};
using HalfTurnReaderEntity = processor::ProcessorImpl<HalfTurnReader>;

}  // namespace

namespace processor {
// A member of a template must be specialized in a namespace enclosing that template, so the
// unnamed namespace is closed above and opened again below.
template <>
bool HalfTurnReaderEntity::process(ProcessorInput& input, const cv::Mat&, const Quadrangle& location,
                                   const Quadrangle&) {
    if (settings_.seen != nullptr) settings_.seen->push_back(location);
    if (settings_.inputs != nullptr) settings_.inputs->push_back(input);
    // Image y grows downwards. The scene's document has its upper left at y 100 and lower left at
    // 350, giving Empty; after a half turn they are 350 and 100, giving Valid.
    result_.state_ = location.upperLeft().y > location.lowerLeft().y ? State::Valid : State::Empty;
    return false;
}
template <>
bool HalfTurnReaderEntity::shouldProcess(ProcessorInput&) {
    // Never declines, so the number of recorded locations equals the number of reading attempts.
    return true;
}
template <>
bool HalfTurnReaderEntity::isColorDropoutDisabled() {
    return false;
}
template <>
void HalfTurnReaderEntity::finishResult() {}
}  // namespace processor

namespace {

/// A 640 x 480 frame with a bright 400 x 250 document at (100, 100), which
/// the scripted detector reports.
struct ScriptedScene {
    ScriptedScene() {
        bgr = cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 60, 60));
        bgr(cv::Rect(100, 100, 400, 250)).setTo(cv::Scalar(200, 200, 200));
        detector.result.detectionStatus_ = QuadDetectorResult::kSuccess;
        detector.result.detectionCode_ = QuadDetectorResult::kDocumentDetected;
        // Corners go upper left, upper right, lower left, lower right, and match the painted
        // rectangle: 100 + 400 = 500 across and 100 + 250 = 350 down.
        detector.result.detectionLocation_ = Quadrangle({100, 100}, {500, 100}, {100, 350}, {500, 350});
        detector.result.physicalHeightInInches_ = 2.125f;
        recognizer.settings_.pDetector = &detector;
    }
    /// Runs the recognizer on a still frame (or a live frame out of focus,
    /// which the acceptance filter refuses) with a context of its own.
    void run(bool refused = false) {
        mv::MatCameraFrame frame(bgr, mv::MatFrameOptions{.isStillImage = !refused}, nullptr, nullptr);
        // A context remembers the class found on its input and would make a later recognition skip
        // it, so each run needs a new one.
        RecognitionContext context;
        context.setDelegate(&delegate);
        context.cameraFrame_ = &frame;
        recognizer.recognize(context);
        context.setDelegate(nullptr);
    }

    cv::Mat bgr;
    ScriptedDetector detector;
    fakes::RecordingDelegate delegate;
    DetectorRecognizerEntity recognizer;
};

TEST(DetectorRecognizer, StateFollowsTheFramesItProcesses) {
    ScriptedScene s;
    // Always yields a Valid result, so the outcome of each run depends only on the frame and on
    // the detector's script.
    fakes::ScriptedProcessorEntity reader({.id = 1, .produce = State::Valid});
    ProcessorGroup group({0.1f, 0.1f, 0.5f, 0.2f}, templating::dewarpPolicies::Fixed{40}, {&reader});
    TClass card({&group}, {});
    s.recognizer.settings_.classes_ = {&card};
    s.recognizer.initialize();
    EXPECT_TRUE(s.detector.inUse);

    s.run();
    EXPECT_EQ(s.recognizer.state(), State::Valid);
    EXPECT_EQ(s.recognizer.result_.documentClassification_, &card);
    EXPECT_EQ(s.delegate.events, (std::vector<std::string>{"detectionStarted", "quad", "drawBuffer:1",
                                                           "recognitionStarted", "finished:Valid"}));
    ASSERT_EQ(s.delegate.quads.size(), 1u);
    EXPECT_EQ(s.delegate.quads[0].detectionStatus, 1);
    // Scales unit coordinates to the frame: (1, 1) maps to (640, 480).
    EXPECT_EQ(s.delegate.quads[0].transform, cv::Matx33d(640, 0, 0, 0, 480, 0, 0, 0, 1));

    // Refused by the acceptance filter: untouched, nothing reported.
    s.delegate.events.clear();
    s.run(true);
    EXPECT_EQ(s.recognizer.state(), State::Valid);
    EXPECT_TRUE(s.delegate.events.empty());
    // Still the one detection of the first run: the filter refuses a frame before the detector is
    // asked.
    EXPECT_EQ(s.detector.detections, 1);

    // The document is not found: Uncertain, no recognition reported.
    s.detector.result.detectionStatus_ = QuadDetectorResult::kFailure;
    s.run();
    // Losing the document after a Valid result gives Uncertain and not Empty; only the reset below
    // returns to Empty and drops the classification.
    EXPECT_EQ(s.recognizer.state(), State::Uncertain);
    EXPECT_EQ(s.delegate.events, (std::vector<std::string>{"detectionStarted", "quad", "drawBuffer:1"}));

    s.recognizer.reset(true);
    EXPECT_EQ(s.recognizer.state(), State::Empty);
    EXPECT_EQ(s.recognizer.result_.documentClassification_, nullptr);
    EXPECT_EQ(s.detector.events.back(), "detector:reset");
    s.recognizer.terminate();
    EXPECT_FALSE(s.detector.inUse);
    // Terminating the recognizer reaches down through class and group to the processors as well as
    // to the detector.
    EXPECT_FALSE(reader.isInUse());
}

TEST(DetectorRecognizer, FlippedDocumentIsReadTurnedFromThenOn) {
    struct Case {
        std::uint32_t detectorId;
        bool allowFlipped;
        // Attempts on the first frame: one upright, plus one turned if the upright reading fails
        // and turning is allowed. The reader refuses upright documents, so the cases without a
        // turn end Empty after one call.
        std::size_t firstFrameCalls;
        State state;
    } cases[] = {
        {1, true, 2, State::Valid},
        {1, false, 1, State::Empty},
        {0, true, 1, State::Empty},  // the travel-document detector is never turned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.detectorId << " " << c.allowFlipped);
        ScriptedScene s;
        s.detector.id = c.detectorId;
        std::vector<Quadrangle> seen;
        HalfTurnReaderEntity reader({.seen = &seen});
        ProcessorGroup group({0.0f, 0.0f, 1.0f, 1.0f}, templating::dewarpPolicies::Fixed{50}, {&reader});
        TClass card({&group}, {});
        s.recognizer.settings_.classes_ = {&card};
        s.recognizer.settings_.allowFlipped = c.allowFlipped;
        s.recognizer.initialize();
        s.run();
        EXPECT_EQ(s.recognizer.state(), c.state);
        ASSERT_EQ(seen.size(), c.firstFrameCalls);
        EXPECT_EQ(seen[0], s.detector.result.detectionLocation_);
        if (c.state != State::Valid) continue;
        // The same four corners renamed by a half turn: the old lower right (500, 350) becomes the
        // upper left, and the old upper right (500, 100) the lower left.
        EXPECT_EQ(seen[1], Quadrangle({500, 350}, {100, 350}, {500, 100}, {100, 100}));
        seen.clear();
        s.run();
        EXPECT_EQ(s.recognizer.state(), State::Valid);
        ASSERT_EQ(seen.size(), 1u);  // no upright attempt any more
        // The second frame starts with the orientation that worked on the first, so its only
        // attempt is already the turned one.
        EXPECT_EQ(seen[0], Quadrangle({500, 350}, {100, 350}, {500, 100}, {100, 100}));
        s.recognizer.terminate();
    }
}

TEST(DetectorRecognizer, SecondRecognizerSkipsAClassifiedInput) {
    ScriptedScene s;
    fakes::ScriptedProcessorEntity reader({.id = 1, .produce = State::Valid});
    ProcessorGroup group({0.0f, 0.0f, 1.0f, 1.0f}, templating::dewarpPolicies::Fixed{50}, {&reader});
    TClass card({&group}, {});
    s.recognizer.settings_.classes_ = {&card};
    s.recognizer.initialize();
    ScriptedDetector otherDetector;
    // The second detector would report the same document, so a skipped detection cannot be put
    // down to a failed one.
    otherDetector.result = s.detector.result;
    DetectorRecognizerEntity second;
    second.settings_.pDetector = &otherDetector;
    second.settings_.classes_ = {&card};
    second.initialize();

    mv::MatCameraFrame frame(s.bgr, mv::MatFrameOptions{.isStillImage = true}, nullptr, nullptr);
    RecognitionContext context;
    context.cameraFrame_ = &frame;
    s.recognizer.recognize(context);
    // The first recognizer leaves the matched class in the shared context, and this entry is what
    // makes the second one skip the input.
    EXPECT_EQ(context.pointerAt(kCacheSlotTemplatingClass), &card);
    second.recognize(context);
    EXPECT_EQ(otherDetector.detections, 0);
    EXPECT_EQ(second.state(), State::Empty);

    // A travel-document zone found on the input makes a reading recognizer skip it too.
    RecognitionContext zoneContext;
    zoneContext.cameraFrame_ = &frame;
    // The context stores only the address of this result, so it must stay alive until recognize()
    // returns. The new context holds no class, which leaves the zone as the only reason to skip.
    detector::Detectors::MRTDDetector::Result zone;
    zone.detectionStatus_ = QuadDetectorResult::kSuccess;
    zoneContext.store(kCacheSlotMrzDetection, static_cast<const void*>(&zone));
    second.recognize(zoneContext);
    EXPECT_EQ(otherDetector.detections, 0);
    s.recognizer.terminate();
    second.terminate();
}

TEST(DetectorRecognizer, StoppedProcessingLeavesTheDocumentUnclassified) {
    ScriptedScene s;
    // Produces a Valid result and stops as well, to show that stopping wins: the class is not
    // matched even though the reading succeeded.
    fakes::ScriptedProcessorEntity stopper({.id = 1, .stop = true, .produce = State::Valid});
    ProcessorGroup group({0.0f, 0.0f, 1.0f, 1.0f}, templating::dewarpPolicies::Fixed{50}, {&stopper});
    TClass card({&group}, {});
    s.recognizer.settings_.classes_ = {&card};
    s.recognizer.initialize();
    s.run();
    EXPECT_EQ(s.recognizer.result_.documentClassification_, nullptr);
    EXPECT_EQ(s.recognizer.state(), State::Empty);
    // The end of recognition is still reported after a stop, with the state it left behind.
    EXPECT_EQ(s.delegate.events.back(), "finished:Empty");
    s.recognizer.terminate();
}

TEST(DetectorRecognizer, PreviewMeasuresGlareAndSharpnessWhenAsked) {
    struct Case {
        bool useGlare;
        bool imageReturn;
    } cases[] = {{true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useGlare << " " << c.imageReturn);
        ScriptedScene s;
        std::vector<ProcessorInput> inputs;
        HalfTurnReaderEntity reader({.inputs = &inputs});
        processor::ImageReturnProcessorEntity images;
        ProcessorGroup group({0.0f, 0.0f, 1.0f, 1.0f}, templating::dewarpPolicies::Fixed{50}, {&reader});
        ProcessorGroup imageGroup({0.0f, 0.0f, 1.0f, 1.0f}, templating::dewarpPolicies::Fixed{50}, {&images});
        TClass card({&group}, {});
        // An image return processor anywhere in the class is enough to have sharpness measured,
        // even though it sits in a different group from the reader that records the value.
        if (c.imageReturn) card.nonClassificationProcessorGroups_ = {&imageGroup};
        s.recognizer.settings_.classes_ = {&card};
        s.recognizer.settings_.useGlareDetector = c.useGlare;
        s.recognizer.initialize();
        s.run();
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs[0].frameIndex, 1u);
        EXPECT_FALSE(inputs[0].imageReturnEnabled);  // the first group opens with a parser group
        // Both glare values stay at -1 when glare was not measured.
        EXPECT_EQ(inputs[0].glareThreshold != -1.0f, c.useGlare);
        EXPECT_EQ(inputs[0].glareWeight != -1.0f, c.useGlare);
        EXPECT_EQ(inputs[0].documentQuality > 0.0, c.imageReturn);
        if (c.imageReturn) {
            // Sharpness of the document straightened at 250 pixels per inch.
            mv::MatCameraFrame frame(s.bgr, mv::MatFrameOptions{.isStillImage = true}, nullptr, nullptr);
            // The scripted height of 2.125 inches at 250 pixels per inch gives 531.25, cut to 531
            // rows.
            const DewarpGeometry g = dewarpSizeFromQuad(531, s.detector.result.detectionLocation_);
            mv::ImageDewarper dewarper;
            cv::Mat preview;
            int error = 0;
            dewarper.dewarp(frame, g.source, g.target, preview, error);
            // Compared exactly, because the same pixels go through the same straightening and
            // measurement as in the recognizer.
            EXPECT_EQ(inputs[0].documentQuality, fq::FrameQualityEstimator::computeQuality(preview, false));
        }
        s.recognizer.terminate();
    }
}

class TemplatingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
        // The engine is shared by the whole process, so it is dropped before and after each test
        // to keep one test's engine out of the next.
        installSharedTarvicEngine(nullptr);
    }
    void TearDown() override {
        installSharedTarvicEngine(nullptr);
        setResourcesBundlePath("");
    }
};

// The card under a slight perspective, lit from one side, in a 4:3 frame.
id_card::Frame litCard() {
    // Upper left, upper right, lower left, lower right. The top edge falls by 25 pixels from left
    // to right and the bottom edge rises by 15, so no two sides are parallel.
    return id_card::place(id_card::card(), {1280, 960},
                          {cv::Point2f(200, 190), {1080, 215}, {185, 760}, {1095, 745}}, true);
}

TEST_F(TemplatingEndToEnd, ReadsTheFieldsOfAClassifiedCard) {
    CardReader reader(false);
    EXPECT_EQ(reader.read(litCard().bgr), State::Valid);
    EXPECT_EQ(reader.recognizer.result_.documentClassification_, &reader.card);
    EXPECT_TRUE(reader.recognizer.result_.currentFrameClassified_);
    EXPECT_EQ(textLines(reader.name.result_.rawText_), std::vector<std::string>{id_card::kName});
    EXPECT_EQ(reader.date.result_.date_.day_, 15);
    EXPECT_EQ(reader.date.result_.date_.month_, 3);
    EXPECT_EQ(reader.date.result_.date_.year_, 1988);
}

TEST_F(TemplatingEndToEnd, ReadsTheSameCardUpsideDown) {
    cv::Mat turned;
    // Turns the whole frame, so the background and the lighting are turned along with the card.
    cv::rotate(litCard().bgr, turned, cv::ROTATE_180);
    CardReader reader(true);
    EXPECT_EQ(reader.read(turned), State::Valid);
    EXPECT_EQ(textLines(reader.name.result_.rawText_), std::vector<std::string>{id_card::kName});
    EXPECT_EQ(reader.date.result_.date_.day_, 15);
    EXPECT_EQ(reader.date.result_.date_.month_, 3);
    EXPECT_EQ(reader.date.result_.date_.year_, 1988);
    // The orientation is kept after the reading, which is how later frames can start with the
    // turned attempt.
    EXPECT_EQ(reader.recognizer.pImpl_->orientationMode, Recognizers::DetectorRecognizer_v2<0>::OrientationMode::HalfTurn);

    // The same picture without permission to turn gives nothing, so the reading above is owed to
    // the flipped attempt and not to a parser that copes with inverted text.
    CardReader upright(false);
    EXPECT_EQ(upright.read(turned), State::Empty);  // without the flipped attempt
}

}  // namespace
}  // namespace qzx
