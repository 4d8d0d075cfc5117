/*
 * Writes model files with the model writer, binds them, and checks that values land at fixed byte
 * offsets of the mapped area, that uses are counted and that malformed files are refused. A test
 * sets parameters on a writer, saves them under the name the binding expects in a folder of its
 * own, then binds or loads the network and reads the area directly. Bindings and the log sink
 * belong to the whole process, so the fixture has to undo both between tests. Error messages
 * gathered by the sink show how many attempts failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/runtime/Log.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/DeepModelWriter.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/WeightConversion.h"

namespace ocr {
namespace {

namespace fs = std::filesystem;

// Copies the bytes instead of casting the pointer, so alignment and aliasing do not matter. The
// caller must keep the offset plus the size of T inside the area.
template <typename T>
T at(const uint8_t* area, uint32_t offset) {
    T v;
    std::memcpy(&v, area + offset, sizeof v);
    return v;
}

class DeepModelBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The child of a death test runs SetUp again in a process of its own
        // and dies before TearDown: it works inside its parent's folder,
        // which the parent's TearDown removes.
        if (GTEST_FLAG_GET(internal_run_death_test).empty())
            dir_ = fs::temp_directory_path() / ("deep_binding_" + std::to_string(::getpid()));
        else
            dir_ = fs::temp_directory_path() / ("deep_binding_" + std::to_string(::getppid())) /
                   ("child_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The sink captures this fixture, so it must be taken out again before the fixture is
        // destroyed; TearDown does that.
        qzx::setLogSink([this](int level, const std::string&, const std::string& message) {
            if (level == qzx::kLogError) errors_.push_back(message);
        });
    }
    void TearDown() override {
        // A model may have been bound several times, and one unbinding drops one use. Without the
        // loop a use left over would keep the model mapped and upset the byte totals of the next
        // test.
        for (unsigned i = 0; i < kDeepModelCount; ++i)
            while (isDeepModelBound(static_cast<DeepModelId>(i))) unbindDeepModel(static_cast<DeepModelId>(i));
        qzx::setLogSink(nullptr);
        fs::remove_all(dir_);
    }

    std::string pathOf(DeepModelId id) const { return (dir_ / (std::string(deepModelInfo(id).fileName) + ".strop")).string(); }
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
    // without the file.
    void save(const DeepModelWriter& w, DeepModelId id) const { ASSERT_TRUE(w.save(pathOf(id))); }
    bool bind(DeepModelId id) { return bindDeepModel(id, dir_.c_str(), std::strlen(dir_.c_str())); }

    fs::path dir_;
    std::vector<std::string> errors_;
};

TEST_F(DeepModelBindingTest, LayoutsSumToTheAreaSizes) {
    // The layout's size and the one in the model table are separate figures; a block added to one
    // alone would show here.
    for (unsigned i = 0; i < kDeepModelCount; ++i)
        EXPECT_EQ(deepModelLayout(static_cast<DeepModelId>(i)).areaBytes, deepModelInfo(static_cast<DeepModelId>(i)).areaBytes)
            << i;
    // Bias offsets inside a convolution block.
    EXPECT_EQ(convolutionBiasOffset(16, 16), 4672u);
    // 9 taps * 1 input * 8 outputs at two bytes are 144 bytes, and the next multiple of 64 beyond
    // is 192. For 16 by 16 the weights take 4608 bytes, a multiple of 64 already, yet the bias
    // moves on to 4672: the boundary lies strictly behind the weights.
    EXPECT_EQ(convolutionBiasOffset(1, 8), 192u);
}

TEST_F(DeepModelBindingTest, EveryParameterLandsAtItsOffset) {
    DeepModelWriter w(DeepModelId::General);
    w.setNormalisation(127.5f, 0.0078125f);
    std::vector<float> first(144), firstBias(16);
    // Steps of 0.125 are exact in binary, so the values can be compared for equality: -72 * 0.125
    // = -9 at the start and 71 * 0.125 = 8.875 at the end.
    for (int i = 0; i < 144; ++i) first[i] = (i - 72) * 0.125f;
    for (int i = 0; i < 16; ++i) firstBias[i] = i + 0.5f;
    w.setWeights(20, first, firstBias);
    std::vector<float> conv(9 * 16 * 16, 0.0f), convBias(16);
    // The writer takes weights ordered by tap, then input, then output: tap 4, input 2, output 5
    // is index (4 * 16 + 2) * 16 + 5 = 1061. A single 1 among zeros makes the transformed kernel
    // easy to predict.
    conv[((3 * 1 + 1) * 16 + 2) * 16 + 5] = 1.0f;  // centre tap of input 2, output 5
    for (int i = 0; i < 16; ++i) convBias[i] = -i;
    w.setWeights(21, conv, convBias);
    std::vector<float> fc(256 * 91), fcBias(91);
    for (size_t i = 0; i < fc.size(); ++i) fc[i] = static_cast<float>(i % 7) - 3.0f;
    for (int i = 0; i < 91; ++i) fcBias[i] = 2.0f * i;
    w.setWeights(40, fc, fcBias);
    w.setPooling(25, {3, 2, 1});
    RegionProposalParams rp;
    rp.nmsThreshold = 0.7f;
    rp.strideShift = 4;
    rp.anchorCount = 2;
    rp.anchors[1] = {1, 2, 3, 4};
    w.setRegionProposal(rp);
    w.setRoiPooling({4, 4, 4});
    // 364 is 4 deltas for each of the 91 classes.
    std::vector<float> scales(364, 0.1f), offsets(364, -0.2f);
    w.setBoxDelta(scales, offsets);
    std::vector<uint16_t> codes(91);
    for (int i = 0; i < 91; ++i) codes[i] = 0x20 + i;
    w.setDecoder(0.45f, 0.25f, codes);
    save(w, DeepModelId::General);

    ASSERT_TRUE(deepOcrNetwork(DeepOcrModel::General).load(dir_.c_str(), std::strlen(dir_.c_str())));
    const DeepModelBinding& b = deepModelBinding(DeepModelId::General);
    ASSERT_EQ(b.areaBytes, 9356224u);
    const uint8_t* a = b.area;
    EXPECT_EQ(at<float>(a, 0), 127.5f);
    EXPECT_EQ(at<float>(a, 4), 0.0078125f);
    EXPECT_EQ(at<float>(a, 64), -9.0f);              // first weight of the stride-2 convolution
    EXPECT_EQ(at<float>(a, 64 + 4 * 143), 8.875f);   // its last
    EXPECT_EQ(at<float>(a, 704), 0.5f);              // its bias, 64 bytes after the next boundary
    EXPECT_EQ(at<float>(a, 704 + 4 * 15), 15.5f);
    // Block 21: the Winograd kernel item at 768, its bias at 66304. The centre
    // tap gives U[1][1] = (2/9)^2 at position 9 = block 2, slot 1, group 1, lane 1.
    const uint32_t u11 = 768 + 4 * ((((1 * 16 + 2) * 16 + 2) * 4 + 1) * 4 + 1);
    // The index runs over output group, input, block, slot and lane; output 5 is group 1, lane 1.
    // That gives element 4645 and byte 768 + 4 * 4645 = 19348. The whole item is 64 positions * 16
    // inputs * 16 outputs * 4 bytes = 65536 bytes, which ends at 66304, where the bias starts.
    EXPECT_NEAR(at<float>(a, u11), 4.0f / 81, 1e-7);
    EXPECT_EQ(at<float>(a, 66304 + 4 * 15), -15.0f);
    EXPECT_EQ(at<uint8_t>(a, 459904), 3);  // pooling record of block 25
    EXPECT_EQ(at<uint8_t>(a, 459906), 1);
    EXPECT_EQ(at<float>(a, 7308736), 0.7f);  // region-proposal parameters
    // The second anchor sits at 48, so with 16 bytes per anchor the list starts at 32; 32 places
    // end at 544, where the count is read.
    EXPECT_EQ(at<float>(a, 7308736 + 48), 1.0f);
    EXPECT_EQ(at<uint8_t>(a, 7308736 + 544), 2);
    EXPECT_EQ(at<uint8_t>(a, 7309296), 4);  // region pooling right behind them
    EXPECT_EQ(at<float>(a, 8885248 + 4 * 5), 2.0f);   // class-score layer, weight 5
    // 256 * 91 weights of 4 bytes are 93184 bytes, exactly the distance from the weights to this
    // bias: unlike the convolution above, this layer has no gap between them.
    EXPECT_EQ(at<float>(a, 8978432 + 4 * 90), 180.0f);  // and its last bias
    EXPECT_NEAR(at<float>(a, 9353024 + 4 * 363), 0.1f, 1e-9);
    // The offsets follow the 364 scales directly, so index 364 is the first offset and 363 the
    // last scale.
    EXPECT_NEAR(at<float>(a, 9353024 + 4 * 364), -0.2f, 1e-9);
    EXPECT_EQ(at<float>(a, 9355968), 0.45f);  // decoder parameters
    EXPECT_EQ(at<float>(a, 9355972), 0.25f);
    EXPECT_EQ(at<uint8_t>(a, 9355976), 1);     // first scored class
    EXPECT_EQ(at<uint16_t>(a, 9356032 + 2 * 90), 0x20 + 90);

    // The thresholds live in the writable last page.
    deepOcrNetwork(DeepOcrModel::General).setPostprocessorThresholds(0.6f, 0.05f);
    EXPECT_EQ(at<float>(a, 9355968), 0.6f);
    EXPECT_EQ(at<float>(a, 9355972), 0.05f);
}

TEST_F(DeepModelBindingTest, MrzAndDetectorItemsLandAtTheirOffsets) {
    DeepModelWriter mrz(DeepModelId::Mrz);
    std::vector<float> headBias(44);
    for (int i = 0; i < 44; ++i) headBias[i] = i;
    mrz.setWeights(41, std::vector<float>(16 * 44, 0.0f), headBias);
    mrz.setRoiPooling({8, 8, 3});
    save(mrz, DeepModelId::Mrz);
    ASSERT_TRUE(bind(DeepModelId::Mrz));
    const uint8_t* a = deepModelBinding(DeepModelId::Mrz).area;
    EXPECT_EQ(at<float>(a, 1826688 + 4 * 43), 43.0f);  // head 41's bias, behind the empty slots after 30, 33 and 37
    EXPECT_EQ(at<uint8_t>(a, 1827440), 8);
    // The test does not set this 0.3; it is a default that a plain writer's model carries.
    EXPECT_EQ(at<float>(a, 2301568), 0.3f);

    DeepModelWriter det(DeepModelId::DocumentDetector);
    det.setDetectorOutput({8, 5, 0.25f, 12});
    save(det, DeepModelId::DocumentDetector);
    ASSERT_TRUE(bindDocumentDetectorModel(dir_.c_str(), std::strlen(dir_.c_str())));
    const uint8_t* d = deepModelBinding(DeepModelId::DocumentDetector).area;
    // The record is two 16-bit fields, a float and another 16-bit field, hence the steps of 2, 2
    // and 4 bytes.
    EXPECT_EQ(at<uint16_t>(d, 3034308), 8);
    EXPECT_EQ(at<uint16_t>(d, 3034310), 5);
    EXPECT_EQ(at<float>(d, 3034312), 0.25f);
    EXPECT_EQ(at<uint16_t>(d, 3034316), 12);
    // Both models are still bound here, so the total is the sum of their areas, 5336128 bytes.
    EXPECT_EQ(mappedModelBytes(), 2301760u + 3034368u);
}

TEST_F(DeepModelBindingTest, LoadsAreCountedAndTheFileIsReadOnce) {
    save(DeepModelWriter(DeepModelId::PaymentCard), DeepModelId::PaymentCard);
    const DeepOcrNetwork& n = deepOcrNetwork(DeepOcrModel::PaymentCard);
    ASSERT_TRUE(n.load(dir_.c_str(), std::strlen(dir_.c_str())));
    // With the file gone, the second load can succeed only by reusing the mapping.
    fs::remove(pathOf(DeepModelId::PaymentCard));
    EXPECT_TRUE(n.load(dir_.c_str(), std::strlen(dir_.c_str())));  // not opened again
    EXPECT_EQ(deepModelBinding(DeepModelId::PaymentCard).useCount, 2u);
    n.release();
    // Two loads need two releases: the first takes the count from 2 to 1 and the mapping stays.
    EXPECT_TRUE(n.isLoaded());
    n.release();
    EXPECT_FALSE(n.isLoaded());
    EXPECT_EQ(deepModelBinding(DeepModelId::PaymentCard).area, nullptr);
    EXPECT_EQ(mappedModelBytes(), 0u);
    EXPECT_FALSE(n.load(dir_.c_str(), std::strlen(dir_.c_str())));  // mapped anew, and the file is gone
    EXPECT_EQ(deepModelBinding(DeepModelId::PaymentCard).useCount, 0u);
    // One entry: the two successful loads logged no error, and the last one logged once.
    EXPECT_EQ(errors_, std::vector<std::string>{"Model file loading failed!"});
}

TEST_F(DeepModelBindingTest, CoordinatorReleaseDropsOneUseOfEachNetwork) {
    for (DeepModelId id : {DeepModelId::General, DeepModelId::IdDocument}) save(DeepModelWriter(id), id);
    ASSERT_TRUE(bind(DeepModelId::General));
    ASSERT_TRUE(bind(DeepModelId::IdDocument));
    // The second use makes the difference visible: after one release of each network the general
    // one is unmapped and this one keeps a use.
    ASSERT_TRUE(bind(DeepModelId::IdDocument));
    releaseAllOcrNetworks();
    EXPECT_FALSE(isDeepModelBound(DeepModelId::General));
    EXPECT_TRUE(isDeepModelBound(DeepModelId::IdDocument));
    // What remains mapped is the area of the identity document model alone.
    EXPECT_EQ(mappedModelBytes(), 2059264u);
}

TEST_F(DeepModelBindingTest, EmptyDirectoryOpensTheBareFileName) {
    save(DeepModelWriter(DeepModelId::Mrz), DeepModelId::Mrz);
    const fs::path previous = fs::current_path();
    // The working directory belongs to the process. It is put back before TearDown deletes the
    // folder, and the check in between is an EXPECT so that a failure does not skip that step.
    fs::current_path(dir_);
    EXPECT_TRUE(bindMrzOcrModel("", 0));
    fs::current_path(previous);
}

TEST_F(DeepModelBindingTest, MissingFileOrOverlongPathIsRefused) {
    EXPECT_FALSE(bind(DeepModelId::IdDocument));
    // The directory alone already fills the path capacity, before the file name is added.
    const std::string longDir(kModelPathCapacity, 'a');
    EXPECT_FALSE(bindIdDocumentOcrModel(longDir.data(), longDir.size()));
    // Both refusals, the missing file and the long path, log the same message once.
    EXPECT_EQ(errors_, std::vector<std::string>(2, "Model file loading failed!"));
    EXPECT_EQ(deepModelBinding(DeepModelId::IdDocument).useCount, 0u);
    EXPECT_EQ(mappedModelBytes(), 0u);
}

TEST_F(DeepModelBindingTest, BoundAreaIsReadOnlyBarTheDecoderPage) {
    // In this style the child runs the program anew up to the death statement, so it saves and
    // binds models of its own; hence the separate child folder in SetUp.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (DeepModelId id : {DeepModelId::General, DeepModelId::DocumentDetector}) {
        save(DeepModelWriter(id), id);
        ASSERT_TRUE(bind(id));
    }
    uint8_t* general = deepModelBinding(DeepModelId::General).area;
    uint8_t* detector = deepModelBinding(DeepModelId::DocumentDetector).area;
    EXPECT_DEATH(general[0] = 1, "");
    // 9356224 / 16384 is 571 whole pages, so byte 571 * 16384 - 1 = 9355263 is the last protected
    // one. The decoder parameters at 9355968 lie behind it.
    EXPECT_DEATH(general[9356224 / 16384 * 16384 - 1] = 1, "");
    // Writing a byte back over itself tests the page's access without changing the model.
    general[9356224 / 16384 * 16384] = general[9356224 / 16384 * 16384];  // the last partial page stays writable
    // The detector has a partial last page as well, 3328 bytes behind 185 whole ones, but it is
    // read-only to its end.
    EXPECT_DEATH(detector[3034368 - 1] = 1, "");
}

// Each row breaks one thing of an otherwise valid file.
TEST_F(DeepModelBindingTest, MalformedFilesAreRefusedWithoutMapping) {
    struct Case {
        const char* what;
        DeepModelId id;
        std::function<std::vector<uint8_t>(DeepModelWriter&)> make;
    };
    // The file begins with a table of 32-bit offsets indexed by block number, so the entry of
    // block 37 is at byte 148. The file comes in by value, and the changed copy goes back.
    auto withOffset = [](std::vector<uint8_t> file, uint8_t block, uint32_t offset) {
        std::memcpy(file.data() + 4 * block, &offset, 4);
        return file;
    };
    // Several rows aim at checks that are easy to get wrong. An offset of 0xFFFFFFF0 plus a block
    // size overflows 32 bits and looks small; NaN fails every ordered comparison, so a test for
    // "too small or too large" would let it through; 1 x 64 has as many cells as the 8 x 8 grid
    // that the same model accepts. The 8 x 8 grid itself is refused for the payment card model, so
    // the limit depends on the model.
    const Case cases[] = {
        {"empty file", DeepModelId::General, [](DeepModelWriter&) { return std::vector<uint8_t>{}; }},
        {"table cut short", DeepModelId::General, [](DeepModelWriter& w) { auto f = w.bytes(); f.resize(100); return f; }},
        {"last block cut short", DeepModelId::Mrz, [](DeepModelWriter& w) { auto f = w.bytes(); f.resize(f.size() - 64 - 20); return f; }},
        {"offset past the end", DeepModelId::General, [&](DeepModelWriter& w) { auto f = w.bytes(); return withOffset(f, 37, f.size() + 1); }},
        {"offset wraps", DeepModelId::General, [&](DeepModelWriter& w) { return withOffset(w.bytes(), 35, 0xFFFFFFF0u); }},
        {"odd half-precision offset", DeepModelId::IdDocument, [&](DeepModelWriter& w) { return withOffset(w.bytes(), 20, 65); }},
        {"pooling stride 1", DeepModelId::General, [](DeepModelWriter& w) { w.setPooling(22, {2, 1, 0}); return w.bytes(); }},
        {"pooling kernel 1", DeepModelId::DocumentDetector, [](DeepModelWriter& w) { w.setPooling(27, {1, 2, 0}); return w.bytes(); }},
        {"33 anchors", DeepModelId::IdDocument, [](DeepModelWriter& w) { RegionProposalParams p; p.anchorCount = 33; w.setRegionProposal(p); return w.bytes(); }},
        {"stride shift 8", DeepModelId::PaymentCard, [](DeepModelWriter& w) { RegionProposalParams p; p.strideShift = 8; p.anchorCount = 1; w.setRegionProposal(p); return w.bytes(); }},
        {"suppression threshold 0", DeepModelId::General, [](DeepModelWriter& w) { RegionProposalParams p; p.nmsThreshold = 0; w.setRegionProposal(p); return w.bytes(); }},
        {"suppression threshold above 1", DeepModelId::General, [](DeepModelWriter& w) { RegionProposalParams p; p.nmsThreshold = 1.0001f; w.setRegionProposal(p); return w.bytes(); }},
        {"suppression threshold NaN", DeepModelId::Mrz, [](DeepModelWriter& w) { RegionProposalParams p; p.nmsThreshold = NAN; w.setRegionProposal(p); return w.bytes(); }},
        {"pooling grid too small", DeepModelId::General, [](DeepModelWriter& w) { w.setRoiPooling({4, 3, 3}); return w.bytes(); }},
        {"pooling grid too large", DeepModelId::PaymentCard, [](DeepModelWriter& w) { w.setRoiPooling({8, 8, 3}); return w.bytes(); }},
        {"bilinear grid of one row", DeepModelId::Mrz, [](DeepModelWriter& w) { w.setRoiPooling({1, 64, 3}); return w.bytes(); }},
        {"scan step 0", DeepModelId::DocumentDetector, [](DeepModelWriter& w) { w.setDetectorOutput({0, 1, 0.5f, 1}); return w.bytes(); }},
    };
    for (const Case& c : cases) {
        DeepModelWriter w(c.id);
        const std::vector<uint8_t> file = c.make(w);
        FILE* f = std::fopen(pathOf(c.id).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so the write is skipped; opening the file
        // has already created it with length 0.
        if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        // Messages of earlier rows are dropped, so the comparison below means exactly one error
        // for this row.
        errors_.clear();
        EXPECT_FALSE(bind(c.id)) << c.what;
        EXPECT_EQ(errors_, std::vector<std::string>{"Model file loading failed!"}) << c.what;
        EXPECT_EQ(deepModelBinding(c.id).useCount, 0u) << c.what;
        EXPECT_EQ(deepModelBinding(c.id).area, nullptr) << c.what;
        EXPECT_EQ(mappedModelBytes(), 0u) << c.what;
        // The same network binds once the file is whole again.
        save(DeepModelWriter(c.id), c.id);
        EXPECT_TRUE(bind(c.id)) << c.what;
        // Several rows share a model. Left bound, it would only gain a use at the next row and the
        // broken file would not be opened.
        unbindDeepModel(c.id);
    }
}

}  // namespace
}  // namespace ocr
