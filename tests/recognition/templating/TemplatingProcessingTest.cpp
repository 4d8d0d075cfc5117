/*
 * Runs template classes on a painted document, with scripted processors that record what they were
 * given. A Scene supplies the frame, context, detection and state for processClass; the processors
 * write their events and calls into a Recorded, which shows which groups ran, in what order and on
 * which image. Other tests cover the size of the dewarped region, the combined result state and
 * the ordering of groups. Processors, groups and classes are linked by plain pointers, so the
 * tests declare them in that order and keep them alive together.
 */
#include "recognition/templating/TemplatingProcessing.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "core/imaging/GlareAnalysis.h"
#include "core/imaging/MatCameraFrame.h"
#include "tests/recognition/RecognitionFakes.h"

namespace qzx::templating {
namespace {

using fakes::ScriptedProcessorEntity;
using State = RecognizerResultState;

TEST(TemplatingProcessing, AspectDestinationSize) {
    struct Case {
        std::int32_t h;
        cv::Size2f loc;
        float a;
        cv::Size expected;
    } cases[] = {
        {100, {0.5f, 0.25f}, 1.5f, {300, 100}},     // r = 3
        {20, {0.5f, 0.25f}, 1.5f, {60, 20}},
        {100, {1.0f, 0.0625f}, 2.0f, {1984, 62}},  // r = 32: M = 62 caps the height
        {100, {0.5f, 0.0f}, 1.5f, {0, 0}},
        {100, {0.5f, 0.25f}, 0.0f, {0, 0}},
        {0, {0.5f, 0.25f}, 1.5f, {0, 0}},
    };
    // The width follows from r = a * loc.width / loc.height, as in 1.5 * 0.5 / 0.25 = 3, so height
    // 100 gives width 300. With r = 32 the height drops to 62 and the width is 32 * 62 = 1984. A
    // zero height, region height or aspect ratio gives an empty size.
    for (const Case& c : cases) EXPECT_EQ(aspectDestinationSize(c.h, c.loc, c.a), c.expected) << c.h << " " << c.loc;
}

/// A 400 x 250 mid-gray document at (100, 100) of a dark 640 x 480 frame,
/// with a white blob of `blob` pixels.
struct Scene {
    explicit Scene(cv::Size blob = {0, 0}) {
        bgr = cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 60, 60));
        bgr(cv::Rect(100, 100, 400, 250)).setTo(cv::Scalar(128, 128, 128));
        // The blob starts 50 pixels inside the document, and the largest one used, 120 x 100,
        // still ends within it, so its whole area counts as glare.
        if (blob.area() > 0) bgr(cv::Rect(cv::Point(150, 150), blob)).setTo(cv::Scalar(255, 255, 255));
        frame = std::make_unique<mv::MatCameraFrame>(bgr, mv::MatFrameOptions{.isStillImage = true}, nullptr, nullptr);
        context.cameraFrame_ = frame.get();
        // Matches the painted rectangle exactly, so fractions of the document map to easily
        // computed frame positions.
        detection.detectionLocation_ = Quadrangle({100, 100}, {500, 100}, {100, 350}, {500, 350});
        // The state points at this object's own dewarper. A Scene that was moved would keep
        // pointing into the old one, so it must stay where it was built.
        state.dewarper = &dewarper;
    }
    cv::Mat bgr;
    std::unique_ptr<mv::MatCameraFrame> frame;
    // Declared after the frame it points to, so it is destroyed before it.
    RecognitionContext context;
    QuadWithSizeDetectorResult detection;
    mv::ImageDewarper dewarper;
    TemplatingState state;
};

struct Recorded {
    std::vector<std::string> events;
    std::vector<fakes::ScriptedProcessor::Call> calls;
    // The processor keeps pointers to both vectors, so the Recorded must outlive it and must not
    // be moved in the meantime.
    ScriptedProcessorEntity make(int id, State produce = State::Valid, bool stop = false) {
        return ScriptedProcessorEntity({.id = id, .stop = stop, .produce = produce, .eventLog = &events, .calls = &calls});
    }
};

TEST(TemplatingProcessing, ClassifierDecidesWhetherOtherGroupsRun) {
    Recorded rec;
    ScriptedProcessorEntity p1 = rec.make(1), p2 = rec.make(2);
    ProcessorGroup g1({0, 0, 1, 1}, dewarpPolicies::Fixed{50}, {&p1});
    ProcessorGroup g2({0, 0.5f, 0.5f, 0.5f}, dewarpPolicies::Fixed{40}, {&p2});
    bool answer = true;
    // The classifier reads the answer by reference, so the test can change its decision without
    // building a new class. The null group in the second list must be skipped.
    TClass withClassifier({&g1}, {nullptr, &g2}, [&] { return answer; });
    ASSERT_TRUE(withClassifier.initialize());
    Scene s;
    EXPECT_EQ(processClass(s.state, withClassifier, s.context, s.detection), ClassOutcome::Matched);
    // The first list runs before the classifier is asked, the second only after it has agreed.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"process:1", "process:2"}));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].image.rows, 50);
    EXPECT_EQ(rec.calls[1].image.rows, 40);
    // The region starts at half the document's height, 100 + 0.5 * 250 = 225, and is half its
    // width, 0.5 * 400 = 200, so x runs from 100 to 300.
    EXPECT_EQ(rec.calls[1].location, Quadrangle({100, 225}, {300, 225}, {100, 350}, {300, 350}));

    answer = false;
    rec.events.clear();
    EXPECT_EQ(processClass(s.state, withClassifier, s.context, s.detection), ClassOutcome::NotClassified);
    // A refusal comes too late to hold back the first list; only the second group is left out.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"process:1"}));

    TClass withoutClassifier({}, {&g2});
    rec.events.clear();
    // With no classifier and groups only in the second list, nothing runs, yet the class still
    // counts as matched. The group itself was already initialized by the class above.
    EXPECT_EQ(processClass(s.state, withoutClassifier, s.context, s.detection), ClassOutcome::Matched);
    EXPECT_TRUE(rec.events.empty());
}

TEST(TemplatingProcessing, InputCarriesStateAndAspectRatioShapesTheRegion) {
    Recorded rec;
    ScriptedProcessorEntity p = rec.make(1);
    ProcessorGroup g({0, 0, 0.5f, 0.25f}, dewarpPolicies::Fixed{100}, {&p});
    TClass c({&g}, {});
    ASSERT_TRUE(c.initialize());
    Scene s;
    // With a known aspect ratio the region's width is derived from it: 1.5 * 0.5 / 0.25 = 3 times
    // the height of 100.
    s.detection.aspectRatio_ = 1.5f;
    s.state.imageReturnEnabled = true;
    s.state.documentQuality = 0.75;
    s.state.frameCounter = 7;
    s.state.glareThreshold = 250.0f;
    s.state.glareWeight = 1.0f;
    EXPECT_EQ(processClass(s.state, c, s.context, s.detection), ClassOutcome::Matched);
    ASSERT_EQ(rec.calls.size(), 1u);
    const ProcessorInput& in = rec.calls[0].input;
    EXPECT_TRUE(in.imageReturnEnabled);
    // The state holds 0.75 and 250, but the input gets 0 and -1 until the matching flags are set
    // in the second half of the test.
    EXPECT_EQ(in.documentQuality, 0.0);  // no class returns images
    EXPECT_EQ(in.glareThreshold, -1.0f);  // glare detection off
    EXPECT_EQ(in.frameIndex, 7u);
    EXPECT_EQ(rec.calls[0].image.size(), cv::Size(300, 100));
    // These corners lie in the dewarped image, unlike the location, which is in frame coordinates.
    EXPECT_EQ(rec.calls[0].imageCorners, Quadrangle::fromSize(300, 100));

    s.state.anyClassHasImageReturn = true;
    s.state.useGlareDetector = true;
    rec.calls.clear();
    processClass(s.state, c, s.context, s.detection);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].input.documentQuality, 0.75);
    EXPECT_EQ(rec.calls[0].input.glareThreshold, 250.0f);
    EXPECT_EQ(rec.calls[0].input.glareWeight, 1.0f);
}

TEST(TemplatingProcessing, SkipsGroupsThatCannotRunAndStopsOnRequest) {
    Recorded rec;
    ScriptedProcessorEntity p1 = rec.make(1), p2 = rec.make(2, State::Valid, true), p3 = rec.make(3);
    ProcessorGroup empty({0, 0, 1, 1}, dewarpPolicies::Fixed{50}, {});
    // A policy without a value yields height 0, so there is no image to process and its processor
    // must not run.
    ProcessorGroup noHeight({0, 0, 1, 1}, std::monostate{}, {&p1});
    ProcessorGroup stopping({0, 0, 1, 1}, dewarpPolicies::Fixed{50}, {&p2});
    ProcessorGroup after({0, 0, 1, 1}, dewarpPolicies::Fixed{50}, {&p3});
    TClass c({&empty, &noHeight, &stopping, &after}, {});
    // The result is false because of the one refused group, but the remaining groups are still
    // initialized; otherwise the stopping processor below could not run.
    EXPECT_FALSE(c.initialize());  // refused group, others ready
    Scene s;
    EXPECT_EQ(processClass(s.state, c, s.context, s.detection), ClassOutcome::Stopped);
    // The stop request ends the class at once, so the last group is never reached, while the two
    // groups that cannot run are passed over without an event.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"process:2"}));

    // The delegate's cancel flag stops after the processor that ran.
    rec.events.clear();
    // The same group is listed twice, so an undisturbed run logs two events from one processor.
    TClass d({&after, &after}, {});
    d.initialize();
    s.context.delegate().cancel_ = false;
    EXPECT_EQ(processClass(s.state, d, s.context, s.detection), ClassOutcome::Matched);
    EXPECT_EQ(rec.events.size(), 2u);
    // With the flag already set before the call, the outcome is Stopped and no processor logs an
    // event.
    s.context.delegate().cancel_ = true;
    rec.events.clear();
    EXPECT_EQ(processClass(s.state, d, s.context, s.detection), ClassOutcome::Stopped);
    EXPECT_TRUE(rec.events.empty());
}

TEST(TemplatingProcessing, GlareSetsStatusAndSkipsStrongGlare) {
    struct Case {
        cv::Size blob;  // of the 400 x 250 document
        bool processed;
        std::uint8_t status;
    } cases[] = {
        {{0, 0}, true, 0},
        {{90, 50}, true, 0},     // 4.5 %: under the status's 5 %
        {{110, 50}, true, 1},    // 5.5 %
        {{100, 70}, true, 1},    // 7 %
        {{100, 90}, true, 1},    // 9 %: under the skip's 10 %
        {{110, 100}, false, 1},  // 11 %
        {{120, 100}, false, 1},  // 12 %
    };
    for (const Case& c : cases) {
        Recorded rec;
        ScriptedProcessorEntity p = rec.make(1);
        ProcessorGroup g({0, 0, 1, 1}, dewarpPolicies::Fixed{250}, {&p});
        TClass t({&g}, {});
        ASSERT_TRUE(t.initialize());
        Scene s(c.blob);
        // Measures the document area on its own, to confirm that the blob produces the intended
        // share before the class is judged by it: 110 x 50 of 100000 pixels is 0.055.
        const float ratio = mv::estimateGlareRatio(s.bgr(cv::Rect(100, 100, 400, 250)).clone(), 200.0f, 1.0f);
        EXPECT_NEAR(ratio, c.blob.area() / 100000.0f, 0.01f);
        s.state.useGlareDetector = true;
        s.state.glareThreshold = 200.0f;
        s.state.glareWeight = 1.0f;
        // Skipping the only group because of glare does not change the outcome; only the missing
        // call and the status reveal it.
        EXPECT_EQ(processClass(s.state, t, s.context, s.detection), ClassOutcome::Matched);
        EXPECT_EQ(rec.calls.size(), c.processed ? 1u : 0u) << c.blob;
        EXPECT_EQ(s.context.recognitionStatus_, c.status) << c.blob;

        // Unmeasured thresholds switch the check off.
        s.context.recognitionStatus_ = 0;
        // Even the 12 % blob is processed with this threshold, and the status, cleared just
        // before, must stay 0.
        s.state.glareThreshold = -1.0f;
        rec.calls.clear();
        processClass(s.state, t, s.context, s.detection);
        EXPECT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(s.context.recognitionStatus_, 0);
    }
}

TEST(TemplatingProcessing, ResultStateFromProcessors) {
    struct Case {
        std::vector<State> states;
        State expected;
        // Number of events that updateResult itself causes; it is nonzero only in the case where
        // all processors are valid.
        std::size_t finished;
    } cases[] = {
        {{State::Valid, State::Empty, State::Valid}, State::Uncertain, 0},
        {{State::Empty, State::Empty}, State::Empty, 0},
        {{State::Empty, State::Uncertain}, State::Uncertain, 0},
        {{State::Valid, State::Valid, State::Valid}, State::Valid, 3},
        {{}, State::Valid, 0},
    };
    for (const Case& c : cases) {
        Recorded rec;
        std::vector<ScriptedProcessorEntity> ps;
        ps.reserve(c.states.size());
        for (std::size_t i = 0; i < c.states.size(); ++i) ps.push_back(rec.make(int(i), c.states[i]));
        std::vector<processor::Processor*> first, second;
        // The first processor goes into the classification list and the others into the second, so
        // the result must take in both. The addresses are taken only once the vector is full,
        // because growing it would invalidate them.
        for (std::size_t i = 0; i < ps.size(); ++i) (i == 0 ? first : second).push_back(&ps[i]);
        ProcessorGroup a({0, 0, 1, 1}, {}, first), b({0, 0, 1, 1}, {}, second);
        TClass t({&a}, {nullptr, &b});
        // The return value is not checked, as the case without processors has two empty groups,
        // which are refused.
        t.initialize();
        cv::Mat image;
        ProcessorInput in;
        // Calls the processors directly to put each into its scripted state. The events this logs
        // are cleared afterwards, so that only those of updateResult are counted.
        for (auto& p : ps) p.process(in, image, {}, {});
        rec.events.clear();
        EXPECT_EQ(updateResult(t), c.expected);
        EXPECT_EQ(rec.events.size(), c.finished);
    }
}

TEST(TemplatingProcessing, ProcessorKindsOfClassesAndGroups) {
    ScriptedProcessorEntity parser, image;
    image.type = processor::ProcessorType::ImageReturn;
    ProcessorGroup parsing({0, 0, 1, 1}, {}, {&parser}), imaging({0, 0, 1, 1}, {}, {&image});
    // The first class has its parser only in the second list, the other has it in the first list
    // behind an image group.
    TClass imageFirst({&imaging}, {&parsing}), parserFirst({&imaging, &parsing}, {});
    const BaseTClass* onlyImage[] = {&imageFirst};
    const BaseTClass* both[] = {&imageFirst, nullptr, &parserFirst};
    // A parser in the second list does not count, so this class alone has none.
    EXPECT_FALSE(hasParsingProcessor(onlyImage));
    // The null class is skipped, and the parser is found although it is not in the first group.
    EXPECT_TRUE(hasParsingProcessor(both));
    BaseProcessorGroup* none[] = {nullptr, &parsing};
    BaseProcessorGroup* withImage[] = {nullptr, &parsing, &imaging};
    EXPECT_FALSE(hasImageReturnProcessor(none));
    EXPECT_TRUE(hasImageReturnProcessor(withImage));
}

TEST(TemplatingProcessing, ClassOrdersGroupsByTheirFirstProcessorAsListed) {
    // `mixed` lists an image-return processor before its parser group: the
    // class orders it as an image group (after `parsing`, still before the
    // later `imaging`), and only then does the group put its parser first.
    ScriptedProcessorEntity parsers[3], images[4];
    for (ScriptedProcessorEntity& p : images) p.type = processor::ProcessorType::ImageReturn;
    ProcessorGroup mixed({0, 0, 1, 1}, {}, {&images[0], &parsers[0]}), imaging({0, 0, 1, 1}, {}, {&images[1]}),
        parsing({0, 0, 1, 1}, {}, {&parsers[1]});
    ProcessorGroup laterMixed({0, 0, 1, 1}, {}, {&images[2], &parsers[2]}), laterImaging({0, 0, 1, 1}, {}, {&images[3]});
    TClass c({&mixed, &imaging, &parsing}, {&laterImaging, nullptr, &laterMixed});
    // A null group in the second list does not make initialization fail.
    ASSERT_TRUE(c.initialize());
    using Groups = std::vector<BaseProcessorGroup*>;
    // If the groups had sorted themselves first, `mixed` would already begin with its parser,
    // count as a parser group and stay ahead of `parsing`.
    EXPECT_EQ(Groups(c.classificationGroups().begin(), c.classificationGroups().end()),
              (Groups{&parsing, &mixed, &imaging}));
    // Both groups begin with an image processor as listed, so they keep their order, and the null
    // entry moves to the end.
    EXPECT_EQ(Groups(c.nonClassificationGroups().begin(), c.nonClassificationGroups().end()),
              (Groups{&laterImaging, &laterMixed, nullptr}));
    EXPECT_EQ(mixed.firstProcessor(), &parsers[0]);
}

}  // namespace
}  // namespace qzx::templating
