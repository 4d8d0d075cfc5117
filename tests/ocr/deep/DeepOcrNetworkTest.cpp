/*
 * Checks what the deep OCR network offers without a bound model: its default options, the model
 * table and input geometry, the harmless results of calls on an unbound network, and the release
 * of a detections record. No test here binds a model, so the network tests rely on finding none
 * bound. The last test builds a record by hand from allocator blocks and follows the block count
 * through its release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <variant>

#include "core/runtime/Log.h"
#include "ocr/deep/DeepEngineOptions.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepOcrNetwork.h"

namespace ocr {
namespace {

namespace alloc = qzx::allocator;

TEST(DeepOcrNetworkTest, OptionsStartAtThePublicDefaults) {
    const DeepEngineOptions o;
    EXPECT_EQ(o.maxCharAlternatives_, 0);
    EXPECT_EQ(o.maxCharsExpected_, 0xFFFFFFFFu);
    EXPECT_FALSE(o.colorDropoutEnabled_);
    EXPECT_TRUE(o.whitelist_.empty());
    EXPECT_EQ(o.deepOcrPostprocessorNmsThreshold_, 0.3f);
    EXPECT_EQ(o.deepOcrPostprocessorScoreThreshold_, 0.15f);
    EXPECT_EQ(o.model_, DeepOcrModel::General);
    // std::get throws if the variant holds another alternative, so this checks the default kind of
    // aligner as well as its numbers; the spacer below works the same way.
    const auto& aligner = std::get<layouter::aligner::MaxOverlapAlignerParameter>(o.layouterParameters_.first);
    EXPECT_EQ(aligner, (layouter::aligner::MaxOverlapAlignerParameter{0.1f, 1, 0.13f, 0.13f, 0.5f}));
    EXPECT_EQ(std::get<layouter::spacer::AvgCharWidthSpacerParameter>(o.layouterParameters_.second).avgCharWidthThreshold_,
              0.44f);
    EXPECT_EQ(o.minimalCharHeight_, 0.0f);
    EXPECT_EQ(o.maximalCharHeight_, 1.0f);
    EXPECT_EQ(o.minimalLineHeight_, 0.1f);
    EXPECT_EQ(o.maximalLineHeight_, 1.0f);
    // The head is the classic engine's, so the head merge applies as is.
    OcrEngineOptions head = o;
    // The merge raises the alternatives from 0 to 3 but keeps 0xFFFFFFFF expected characters
    // against the 10 offered.
    mergeOcrEngineOptions(head, OcrEngineOptions{3, 10, true, {}});
    EXPECT_EQ(head.maxCharAlternatives_, 3);
    EXPECT_EQ(head.maxCharsExpected_, 0xFFFFFFFFu);
}

TEST(DeepOcrNetworkTest, ModelTableAndInputGeometryNeedNoBinding) {
    struct Row {
        DeepModelId id;
        const char* name;
        uint16_t classes;
        uint32_t areaBytes;
        DeepOcrInputGeometry geometry;
    };
    const Row rows[] = {
        {DeepModelId::General, "Solvane_Ocr_general_6.1.0", 91, 9356224, {-1, -1, -1, -1}},
        {DeepModelId::IdDocument, "Dravik_Ocr_general_6.2.0", 149, 2059264, {450, 690, 13, 45}},
        {DeepModelId::PaymentCard, "Dravik_CreditCardOcr_general_6.2.0", 46, 3953088, {-1, -1, -1, -1}},
        {DeepModelId::Mrz, "Dravik_Ocr_mrz_6.4.0", 43, 2301760, {350, 690, 15, 35}},
        {DeepModelId::DocumentDetector, "Solvane_DocumentDetector_general_6.3.0", 0, 3034368, {-1, -1, -1, -1}},
    };
    for (const Row& r : rows) {
        const DeepModelInfo& info = deepModelInfo(r.id);
        EXPECT_STREQ(info.fileName, r.name);
        EXPECT_EQ(info.classes, r.classes) << r.name;
        EXPECT_EQ(info.areaBytes, r.areaBytes) << r.name;
        // The detector is in the model table but has no OCR network. For the others the cast below
        // needs both enums to number the models alike.
        if (r.id == DeepModelId::DocumentDetector) continue;
        const DeepOcrNetwork& network = deepOcrNetwork(static_cast<DeepOcrModel>(r.id));
        EXPECT_FALSE(network.isLoaded()) << r.name;
        EXPECT_EQ(network.inputGeometry(), r.geometry) << r.name;
    }
}

TEST(DeepOcrNetworkTest, UnboundNetworkReadsNothingAndReleaseChangesNothing) {
    const DeepOcrNetwork& network = deepOcrNetwork(DeepOcrModel::Mrz);
    std::vector<std::string> lines;
    // The sink writes to a local vector, so it must be removed before the test returns.
    qzx::setLogSink([&](int, const std::string&, const std::string& message) { lines.push_back(message); });
    network.release();
    releaseAllOcrNetworks();
    EXPECT_FALSE(network.isLoaded());
    // The count stays at 0: a release without a use must not take it below, where an unsigned
    // count would wrap.
    EXPECT_EQ(deepModelBinding(DeepModelId::Mrz).useCount, 0u);
    // A valid grey image makes sure that the empty result comes from the missing model and not
    // from the input.
    const cv::Mat image(32, 32, CV_8UC1, cv::Scalar(128));
    DeepOcrDetections d = network.recognize(image, nullptr);
    // Empty tensors point to the shared null block, not to null, so the record can be read and
    // released like a full one.
    EXPECT_EQ(d.cells, &alloc::nullBlock);
    EXPECT_EQ(d.groupCount, 0);
    network.setPostprocessorThresholds(0.5f, 0.5f);
    EXPECT_EQ(network.scratchSize(400, 1080), 0u);
    qzx::setLogSink(nullptr);
    // The exact number matters: a call that stops reporting, or one that starts to, fails here.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "OCR network Dravik_Ocr_mrz_6.4.0 is not loaded");
}

TEST(DeepOcrNetworkTest, ReleasingDetectionsFreesEveryBlockButTheEmptyOne) {
    const uint64_t baseline = alloc::stats().blockCount;
    DeepOcrDetections d;
    d.cells = alloc::allocate(3 * sizeof(alloc::Block*));
    d.boxes = alloc::allocate(2 * sizeof(CharBox));
    d.groupCount = 2;
    // The pointers inside the cells block are written with a run open, as the decoder test also
    // does when it reads block data.
    alloc::beginRun();
    auto** cells = reinterpret_cast<alloc::Block**>(d.cells->data);
    cells[0] = alloc::allocate(sizeof(CharGroup));
    // An empty cell between two full ones: the release has to pass over the shared block and still
    // reach the last cell.
    cells[1] = &alloc::nullBlock;
    cells[2] = alloc::allocate(sizeof(CharGroup));
    alloc::endRun();
    // The four are the cells block, the boxes block and the two filled cells; the null block is
    // not counted.
    EXPECT_EQ(alloc::stats().blockCount, baseline + 4);
    DeepOcrDetections& same = releaseTensorList(d);
    EXPECT_EQ(&same, &d);
    EXPECT_EQ(alloc::stats().blockCount, baseline);
    EXPECT_EQ(d.cells, &alloc::nullBlock);
    EXPECT_EQ(d.boxes, &alloc::nullBlock);
    EXPECT_EQ(d.scores, &alloc::nullBlock);
    EXPECT_EQ(d.groupCount, 0);
    // The first release set the pointers back to the null block, so a second one finds nothing to
    // free and the count holds.
    releaseTensorList(d);  // an empty record stays empty
    EXPECT_EQ(alloc::stats().blockCount, baseline);
}

}  // namespace
}  // namespace ocr
