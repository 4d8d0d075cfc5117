/*
 * Tests the detector of machine-readable zones, from presets and static geometry helpers up to
 * whole detections on rendered frames. A detection finds the zone, classifies it by its lines,
 * dewarps it to a strip, has the shared OCR engine read it and, if wanted, extends the zone's
 * outline to the whole document. Detectors run on one RecognitionContext share zone, outline and
 * text through its cache slots, so their order matters. The engine is global: a test installs the
 * one it needs and takes it out again at its end.
 */
#include <gtest/gtest.h>

#include <array>
#include <boost/intrusive_ptr.hpp>
#include <cmath>
#include <memory>

#include "core/imaging/MatCameraFrame.h"
#include "core/runtime/ResourceBundle.h"
#include "parsing/RecognitionContext.h"
#include "parsing/SharedTarvicEngine.h"
#include "recognition/detectors/DocumentGeometry.h"
#include "recognition/detectors/MRTDDetector.h"
#include "tests/recognition/detectors/MrzScenes.h"

namespace qzx::detector::Detectors {
namespace mrtd_detector_test {

using mrz_scenes::Layout;

// The codes 3, 4 and 5 are the preset plus 3 and are the values a detected zone is matched
// against. An unknown preset has code 0 and a height of 0.0, unlike the -1.0 in the specification
// of a result that has not been filled yet.
TEST(MRTDSpecification, Presets) {
    struct Case {
        int preset;
        const char* name;
        std::uint16_t dewarpHeight;
        float height;
        std::int32_t code;
    };
    for (const Case& c : {Case{0, "MRTD_TD1", 530, 2.12f, 3}, Case{1, "MRTD_TD2", 728, 2.91f, 4},
                          Case{2, "MRTD_TD3", 865, 3.46f, 5}}) {
        const MRTDSpecification s = MRTDSpecification::createFromPreset(c.preset);
        ASSERT_EQ(s.decodingInfos_.size(), 1u);
        EXPECT_EQ(s.decodingInfos_[0].name, c.name);
        EXPECT_EQ(s.decodingInfos_[0].dewarpHeight, c.dewarpHeight);
        EXPECT_EQ(s.decodingInfos_[0].location, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
        EXPECT_FLOAT_EQ(s.physicalHeightInInches_, c.height);
        EXPECT_EQ(s.mrtdDetectionCode_, c.code);
        EXPECT_EQ(s.referenceCount(), 0u);
    }
    for (int preset : {3, -1}) {
        const MRTDSpecification s = MRTDSpecification::createFromPreset(preset);
        EXPECT_TRUE(s.decodingInfos_.empty());
        EXPECT_FLOAT_EQ(s.physicalHeightInInches_, 0.0f);
        EXPECT_EQ(s.mrtdDetectionCode_, 0);
    }
    // The temporary on the right of the assignment below has no owners. Taking over its count of 0
    // would leave the object with a wrong count while held still owns it, hence the check for 1.
    boost::intrusive_ptr<MRTDSpecification> held(new MRTDSpecification(MRTDSpecification::createFromPreset(0)));
    *held = MRTDSpecification::createFromPreset(2);
    EXPECT_EQ(held->referenceCount(), 1u);
    EXPECT_EQ(held->mrtdDetectionCode_, 5);
    const MRTDSpecification copy(*held);
    EXPECT_EQ(copy.referenceCount(), 0u);
    EXPECT_EQ(copy.decodingInfos_[0].name, "MRTD_TD3");
}

// Before the first detection a result has no text and no aspect ratio, so readers have to check
// ocrResult_ for null. The default settings accept all three kinds of zone and report the full
// document.
TEST(MRTDDetector, DefaultsAndZoneOptions) {
    const MRTDDetector::Settings s;
    EXPECT_TRUE(s.detectFullDocument);
    EXPECT_FALSE(s.useCardDetector);
    EXPECT_FALSE(s.optimizeForBlackBackgrounds);
    EXPECT_FALSE(s.correctionFactors);
    EXPECT_FALSE(s.advancedParams);
    ASSERT_EQ(s.specifications.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.specifications[std::size_t(k)].mrtdDetectionCode_, 3 + k);
    const MRTDDetectorEntity entity;
    EXPECT_FLOAT_EQ(entity.result().specification_.physicalHeightInInches_, -1.0f);
    EXPECT_EQ(entity.result().ocrResult_, nullptr);
    EXPECT_FALSE(entity.result().aspectRatio_);
    EXPECT_EQ(entity.detectorId(), 0u);

    const ocr::TarvicEngineOptions o = MRTDDetector::defaultZoneOptions();
    EXPECT_EQ(o.maxCharAlternatives_, 0);
    EXPECT_EQ(o.maxCharsExpected_, 500u);
    EXPECT_FALSE(o.colorDropoutEnabled_);
    // The switches are tested in two groups, those that must be off and those that must be on, so
    // a failure names the group and not the single option.
    EXPECT_FALSE(o.wordProcessingEnabled_ || o.dictionaryEnabled_ || o.advancedImageProcessingEnabled_ ||
                 o.removeNonTextLinesEnabled_ || o.noisePostprocessingEnabled_);
    EXPECT_TRUE(o.detectFlippedTextEnabled_ && o.casePostprocessorEnabled_ && o.ratioPostprocessorEnabled_ &&
                o.cutoffCharFilterEnabled_ && o.verticalSplitPostprocessorEnabled_ &&
                o.horizontalSplitPostprocessorEnabled_);
    EXPECT_FLOAT_EQ(o.lineClusteringMaxAngle_, 6.5f);
    EXPECT_EQ(o.language_, 10);
    EXPECT_EQ(o.documentType_, 11);
    EXPECT_EQ(o.minimalCharHeight_, 10);
    EXPECT_EQ(o.maximalCharHeight_, 100);
    EXPECT_EQ(o.minimalLineHeight_, 10);
    EXPECT_EQ(o.maximalLineHeight_, 100);
}

// Three lines make a TD1. With two lines the first one decides: from 40 characters it is a TD3,
// below that a TD2, 40 lying midway between the nominal 36 and 44, so a few missed or extra
// characters do no harm. The case 39 and 44 shows that the second line's length is not looked at.
TEST(MRTDDetector, ClassifiesByLinesAndFirstLineLength) {
    struct Case {
        std::vector<std::uint32_t> counts;
        std::uint8_t code;
    };
    for (const Case& c : {Case{{39, 39}, 4}, Case{{40, 40}, 5}, Case{{44, 44}, 5}, Case{{36, 36}, 4},
                          Case{{30, 30, 30}, 3}, Case{{39, 44}, 4}})
        EXPECT_EQ(MRTDDetector::classify(c.counts), c.code) << c.counts[0] << " of " << c.counts.size();
}

// Status 1 means that the zone, made longer by one character at both ends, still lies in the
// frame, and 4 that it runs out. 1000 / 44 is cut to 22, so a left end at 22 reaches 0 and passes,
// while 21 reaches -1 and does not.
TEST(MRTDDetector, ZoneStatusWidensByOneCharacter) {
    struct Case {
        int left;
        std::uint8_t status;
    };
    // Long side 1000 and 44 characters: one character is 22 pixels.
    for (const Case& c : {Case{22, 1}, Case{21, 4}, Case{-5, 4}, Case{-15, 4}, Case{200, 1}}) {
        const Quadrangle zone = Quadrangle::fromPoints({c.left, 300}, {c.left + 1000, 300}, {c.left, 340},
                                                       {c.left + 1000, 340});
        EXPECT_EQ(MRTDDetector::zoneStatus(zone, 44, {1280, 720}), c.status) << c.left;
    }
    // The right end may reach the frame's width exactly.
    EXPECT_EQ(MRTDDetector::zoneStatus(Quadrangle::fromPoints({258, 300}, {1258, 300}, {258, 340}, {1258, 340}), 44,
                                       {1280, 720}),
              1);
    // 1259 + 22 = 1281 is one pixel past the frame, where 1258 + 22 = 1280 above still counts as
    // inside.
    EXPECT_EQ(MRTDDetector::zoneStatus(Quadrangle::fromPoints({259, 300}, {1259, 300}, {259, 340}, {1259, 340}), 44,
                                       {1280, 720}),
              4);
}

TEST(MRTDDetector, DocumentAroundTheZone) {
    // With a zone of 1000 x 100 the expected corners read as factors: a top at -660 is 6.6 zone
    // heights above the zone, a bottom at 127 is 0.27 heights below it, and -40 is 4 % of the
    // width. Codes other than the three zone codes give the zone back unchanged, as 0 and 6 show.
    const Quadrangle zone({0, 0}, {1000, 0}, {0, 100}, {1000, 100});
    struct Case {
        int code;
        Quadrangle document;
    };
    // Across: a passport page is 125 mm, an ID-2 card 105 mm and an ID-1
    // card 85.6 mm wide, its zone's 44, 36 or 30 characters 2.54 mm apart
    // and centred: the zone quadrangle (the centres' span widened by 3 % at
    // each end) reaches 4.0 %, 5.7 % or 4.8 % further on either side.
    for (const Case& c :
         {Case{5, Quadrangle({-40, -660}, {1040, -660}, {-40, 127}, {1040, 127})},
          Case{4, Quadrangle({-57, -500}, {1057, -500}, {-57, 127}, {1057, 127})},
          Case{3, Quadrangle({-48, -257}, {1048, -257}, {-48, 130}, {1048, 130})}, Case{0, zone}, Case{6, zone}}) {
        EXPECT_EQ(MRTDDetector::documentQuadFromZone(zone, c.code), c.document) << c.code;
        // The outline of a zone seen square on extends in the same way.
        const QuadPoints outline = {cv::Point2f(0, 0), cv::Point2f(1000, 0), cv::Point2f(0, 100),
                                    cv::Point2f(1000, 100)};
        EXPECT_EQ(MRTDDetector::documentQuadFromOutline(outline, c.code), c.document) << c.code;
    }
    // A zone seen in perspective, 100 pixels high at its left end and 80 at
    // its right: each side of the document reaches up and down by its own
    // end's height (TD3: 6.6 times above, 0.27 below), and the top edge
    // slopes as the document's does.
    const QuadPoints tilted = {cv::Point2f(0, 0), cv::Point2f(1000, 10), cv::Point2f(0, 100), cv::Point2f(1000, 90)};
    // The edges are prolonged first and the heights taken there. At x = -40 the top edge is at
    // -0.4 and the height is 100.8, so the corner is at -0.4 - 6.6 x 100.8 = -665.7, rounded to
    // -666. At x = 1040 it is 10.4 - 6.6 x 79.2 = -512.3, so -512.
    EXPECT_EQ(MRTDDetector::documentQuadFromOutline(tilted, 5),
              Quadrangle({-40, -666}, {1040, -512}, {-40, 128}, {1040, 111}));
}

TEST(MRTDDetector, CardOutlineReplacesTheDocumentOnlyWhenItAgrees) {
    // H = 200: upper corners may move 24 pixels, lower ones 14.
    const Quadrangle document({100, 100}, {400, 100}, {100, 300}, {400, 300});
    struct Case {
        const char* name;
        Quadrangle card;
        bool used;
    };
    // The shifts are measured against the document's height of 200: 13 pixels are 6.5 % and pass
    // the lower corners' limit of 7 %, 15 are 7.5 % and do not. The upper corners have 12 %, so 22
    // pixels pass and 26 do not. One corner out of its limit rejects the whole card.
    const Case cases[] = {
        {"lower corners 3 %", Quadrangle({400, 106}, {100, 106}, {400, 306}, {100, 306}), true},
        {"lower corners 6.5 %", Quadrangle({100, 113}, {400, 113}, {100, 313}, {400, 313}), true},
        {"lower corners 7.5 %", Quadrangle({100, 115}, {400, 115}, {100, 315}, {400, 315}), false},
        {"upper corners 11 %", Quadrangle({100, 122}, {400, 122}, {100, 300}, {400, 300}), true},
        {"upper corners 13 %", Quadrangle({100, 126}, {400, 126}, {100, 300}, {400, 300}), false},
        {"two corners on one", Quadrangle({100, 100}, {400, 100}, {250, 300}, {900, 900}), false},
    };
    for (const Case& c : cases) {
        const std::optional<Quadrangle> r = MRTDDetector::cardReplacement(document, c.card);
        EXPECT_EQ(r.has_value(), c.used) << c.name;
        if (r) {
            // The first card lists its right corners before its left ones. The replacement must
            // still come back in the document's own order, or the later dewarp would mirror the
            // image.
            EXPECT_EQ(r->upperLeft().x, 100) << c.name;
            EXPECT_EQ(r->lowerRight().x, 400) << c.name;
        }
    }
    // A narrow document (100 x 200): upper corners moved within their 24
    // pixels change the area by more than a quarter.
    const Quadrangle narrow({100, 100}, {200, 100}, {100, 300}, {200, 300});
    // The document's area is 100 x 200 = 20000. The first card has (148 + 100) / 2 x 200 = 24800,
    // a ratio of 1.24, the second (134 + 100) / 2 x 216 = 25272, a ratio of 1.26. The corners stay
    // within their distance limits in all four cases, so the area alone decides. The first case
    // also shows that a shift of exactly 24 pixels is allowed.
    const Case areaCases[] = {
        {"area 1.24", Quadrangle({76, 100}, {224, 100}, {100, 300}, {200, 300}), true},
        {"area 1.26", Quadrangle({83, 84}, {217, 84}, {100, 300}, {200, 300}), false},
        {"area 0.76", Quadrangle({117, 116}, {183, 116}, {100, 300}, {200, 300}), true},
        {"area 0.70", Quadrangle({117, 116}, {183, 116}, {107, 300}, {193, 300}), false},
    };
    for (const Case& c : areaCases) {
        const std::optional<Quadrangle> r = MRTDDetector::cardReplacement(narrow, c.card);
        EXPECT_EQ(r.has_value(), c.used) << c.name;
        if (r) {
            EXPECT_EQ(*r, c.card) << c.name;
        }
    }
}

// An engine that reads nothing: it returns a result without blocks, with the flipped flag it was
// built with, and records how often and with what it was called. Tests use it to see whether a
// zone was read at all without loading a model; tests that compare text need the real engine.
class CountingEngine : public ocr::ClassicOcrEngine {
public:
    explicit CountingEngine(bool flipped) : flipped_(flipped) {}
    ocr::OcrResult recognize(const cv::Mat& image, const ocr::TarvicEngineOptions& options,
                             OcrEngineDelegate&) override {
        ++calls;
        lastSize = image.size();
        lastDocumentType = options.documentType_;
        ocr::OcrResult r;
        r.flipped_ = flipped_;
        return r;
    }
    bool flipped_;
    int calls = 0;
    cv::Size lastSize;
    int lastDocumentType = -1;
};

// Installs a CountingEngine for the length of a scope. The raw pointer is taken before ownership
// moves to the shared slot, and it is good for reading the counters as long as no other engine is
// installed. The destructor empties the slot so that the next test does not meet this engine.
struct EngineSlot {
    explicit EngineSlot(bool flipped = false) {
        auto e = std::make_unique<CountingEngine>(flipped);
        engine = e.get();
        installSharedTarvicEngine(std::move(e));
    }
    ~EngineSlot() { installSharedTarvicEngine(nullptr); }
    CountingEngine* engine;
};

class OcrDelegate : public RecognizerDelegate {
public:
    // The name arrives as a view, so it is copied into a string that outlives the call.
    void onOcrResult(const ocr::OcrResult&, std::string_view name) override { names.emplace_back(name); }
    std::vector<std::string> names;
};

// The contexts in these tests get a plain pointer to the frame, so the returned owner has to stay
// in scope until the last detect() on that context.
std::unique_ptr<mv::MatCameraFrame> makeFrame(const cv::Mat& bgr) {
    mv::MatFrameOptions options;
    options.isStillImage = true;
    return std::make_unique<mv::MatCameraFrame>(bgr, options, nullptr, nullptr);
}

// The default specifications are cleared first, so the detector accepts just the presets named.
// initialize() has to run before detect(), which is why the detector is handed out already
// initialized.
MRTDDetectorEntity makeDetector(bool fullDocument, std::vector<int> presets = {0, 1, 2}) {
    MRTDDetector::Settings settings;
    settings.detectFullDocument = fullDocument;
    settings.specifications.clear();
    for (int p : presets) settings.specifications.push_back(MRTDSpecification::createFromPreset(p));
    MRTDDetectorEntity detector(settings);
    detector.initialize();
    return detector;
}

// Two detectors look at the same frame through one context, the first for the zone alone and the
// second for the document. A document's code is its zone's code plus 3, so 3, 4 and 5 become 6, 7
// and 8, and the zone's own location and height stay available beside those of the document.
TEST(MRTDDetector, ReportsZoneOrDocumentOfEachLayout) {
    struct Case {
        Layout layout;
        std::uint8_t zoneCode;
        float zoneHeight;
        float documentHeight;
    };
    const Case cases[] = {{Layout::kTD1, 3, 0.55f, 2.12f}, {Layout::kTD2, 4, 0.4f, 2.91f}, {Layout::kTD3, 5, 0.4f, 3.46f}};
    EngineSlot slot;
    for (const Case& c : cases) {
        const mrz_scenes::RenderedScene scene = mrz_scenes::render({c.layout, {1280, 720}, 3.0, 0.55});
        auto frame = makeFrame(scene.bgr);
        RecognitionContext context;
        OcrDelegate delegate;
        context.setDelegate(&delegate);
        context.cameraFrame_ = frame.get();
        MRTDDetectorEntity zoneOnly = makeDetector(false);
        MRTDDetectorEntity document = makeDetector(true);
        // The order is part of the test: this call searches and reads the zone and fills the cache
        // slots, and the next one must find them filled.
        zoneOnly.detect(context);
        document.detect(context);
        const auto& z = zoneOnly.result();
        EXPECT_EQ(z.detectionCode_, c.zoneCode);
        EXPECT_EQ(z.detectionStatus_, 1);
        EXPECT_FLOAT_EQ(z.physicalHeightInInches_, c.zoneHeight);
        EXPECT_EQ(z.detectionLocation_, z.mrzLocation_);
        EXPECT_EQ(z.specification_.mrtdDetectionCode_, c.zoneCode);
        const auto& d = document.result();
        EXPECT_EQ(d.detectionCode_, c.zoneCode + 3);
        EXPECT_EQ(d.detectionStatus_, 1);
        EXPECT_FLOAT_EQ(d.physicalHeightInInches_, c.documentHeight);
        EXPECT_FLOAT_EQ(d.mrzPhysicalHeightInInches_, c.zoneHeight);
        EXPECT_EQ(d.mrzLocation_, z.mrzLocation_);
        // The document extends the zone's outline in perspective; for a
        // document seen square on its lower corners, next to the zone, are
        // those of the zone's quadrangle within a few pixels (the upper ones
        // differ more: the outline's height is the lines' distance, the
        // quadrangle's the centres' spread).
        const auto* outline = static_cast<const QuadPoints*>(context.pointerAt(kCacheSlotMrzOutline));
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(d.detectionLocation_, MRTDDetector::documentQuadFromOutline(*outline, c.zoneCode));
        const Quadrangle fromZone = MRTDDetector::documentQuadFromZone(z.mrzLocation_, c.zoneCode);
        for (int k = 2; k < 4; ++k) {
            EXPECT_NEAR(d.detectionLocation_.points_[std::size_t(k)].x, fromZone.points_[std::size_t(k)].x, 12) << k;
            EXPECT_NEAR(d.detectionLocation_.points_[std::size_t(k)].y, fromZone.points_[std::size_t(k)].y, 12) << k;
        }
        // The second detector reused the first one's search and reading.
        EXPECT_TRUE(document.pImpl_->finder.lastFactors().empty());
        // The delegate hears of the text once, though two detectors report it. The second detector
        // keeps a text object of its own, while the cache slot goes on pointing into the first,
        // which therefore has to live as long as the context is used.
        EXPECT_EQ(delegate.names, std::vector<std::string>{"MrtdDetection"});
        EXPECT_EQ(d.ocrResult_, &document.pImpl_->zoneText);
        EXPECT_EQ(context.pointerAt(kCacheSlotMrzText), &zoneOnly.pImpl_->zoneText);
    }
    // Three layouts and six detections cost three readings. The zone reaches the engine as a strip
    // 100 pixels high, with the document type from defaultZoneOptions().
    EXPECT_EQ(slot.engine->calls, 3);
    EXPECT_EQ(slot.engine->lastSize.height, 100);
    EXPECT_EQ(slot.engine->lastDocumentType, 11);
}

// Photos of the documents table's tuning rows: turned by -15 degrees and
// tilted by 8, or less than half the photo wide.
mrz_scenes::Photo tablePhoto(Layout layout, double width, double tilt, int background, unsigned seed) {
    mrz_scenes::Photo p;
    p.layout = layout;
    p.documentWidth = width;
    p.rotationDegrees = -15.0;
    p.tiltDegrees = tilt;
    p.backgroundKind = background;
    p.lightFalloff = background == 1 ? 0.7 : 1.0;
    p.seed = seed;
    return p;
}

TEST(MRTDDetector, DocumentOfATiltedPhotoFollowsItsPerspective) {
    // Extended from the zone's quadrangle, these documents' corners were
    // 5.2 %, 5.1 % and 5.8 % of the diagonal away from the truth.
    EngineSlot slot;
    for (const Layout layout : {Layout::kTD1, Layout::kTD2, Layout::kTD3}) {
        const mrz_scenes::Photo photo = tablePhoto(layout, 0.75, 8.0, 0, 7);
        const mrz_scenes::RenderedScene scene = mrz_scenes::renderPhoto(photo);
        auto frame = makeFrame(scene.bgr);
        RecognitionContext context;
        context.cameraFrame_ = frame.get();
        MRTDDetectorEntity detector = makeDetector(true);
        detector.detect(context);
        // The document codes run from 6 to 8 in the order of the Layout values, so this line
        // depends on those values being 0, 1 and 2.
        ASSERT_EQ(detector.result().detectionCode_, 6 + int(layout)) << int(layout);
        const double limit = 0.02 * std::hypot(photo.frame.width, photo.frame.height);
        const std::array<cv::Point2f, 4>& truth = scene.document;  // upper-left, upper-right, lower-right, lower-left
        for (int k = 0; k < 4; ++k) {
            const cv::Point_<short> p = detector.result().detectionLocation_.points_[std::size_t(k)];
            // The truth runs around the document while points_ runs row by row, so the lower two
            // are exchanged: 5 - k takes 2 to 3 and 3 to 2.
            EXPECT_LT(cv::norm(cv::Point2f(p.x, p.y) - truth[std::size_t(k < 2 ? k : 5 - k)]), limit)
                << int(layout) << " corner " << k;
        }
    }
}

TEST(MRTDDetector, ZoneOfASmallPassportPageIsFound) {
    // A page 45 % of the photo wide: its filler characters have fewer dark
    // pixels than a 38400th of the photo, and the zone is found only when
    // smaller characters are admitted.
    EngineSlot slot;
    const mrz_scenes::RenderedScene scene = mrz_scenes::renderPhoto(tablePhoto(Layout::kTD3, 0.45, 0.0, 1, 2));
    auto frame = makeFrame(scene.bgr);
    RecognitionContext context;
    context.cameraFrame_ = frame.get();
    MRTDDetectorEntity detector = makeDetector(false);
    detector.detect(context);
    EXPECT_EQ(detector.result().detectionCode_, MRTDDetector::Result::kZoneTD3);
    // Three usual attempts, two admitting small characters.
    EXPECT_EQ(detector.pImpl_->finder.lastFactors().size(), 5u);
}

// A zone of a kind that is not among the specifications is found but not reported, and neither is
// anything on a frame without a zone. In both cases the result stays at code 0.
TEST(MRTDDetector, UnacceptedKindsAndEmptyFramesReportNothing) {
    EngineSlot slot;
    const mrz_scenes::RenderedScene td1 = mrz_scenes::render({Layout::kTD1, {1280, 720}, 0.0, 0.55});
    auto frame = makeFrame(td1.bgr);
    RecognitionContext context;
    context.cameraFrame_ = frame.get();
    MRTDDetectorEntity onlyTd3 = makeDetector(true, {2});
    onlyTd3.detect(context);
    // The internal record keeps what was found, a TD1, while the public result stays empty. The
    // record is what other detectors on this context share, so it must not depend on what this one
    // accepts.
    EXPECT_EQ(onlyTd3.pImpl_->zoneRecord.detectionCode_, 3);
    EXPECT_EQ(onlyTd3.result().detectionCode_, 0);
    EXPECT_EQ(onlyTd3.result().detectionStatus_, 0);
    MRTDDetectorEntity emptySpec = makeDetector(true, {7});
    emptySpec.detect(context);
    EXPECT_EQ(emptySpec.result().detectionCode_, 0);
    // The kind is checked before the text is read, so a rejected zone never costs a call of the
    // engine.
    EXPECT_EQ(slot.engine->calls, 0);

    const cv::Mat blank = mrz_scenes::background({1280, 720}, 3);
    auto empty = makeFrame(blank);
    RecognitionContext emptyContext;
    emptyContext.cameraFrame_ = empty.get();
    MRTDDetectorEntity first = makeDetector(true), second = makeDetector(true);
    first.detect(emptyContext);
    second.detect(emptyContext);
    EXPECT_EQ(first.result().detectionCode_, 0);
    EXPECT_EQ(second.result().detectionCode_, 0);
    // A search without success is cached as well. The first detector makes its three attempts, the
    // second makes none, and the slot points to the first one's record with code 0. Otherwise each
    // further detector would search an empty frame again.
    EXPECT_EQ(first.pImpl_->finder.lastFactors().size(), 3u);
    EXPECT_TRUE(second.pImpl_->finder.lastFactors().empty());
    EXPECT_EQ(emptyContext.pointerAt(kCacheSlotMrzDetection), &first.pImpl_->zoneRecord);
}

// Checks two things: how the card detector is set up from the derived outline for each frame
// orientation, and when its outline takes the derived one's place. The first part ends with a card
// too far from the derived corners, the second brings the two together by correction factors.
TEST(MRTDDetector, CardDetectorRefinesTheDocument) {
    EngineSlot slot;
    const mrz_scenes::RenderedScene scene = mrz_scenes::render({Layout::kTD1, {1280, 720}, 3.0, 0.55});
    struct Case {
        int orientation;
        std::uint8_t mode;
        bool reciprocal;
    };
    // A landscape frame (orientation 1 or 3) is searched in landscape mode
    // with the card's own ratio; a portrait one in portrait mode, and, the
    // document's left edge being vertical, with the ratio turned.
    for (const Case& c : {Case{1, scanner::DocumentSpecification::kLandscapeOnly, false},
                          Case{3, scanner::DocumentSpecification::kLandscapeOnly, false},
                          Case{0, scanner::DocumentSpecification::kPortraitOnly, true},
                          Case{2, scanner::DocumentSpecification::kPortraitOnly, true}}) {
        mv::MatFrameOptions options;
        options.isStillImage = true;
        options.orientation = c.orientation;
        mv::MatCameraFrame frame(scene.bgr, options, nullptr, nullptr);
        RecognitionContext context;
        context.cameraFrame_ = &frame;
        MRTDDetector::Settings settings;
        settings.useCardDetector = true;
        MRTDDetectorEntity detector(settings);
        detector.initialize();
        detector.detect(context);
        ASSERT_EQ(detector.result().detectionCode_, MRTDDetector::Result::kDocumentTD1) << c.orientation;
        const auto* outline = static_cast<const QuadPoints*>(context.pointerAt(kCacheSlotMrzOutline));
        ASSERT_NE(outline, nullptr);
        const Quadrangle derived = MRTDDetector::documentQuadFromOutline(*outline, 3);

        const auto& card = detector.pImpl_->cardDetector->settings_;
        // A threshold of one stable detection lets the card detector answer within the single
        // frame it is given here.
        EXPECT_EQ(card.numStableDetectionsThreshold, 1);
        EXPECT_TRUE(card.useSpecificationAspectRatio);
        ASSERT_EQ(card.specifications.size(), 1u);
        const scanner::DocumentSpecification& searched = card.specifications[0];
        EXPECT_EQ(searched.scanningMode_, c.mode) << c.orientation;
        const double ratio = 85.6 / 53.98;
        EXPECT_DOUBLE_EQ(searched.aspectRatio_, c.reciprocal ? 1.0 / ratio : ratio) << c.orientation;
        // The card's expected size: the derived document's width over the
        // largest card that fits the frame.
        const double fit = std::min(1280.0 / searched.aspectRatio_, 720.0);
        EXPECT_DOUBLE_EQ(searched.landscapeScale_.first, quadMeanSides(derived).height / fit) << c.orientation;
        EXPECT_DOUBLE_EQ(searched.landscapeScale_.second, 0.17);
        EXPECT_EQ(searched.portraitScale_, searched.landscapeScale_);

        // This card's zone sits higher than the fixed extension expects: the
        // card's lower corners are far from the derived ones, and the
        // derived outline stays.
        EXPECT_EQ(detector.result().detectionLocation_, derived) << c.orientation;
    }

    // Correction factors that bring the derived outline within a few pixels
    // of the card: the card detector's outline replaces it.
    mv::MatFrameOptions options;
    options.isStillImage = true;
    mv::MatCameraFrame frame(scene.bgr, options, nullptr, nullptr);
    MRTDDetector::Settings settings;
    settings.useCardDetector = true;
    // This detector has no correction factors and yields the plain derived outline, from which the
    // factors are worked out. The refined detector below gets a context of its own, so it does not
    // start from this one's cached zone.
    MRTDDetectorEntity plain = makeDetector(true);
    RecognitionContext first;
    first.cameraFrame_ = &frame;
    plain.detect(first);
    const Quadrangle d = plain.result().detectionLocation_;
    const std::array<cv::Point2f, 4>& truth = scene.document;  // upper-left, upper-right, lower-right, lower-left
    // Gives a position as a fraction of the way between two edges: with edges at 100 and 500, a
    // value of 120 is 20 / 400 = 0.05. Results below 0 or above 1 lie outside the edges and
    // stretch the outline rather than cut it. The four factors are left, right, top and bottom.
    const auto along = [](double v, double from, double to) { return float((v - from) / (to - from)); };
    settings.correctionFactors = MRTDDetector::CorrectionFactors{
        {along(truth[0].x, d.upperLeft().x, d.upperRight().x), along(truth[1].x, d.upperLeft().x, d.upperRight().x),
         along(truth[0].y, d.upperLeft().y, d.lowerLeft().y), along(truth[3].y, d.upperLeft().y, d.lowerLeft().y)}};
    MRTDDetectorEntity refined(settings);
    refined.initialize();
    RecognitionContext second;
    second.cameraFrame_ = &frame;
    refined.detect(second);
    const auto& f = settings.correctionFactors->factors;
    // Repeats the correction by hand, horizontal first and vertical second, to know the outline
    // the card detector's answer is compared with.
    const Quadrangle corrected = mv::cropQuadrangleVertically(mv::cropQuadrangleHorizontally(d, f[0], f[1]), f[2], f[3]);
    ASSERT_EQ(refined.result().detectionCode_, MRTDDetector::Result::kDocumentTD1);
    // Being unequal to the corrected outline and equal to the card detector's shows that the
    // replacement took place. The limits below then show that it pays: 5 pixels from the true card
    // against 12 for the corrected outline.
    EXPECT_NE(refined.result().detectionLocation_, corrected);
    EXPECT_EQ(refined.result().detectionLocation_, refined.pImpl_->cardDetector->result().detectionLocation_);
    for (int k = 0; k < 4; ++k) {
        const cv::Point_<short> p = refined.result().detectionLocation_.points_[std::size_t(k)];
        const cv::Point_<short> q = corrected.points_[std::size_t(k)];
        const cv::Point2f card = truth[std::size_t(k < 2 ? k : 5 - k)];
        EXPECT_LT(cv::norm(cv::Point2f(p.x, p.y) - card), 5.0) << k;
        EXPECT_LT(cv::norm(cv::Point2f(q.x, q.y) - card), 12.0) << k;
    }
}

// When the engine reports that the text was upside down, the zone is given a half turn, so that
// its upper-left corner is where the text begins.
TEST(MRTDDetector, FlippedTextTurnsTheZone) {
    EngineSlot slot(true);
    const mrz_scenes::RenderedScene scene = mrz_scenes::render({Layout::kTD3, {1280, 720}, 0.0, 0.45});
    auto frame = makeFrame(scene.bgr);
    RecognitionContext context;
    context.cameraFrame_ = frame.get();
    MRTDDetectorEntity detector = makeDetector(false);
    detector.detect(context);
    const Quadrangle& found = detector.pImpl_->zoneRecord.mrzLocation_;
    const Quadrangle& turned = detector.result().mrzLocation_;
    // A half turn exchanges the diagonal corners, upper-left with lower-right and upper-right with
    // lower-left. The internal record keeps the zone as it was found, and just the reported
    // location is turned.
    EXPECT_EQ(turned, Quadrangle(found.lowerRight(), found.lowerLeft(), found.upperRight(), found.upperLeft()));
    EXPECT_EQ(detector.result().detectionLocation_, turned);
}

TEST(MRTDDetector, WithoutEngineTheZoneIsReportedWithoutText) {
    installSharedTarvicEngine(nullptr);
    const mrz_scenes::RenderedScene scene = mrz_scenes::render({Layout::kTD2, {1280, 720}, -4.0, 0.45});
    auto frame = makeFrame(scene.bgr);
    RecognitionContext context;
    context.cameraFrame_ = frame.get();
    MRTDDetectorEntity detector = makeDetector(false);
    detector.detect(context);
    EXPECT_EQ(detector.result().detectionCode_, 4);
    // Without an engine the text is an empty result and not a null pointer, so missing text is
    // recognised by blocks_ being empty. The zone itself is still reported.
    ASSERT_NE(detector.result().ocrResult_, nullptr);
    EXPECT_TRUE(detector.result().ocrResult_->blocks_.empty());
}

// A zone record put into the cache by hand skips the search. Its code and status claim a TD3, but
// its corners are left at their defaults, so it has no size to dewarp to and the detection must
// fail at that step.
TEST(MRTDDetector, FailedZoneDewarpClearsTheText) {
    EngineSlot slot;
    MRTDDetectorEntity detector = makeDetector(false);
    detector.pImpl_->zoneText.flipped_ = true;  // text of an earlier frame
    const cv::Mat image(720, 1280, CV_8UC3, cv::Scalar(200, 200, 200));
    auto frame = makeFrame(image);
    RecognitionContext context;
    context.cameraFrame_ = frame.get();
    MRTDDetector::Result record;
    record.detectionCode_ = 5;
    record.detectionStatus_ = 1;
    context.store(kCacheSlotMrzDetection, static_cast<const void*>(&record));  // a zone without extent
    detector.detect(context);
    EXPECT_EQ(detector.result().detectionCode_, 0);
    // The flag set at the start stands for old text. Its being gone shows that the failed dewarp
    // replaced the text, which would otherwise be taken for this frame's. The cleared text is put
    // into the cache slot too, so later detectors do not pick up anything older.
    EXPECT_FALSE(detector.pImpl_->zoneText.flipped_);
    EXPECT_EQ(context.pointerAt(kCacheSlotMrzText), &detector.pImpl_->zoneText);
    EXPECT_EQ(slot.engine->calls, 0);
}

// The second finder is there just with optimizeForBlackBackgrounds, and it runs after the usual
// one has come back empty. Whether it searched is seen from its list of factors, which stays empty
// if it was not called; a frame without any zone makes both finders search.
TEST(MRTDDetector, DarkBackgroundFinderSearchesOnlyWhenTheFirstFindsNothing) {
    EngineSlot slot;
    const mrz_scenes::RenderedScene scene = mrz_scenes::render({Layout::kTD3, {1280, 720}, 2.0, 0.62});
    const mrz_scenes::RenderedScene lightOnDark = mrz_scenes::render({Layout::kTD3, {1280, 720}, -3.0, 0.62, true});
    const cv::Mat blank = mrz_scenes::background({1280, 720}, 5);
    struct Case {
        const char* name;
        cv::Mat image;
        bool darkSearched;
        std::uint8_t code;
    };
    for (const Case& c : {Case{"zone", scene.bgr, false, 5}, Case{"light on dark", lightOnDark.bgr, true, 5},
                          Case{"no zone", blank, true, 0}}) {
        auto frame = makeFrame(c.image);
        MRTDDetector::Settings settings;
        settings.detectFullDocument = false;
        settings.optimizeForBlackBackgrounds = true;
        MRTDDetectorEntity detector(settings);
        detector.initialize();
        ASSERT_TRUE(detector.pImpl_->darkFinder);
        RecognitionContext context;
        context.cameraFrame_ = frame.get();
        detector.detect(context);
        EXPECT_EQ(detector.result().detectionCode_, c.code) << c.name;
        EXPECT_EQ(detector.pImpl_->darkFinder->lastFactors().empty(), !c.darkSearched) << c.name;
    }
    EXPECT_FALSE(makeDetector(false).pImpl_->darkFinder);
}

// Turns a result into one string per line, block after block, to be compared with the lines that
// were printed. A line holding nothing but spacers still adds an empty string, so it would make
// the comparison fail. The cast to char is enough because zones use plain ASCII letters, digits
// and the filler sign.
std::vector<std::string> textLines(const ocr::OcrResult& result) {
    std::vector<std::string> lines;
    for (const ocr::OcrBlock& block : result.blocks_) {
        for (const ocr::OcrLine& line : block.lines_) {
            std::string text;
            for (const ocr::CharWithVariants& c : line.chars_)
                if (c.char_.value > ' ') text += char(c.char_.value);  // spacers and line ends left out
            lines.push_back(text);
        }
    }
    return lines;
}

TEST(MRTDDetector, ReadsTheZoneWithTheTravelDocumentModel) {
    // The path has to be set before the first detection, because the library's engine is built on
    // first use and takes its model from the resources.
    setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    installSharedTarvicEngine(nullptr);  // the library's own engine is built on first use
    for (Layout layout : {Layout::kTD1, Layout::kTD2, Layout::kTD3}) {
        const mrz_scenes::RenderedScene scene = mrz_scenes::render({layout, {1280, 720}, 2.0, 0.62});
        auto frame = makeFrame(scene.bgr);
        RecognitionContext context;
        context.cameraFrame_ = frame.get();
        MRTDDetectorEntity first = makeDetector(false), second = makeDetector(true);
        first.detect(context);
        ASSERT_NE(first.result().detectionCode_, 0);
        ASSERT_NE(first.result().ocrResult_, nullptr);
        EXPECT_EQ(textLines(*first.result().ocrResult_), scene.lines);
        // The second detector must report the same text although the zone has already been read
        // for this context.
        second.detect(context);
        EXPECT_EQ(textLines(*second.result().ocrResult_), scene.lines);
    }
    // Both settings are global, so engine and path are put back for the tests that follow.
    installSharedTarvicEngine(nullptr);
    setResourcesBundlePath("");
}

// Light print on a dark card is found by the dark finder and has to come out like dark print on a
// light card: same code, same lines, not flipped. The zone's corners are checked as well, since
// text read correctly from a zone turned by half would leave the location wrong.
TEST(MRTDDetector, ReadsLightPrintOnADarkCardUpright) {
    setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    installSharedTarvicEngine(nullptr);
    const mrz_scenes::RenderedScene scene = mrz_scenes::render({Layout::kTD1, {1280, 720}, 4.0, 0.62, true});
    auto frame = makeFrame(scene.bgr);
    RecognitionContext context;
    context.cameraFrame_ = frame.get();
    MRTDDetector::Settings settings;
    settings.optimizeForBlackBackgrounds = true;
    MRTDDetectorEntity first(settings);
    first.initialize();
    MRTDDetectorEntity second = makeDetector(false);  // no dark finder of its own: it reads the shared zone
    first.detect(context);
    ASSERT_FALSE(first.pImpl_->darkFinder->lastFactors().empty());
    const auto& r = first.result();
    EXPECT_EQ(r.detectionCode_, MRTDDetector::Result::kDocumentTD1);
    EXPECT_EQ(r.detectionStatus_, 1);
    ASSERT_NE(r.ocrResult_, nullptr);
    EXPECT_FALSE(r.ocrResult_->flipped_);
    EXPECT_EQ(textLines(*r.ocrResult_), scene.lines);
    // Read with the light-document contrast on inverted gray levels.
    ASSERT_TRUE(first.pImpl_->darkZoneDewarper);
    EXPECT_FLOAT_EQ(first.pImpl_->darkZoneDewarper->params()->avgPercPatchSize(), 0.0708f);
    EXPECT_EQ(first.pImpl_->darkZoneDewarper->params()->colorConverter()->convert(10, 10, 10), 246);
    // Upright: the zone's upper-left corner is where the print's is, not
    // half a turn away.
    const cv::Point2f upperLeft(r.mrzLocation_.upperLeft().x, r.mrzLocation_.upperLeft().y);
    EXPECT_LT(cv::norm(upperLeft - scene.zone[0]), 40.0);
    // A detector without its own dark finder reading the zone afterwards
    // reads it the same way.
    context.store(kCacheSlotMrzText, nullptr);
    second.detect(context);
    EXPECT_EQ(second.result().detectionCode_, MRTDDetector::Result::kZoneTD1);
    EXPECT_EQ(textLines(*second.result().ocrResult_), scene.lines);
    installSharedTarvicEngine(nullptr);
    setResourcesBundlePath("");
}

}  // namespace mrtd_detector_test
}  // namespace qzx::detector::Detectors
