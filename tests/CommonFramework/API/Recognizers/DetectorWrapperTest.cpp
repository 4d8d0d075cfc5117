/*
 * Checks the public wrappers of the document and MRTD detectors against the native objects beneath
 * them, mostly by writing on one side and reading on the other. Copies of a specification share
 * one native object, whereas a document detector takes native copies of the specifications it is
 * given. A result fetched from a detector is a live view of its native result, and copy() turns it
 * into a snapshot that no longer follows it. Settings have to be made before initialize(), because
 * the setters tried here throw until terminate() is called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVDocumentDetector.h"
#include "CommonFramework/API/Recognizers/QZVMrtdDetector.h"
#include "CommonFramework/API/Utils/QZVException.h"

namespace {

using scanner::DocumentSpecification;

TEST(DetectorWrapperTest, MrtdDetectorDefaultsCopiesAndGuards) {
    auto detector = QZVMrtdDetector::create();
    EXPECT_TRUE(detector->detectFullDocument());
    EXPECT_FALSE(detector->useCardDetector());
    const auto& specifications = detector->detector().settings_.specifications;
    ASSERT_EQ(specifications.size(), 3u);
    // The default list holds three specifications in the order of their native codes, 3, 4 and 5.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(specifications[i].mrtdDetectionCode_, 3 + i);

    detector->setUseCardDetector(true);
    detector->detector().settings_.optimizeForBlackBackgrounds = true;
    // One entry replaces the default three, so a copy that fell back to the defaults would show by
    // its size. Preset 2 has native code 5. The flag in the line before is written straight to the
    // native settings, which shows that the copy takes those over too.
    detector->setMrtdSpecifications({QZVMrtdSpecification::createFromPreset(2)});
    auto copy = std::dynamic_pointer_cast<QZVMrtdDetector>(detector->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->detectFullDocument());
    EXPECT_TRUE(copy->useCardDetector());
    EXPECT_TRUE(copy->detector().settings_.optimizeForBlackBackgrounds);
    ASSERT_EQ(copy->detector().settings_.specifications.size(), 1u);
    EXPECT_EQ(copy->detector().settings_.specifications[0].mrtdDetectionCode_, 5);

    // More than three kinds do not fit: refused, nothing changed.
    std::vector<std::shared_ptr<QZVMrtdSpecification>> four(4, QZVMrtdSpecification::createFromPreset(0));
    // The list repeats one shared specification four times; only its length matters, because three
    // is the most that fits. The earlier list of one entry has to survive the refusal.
    try {
        detector->setMrtdSpecifications(four);
        FAIL() << "no exception";
    } catch (const QZVException& e) {
        EXPECT_EQ(e.name(), "QZX(InvalidArgumentException)");
    }
    EXPECT_EQ(detector->detector().settings_.specifications.size(), 1u);

    // From here until terminate() the detector counts as in use, and the three setters must throw
    // without changing anything. The state belongs to each detector, so the copy made earlier
    // stays free.
    detector->detector().initialize();
    EXPECT_THROW(detector->setDetectFullDocument(false), QZVException);
    EXPECT_THROW(detector->setUseCardDetector(false), QZVException);
    EXPECT_THROW(detector->setMrtdSpecifications({}), QZVException);
    EXPECT_TRUE(detector->detectFullDocument());
    EXPECT_FALSE(copy->detectorImpl()->isInUse());
    detector->detector().terminate();
}

TEST(DetectorWrapperTest, MrtdSpecificationPresetsAreShared) {
    EXPECT_EQ(QZVMrtdSpecification::createFromPreset(1)->mrtd()->mrtdDetectionCode_, 4);
    EXPECT_EQ(QZVMrtdSpecification::createFromPreset(2)->mrtd()->mrtdDetectionCode_, 5);
    // A preset number outside the known ones gives native code 3 and is not an error.
    EXPECT_EQ(QZVMrtdSpecification::createFromPreset(7)->mrtd()->mrtdDetectionCode_, 3);
    EXPECT_EQ(QZVMrtdSpecification::createFromPreset(-1)->mrtd()->mrtdDetectionCode_, 3);
    auto specification = QZVMrtdSpecification::createFromPreset(0);
    auto copy = specification->copy();
    EXPECT_EQ(copy->mrtd(), specification->mrtd());
    // Both wrappers point at the same native object, and each holds one reference to it, which
    // makes two.
    EXPECT_EQ(specification->mrtd()->referenceCount(), 2u);
}

TEST(DetectorWrapperTest, DocumentSpecificationFromAspectAndHeight) {
    // The first argument is the aspect ratio and the second the height in inches. The remaining
    // values checked here are the defaults that such a specification starts with.
    auto specification = QZVDocumentSpecification::create(1.5, 2.5);
    EXPECT_FLOAT_EQ(specification->physicalSizeInInches(), 2.5);
    EXPECT_DOUBLE_EQ(specification->document()->aspectRatio_, 1.5);
    EXPECT_DOUBLE_EQ(specification->maxAngle(), 25.0);
    EXPECT_EQ(specification->xRange(), (QZVRange{-1, 1}));
    EXPECT_EQ(specification->yRange(), (QZVRange{-1, 1}));
    EXPECT_EQ(specification->portraitScale(), (QZVScale{1, 0}));
    EXPECT_EQ(specification->landscapeScale(), (QZVScale{1, 0}));
    EXPECT_EQ(specification->scanningMode(), 0);
    EXPECT_TRUE(specification->document()->decodingInfos_.empty());
    EXPECT_EQ(specification->document()->referenceCount(), 1u);

    // Public mode -> native byte -> public mode.
    const struct {
        int64_t set;
        uint8_t native;
        int64_t read;
    } modes[] = {{1, 0, 1}, {2, 1, 1}, {0, 2, 0}};
    // The mapping loses information: modes 1 and 2 are stored as native 0 and 1, but both read
    // back as 1. Mode 0 is stored as 2 and reads back as 0.
    for (const auto& m : modes) {
        specification->setScanningMode(m.set);
        EXPECT_EQ(specification->document()->scanningMode_, m.native) << m.set;
        EXPECT_EQ(specification->scanningMode(), m.read) << m.set;
    }
    // An unknown public mode is stored as native 2, just like mode 0. An unknown native byte,
    // written directly below, reads back as mode 0.
    specification->setScanningMode(3);
    EXPECT_EQ(specification->document()->scanningMode_, 2);
    specification->document()->scanningMode_ = 3;
    EXPECT_EQ(specification->scanningMode(), 0);

    specification->setPortraitAndLandscapeScale({0.8, 0.1});
    EXPECT_EQ(specification->portraitScale(), (QZVScale{0.8, 0.1}));
    EXPECT_EQ(specification->landscapeScale(), (QZVScale{0.8, 0.1}));
    specification->setXRange({-0.5, 0.25});
    EXPECT_EQ(specification->document()->xRange_, (std::pair<double, double>{-0.5, 0.25}));

    // Copies share the native specification.
    auto copy = specification->copy();
    // The change is made on the copy and read on the original. Code that needs an independent
    // specification can't get one from copy().
    copy->setMaxAngle(10);
    EXPECT_DOUBLE_EQ(specification->maxAngle(), 10);
}

TEST(DetectorWrapperTest, DocumentPresetsMapToNativePresets) {
    using N = DocumentSpecification;
    // Public presets 0 to 6 each have a native preset of their own. Numbers outside the known
    // ones, here 9 and -1, fall back to the ID card.
    const std::pair<int64_t, int> table[] = {{0, N::kIdCard},         {1, N::kId2Card},
                                             {2, N::kCheque},         {3, N::kA4Portrait},
                                             {4, N::kA4Landscape},    {5, N::kIdCardVertical},
                                             {6, N::kId2CardVertical}, {9, N::kIdCard},
                                             {-1, N::kIdCard}};
    for (const auto& [publicPreset, nativePreset] : table) {
        const DocumentSpecification expected = DocumentSpecification::createFromPreset(nativePreset);
        auto specification = QZVDocumentSpecification::createFromPreset(publicPreset);
        EXPECT_DOUBLE_EQ(specification->document()->aspectRatio_, expected.aspectRatio_) << publicPreset;
        EXPECT_EQ(specification->document()->physicalHeightInInches_, expected.physicalHeightInInches_) << publicPreset;
        EXPECT_EQ(specification->document()->scanningMode_, expected.scanningMode_) << publicPreset;
        // Each call makes a new native object with a single owner, so changing one specification
        // made from a preset leaves later ones alone.
        EXPECT_EQ(specification->document()->referenceCount(), 1u);
    }
}

TEST(DetectorWrapperTest, DocumentDetectorTakesCopiesOfTheSpecifications) {
    auto id = QZVDocumentSpecification::createFromPreset(0);
    auto cheque = QZVDocumentSpecification::createFromPreset(2);
    auto detector = QZVDocumentDetector::create({cheque, id});
    EXPECT_EQ(detector->numStableDetectionsThreshold(), 1);
    // A reference to the detector's own list, so the checks below see its present state. The order
    // given to create() is kept: the cheque comes first and the ID card second.
    const auto& natives = detector->detector().settings_.specifications;
    ASSERT_EQ(natives.size(), 2u);
    EXPECT_DOUBLE_EQ(natives[0].aspectRatio_, cheque->document()->aspectRatio_);
    EXPECT_DOUBLE_EQ(natives[1].aspectRatio_, id->document()->aspectRatio_);
    // Later changes to a specification do not reach the detector.
    id->setMaxAngle(5);
    EXPECT_DOUBLE_EQ(natives[1].maxAngle_, 25.0);

    // The threshold is kept in one byte, so a larger number wraps and is not capped: 300 - 256 =
    // 44.
    detector->setNumStableDetectionsThreshold(300);
    EXPECT_EQ(detector->numStableDetectionsThreshold(), 44);
    // Set directly on the native settings, to show that a copy carries over fields other than the
    // threshold.
    detector->detector().settings_.useSpecificationAspectRatio = false;
    auto copy = std::dynamic_pointer_cast<QZVDocumentDetector>(detector->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->numStableDetectionsThreshold(), 44);
    EXPECT_FALSE(copy->detector().settings_.useSpecificationAspectRatio);
    EXPECT_EQ(copy->documentSpecifications(), detector->documentSpecifications());

    // The processing queue reads the threshold: refused while in use.
    detector->detector().initialize();
    EXPECT_THROW(detector->setNumStableDetectionsThreshold(3), QZVException);
    EXPECT_EQ(detector->numStableDetectionsThreshold(), 44);
    detector->detector().terminate();
}

TEST(DetectorWrapperTest, ResultsReadTheNativeResultAndSnapshotsKeepIt) {
    auto document = QZVDocumentDetector::create({QZVDocumentSpecification::createFromPreset(0)});
    auto mrtd = QZVMrtdDetector::create();
    // The corners go row by row, the two upper ones and then the two lower ones, and not around
    // the outline.
    Quadrangle location({1, 2}, {101, 2}, {1, 62}, {101, 62});
    Quadrangle zone({5, 40}, {95, 40}, {5, 60}, {95, 60});

    // References to the native results, which are filled by hand in place of a detection. The
    // heights 2.125, 3.5 and 0.75 are exact in binary, so widening them from float to double
    // leaves them unchanged.
    auto& d = document->detector().result_;
    d.detectionCode_ = 2;
    d.detectionStatus_ = 4;
    d.detectionLocation_ = location;
    d.physicalHeightInInches_ = 2.125f;
    d.specification_.aspectRatio_ = 1.586;
    auto& m = mrtd->detector().result_;
    m.detectionCode_ = 7;
    m.detectionStatus_ = 1;
    m.detectionLocation_ = location;
    m.physicalHeightInInches_ = 3.5f;
    m.mrzLocation_ = zone;
    m.mrzPhysicalHeightInInches_ = 0.75f;
    ocr::OcrResult zoneText("P<UTO");
    // The native result only points at this text, which belongs to the test. A snapshot may
    // outlive such text, so it must hold a null pointer instead.
    m.ocrResult_ = &zoneText;

    auto documentResult = document->result();
    auto documentSnapshot = std::dynamic_pointer_cast<QZVDocumentDetectorResult>(documentResult->copy());
    auto mrtdSnapshot = std::dynamic_pointer_cast<QZVMrtdDetectorResult>(mrtd->result()->copy());
    ASSERT_TRUE(documentSnapshot && mrtdSnapshot);
    // Both native results are reset after the snapshots were taken. What the snapshots still
    // report must come from their own data.
    d = {};
    m = {};

    EXPECT_EQ(documentSnapshot->detectionCode(), 2);
    // Native status 4 reads as public 512, as in the table of the mapping test below.
    EXPECT_EQ(documentSnapshot->detectionStatus(), 512);
    EXPECT_EQ(documentSnapshot->quadrangle()->description(), QZVQuadrangle(location).description());
    EXPECT_DOUBLE_EQ(documentSnapshot->physicalHeightInInches(), 2.125);
    EXPECT_DOUBLE_EQ(documentSnapshot->aspectRatio(), 1.586);
    EXPECT_EQ(mrtdSnapshot->detectionCode(), 2);  // above 2 reads as 2
    EXPECT_EQ(mrtdSnapshot->detectionStatus(), 1);
    EXPECT_DOUBLE_EQ(mrtdSnapshot->physicalHeightInInches(), 3.5);
    EXPECT_EQ(mrtdSnapshot->mrzLocation()->description(), QZVQuadrangle(zone).description());
    // Guards the check before it: as the two quadrangles have different descriptions, a snapshot
    // that returned the document's location for the zone would fail.
    EXPECT_NE(QZVQuadrangle(zone).description(), QZVQuadrangle(location).description());
    EXPECT_DOUBLE_EQ(mrtdSnapshot->mrzPhysicalHeightInInches(), 0.75);
    // The snapshot does not point at text the detector owns.
    EXPECT_EQ(static_cast<const qzx::detector::Detectors::MRTDDetector::Result*>(mrtdSnapshot->detectorResult_v2())
                  ->ocrResult_,
              nullptr);

    // The live views read the native result as it is now, through every base.
    EXPECT_EQ(documentResult->detectionStatus(), 2);
    // The views fetched through the base types read the same reset result: height 0, code 0, and
    // native status 0, which reads as public 2.
    EXPECT_EQ(document->quadWithSizeResult()->physicalHeightInInches(), 0.0);
    EXPECT_EQ(document->quadResult()->detectionCode(), 0);
    EXPECT_EQ(document->baseResult()->detectionStatus(), 2);
    EXPECT_EQ(document->quadWithSizeDetectorImpl(), &document->detector());
}

TEST(DetectorWrapperTest, StatusAndCodeMapping) {
    // Indexed by the native status, so 0 gives 2 and 3 gives 256. The public numbers don't rise
    // with the native ones, and 8, 9 and 255 fall back to 2, the same number that native 0 gives.
    const int64_t statuses[] = {2, 1, 4, 256, 512, 8, 1024, 2048, 2, 2};
    for (int native = 0; native < 10; ++native) {
        EXPECT_EQ(QZVDetectorResult::getDetectorResultDetectionStatusFor(uint8_t(native)), statuses[native]) << native;
    }
    EXPECT_EQ(QZVDetectorResult::getDetectorResultDetectionStatusFor(255), 2);
    EXPECT_EQ(QZVDetectorResult::getDetectorResultDetectionCodeFor(0), 0);
    EXPECT_EQ(QZVDetectorResult::getDetectorResultDetectionCodeFor(1), 1);
    EXPECT_EQ(QZVDetectorResult::getDetectorResultDetectionCodeFor(2), 2);
    // Codes above 2 are held at 2 and do not fall back to 0, so an unknown code doesn't read like
    // the 0 of a reset result.
    EXPECT_EQ(QZVDetectorResult::getDetectorResultDetectionCodeFor(8), 2);
}

}  // namespace
