/*
 * Runs the four OCR networks on models filled from a seed and on noise images, so that every
 * expected reading is reproducible without trained weights. A test has a model saved into a
 * temporary directory, loads it from there, runs the pass or the whole recognition, and compares
 * text descriptions, result blocks or allocator counts. Log sink, cancel probe, convolution
 * instruction set, allocator statistics and bound networks are shared by the whole process, so
 * tests put back what they replace and release the networks before a model is bound again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/MrzReadingVote.h"
#include "ocr/deep/SeededOcrModel.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/kernels/WinogradConvolution.h"
#include "ocr/deep/networks/OcrNetworkPass.h"
#include "tests/ocr/deep/networks/ReadingComparison.h"

namespace ocr {
namespace ocr_network_pass_test {

namespace alloc = qzx::allocator;
namespace fs = std::filesystem;
using namespace reading;

// The standard fixes the output of mt19937, so a seed and a size give the same pixels on every
// platform. One number is drawn per pixel, row by row, and its top eight bits are kept; changing
// that order or the shift would invalidate the golden files.
cv::Mat seededImage(int rows, int cols, uint32_t seed) {
    cv::Mat image(rows, cols, CV_8UC1);
    std::mt19937 engine(seed);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) image.at<uint8_t>(y, x) = static_cast<uint8_t>(engine() >> 24);
    return image;
}

// The directory carries the process id, so test processes running at once do not overwrite each
// other's model files.
class OcrNetworkPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ocr_pass_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // TearDown also runs after a fatal assertion has left a test early, so a network still
        // bound there does not reach the next test.
        releaseAllOcrNetworks();
        fs::remove_all(dir_);
    }
    // Writes a model made from the seed and loads it the way a real one is loaded. load gets a
    // directory, not a file, so the file must bear the name from deepModelInfo plus the common
    // extension. A failed save or load is recorded but does not stop the caller.
    const DeepOcrNetwork& bind(DeepOcrModel model, uint32_t seed) {
        const DeepModelId id = toModelId(model);
        const std::string path = (dir_ / (std::string(deepModelInfo(id).fileName) + kModelFileExtension)).string();
        EXPECT_TRUE(seededOcrModel(id, seed).save(path));
        const DeepOcrNetwork& n = deepOcrNetwork(model);
        const std::string dir = dir_.string();
        EXPECT_TRUE(n.load(dir.data(), dir.size()));
        return n;
    }
    fs::path dir_;
};

// The network name goes to the reference and into the golden file's name, so it must match both.
struct PassRun {
    DeepOcrModel model;
    const char* network;
    int rows, cols;
};

// None of these heights and widths is one more than a multiple of 8 or 16, so the PaymentCard and
// Mrz entries all run padded in both directions. A new entry needs its golden file, since the
// golden comparison is made for every entry.
constexpr PassRun kRuns[] = {
    {DeepOcrModel::General, "general", 45, 300},        {DeepOcrModel::General, "general", 34, 100},
    {DeepOcrModel::General, "general", 8, 10},          {DeepOcrModel::IdDocument, "iddocument", 45, 300},
    {DeepOcrModel::IdDocument, "iddocument", 34, 100},  {DeepOcrModel::IdDocument, "iddocument", 8, 10},
    {DeepOcrModel::PaymentCard, "paymentcard", 45, 300}, {DeepOcrModel::PaymentCard, "paymentcard", 34, 100},
    {DeepOcrModel::PaymentCard, "paymentcard", 8, 10},  {DeepOcrModel::Mrz, "mrz", 45, 300},
    {DeepOcrModel::Mrz, "mrz", 34, 100},                {DeepOcrModel::Mrz, "mrz", 8, 10},
    {DeepOcrModel::General, "general", 1080, 1920},
};

// For example mrz_34x100.txt. The path lies in the source tree, so rewritten golden files show up
// there as changes.
std::string goldenPath(const PassRun& r) {
    return std::string(KELVATRI_SOURCE_DIR) + "/tests/ocr/deep/networks/golden/" + r.network + "_" +
           std::to_string(r.rows) + "x" + std::to_string(r.cols) + ".txt";
}

// The golden comparison needs no Python; the reference comparison is added when numpy is present.
// Golden files are written from the reference, not from the engine, so KELVATRI_WRITE_GOLDEN has
// no effect without numpy, and the 1080-row page also needs KELVATRI_SLOW_REFERENCE.
TEST_F(OcrNetworkPassTest, ReadingsEqualTheReferenceAndTheGoldenOutputs) {
    const bool numpy = numpyPresent();
    const bool writeGolden = std::getenv("KELVATRI_WRITE_GOLDEN") != nullptr;
    const WinogradIsa best = winogradIsa();
    for (const PassRun& r : kRuns) {
        bind(r.model, 11);
        const cv::Mat image = seededImage(r.rows, r.cols, 5);
        const std::string what = std::string(r.network) + " " + std::to_string(r.rows) + "x" + std::to_string(r.cols);
        std::string want;
        if (numpy && (r.rows < 1000 || std::getenv("KELVATRI_SLOW_REFERENCE"))) {
            // The page takes the reference most of a minute: it runs on request.
            const std::string pgm = (dir_ / "image.pgm").string();
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete before the reference reads it. PGM puts the width before the height. A
            // freshly made single-channel matrix is contiguous, so total() is also its size in
            // bytes.
            std::ofstream(pgm, std::ios::binary) << "P5\n" << r.cols << ' ' << r.rows << "\n255\n"
                                                 << std::string(reinterpret_cast<const char*>(image.data),
                                                                image.total());
            const std::string model =
                (dir_ / (std::string(deepModelInfo(r.model).fileName) + kModelFileExtension)).string();
            want = reference(r.network, model, pgm);
            if (writeGolden) std::ofstream(goldenPath(r)) << want;
        }
        // Read after the possible rewrite above, so a run that writes golden files compares
        // against the new ones.
        const std::string golden = readFile(goldenPath(r));
        // Every instruction set of the convolutions this processor has.
        for (WinogradIsa isa : {WinogradIsa::Baseline, WinogradIsa::Avx2, WinogradIsa::Avx512}) {
            // A set that does not come back as asked for is not available here and is skipped.
            if (setWinogradIsa(isa) != isa) continue;
            const std::string label = what + " isa " + std::to_string(int(isa));
            // Taken after binding, so the model's own blocks are in both counts, and what differs
            // after the release below was left behind by the pass or its result.
            const alloc::Stats before = alloc::stats();
            DeepOcrDetections d = runOcrNetwork(r.model, image, nullptr);
            const std::string got = describe(d);
            releaseTensorList(d);
            EXPECT_EQ(alloc::stats().blockCount, before.blockCount) << label;
            EXPECT_EQ(alloc::stats().userCount, before.userCount) << label;
            if (!want.empty()) expectSameReading(got, want, label + " (reference)");
            expectSameReading(got, golden, label + " (golden)");
        }
        // The choice outlives the test, so the set found at the start is put back.
        setWinogradIsa(best);
        releaseAllOcrNetworks();
    }
}

// Bounds the estimate from both sides: it must cover the measured peak, yet stay under twice that
// peak plus 1 MiB. A peak of 10 MiB thus allows less than 21 MiB; the constant part leaves room
// where the peak is small.
TEST_F(OcrNetworkPassTest, ScratchSizeCoversThePeakOfARun) {
    struct Case {
        DeepOcrModel model;
        int rows, cols;
    };
    for (const Case& c : {Case{DeepOcrModel::General, 64, 512}, Case{DeepOcrModel::IdDocument, 45, 300},
                          Case{DeepOcrModel::PaymentCard, 34, 100}, Case{DeepOcrModel::Mrz, 40, 600}}) {
        const DeepOcrNetwork& n = bind(c.model, 11);
        const uint32_t size = n.scratchSize(uint32_t(c.rows), uint32_t(c.cols));
        // Must come after bind, whose allocations could otherwise set the peak, and before
        // recognize, whose peak is wanted.
        alloc::shutdown();  // forget the peak
        DeepOcrDetections d = n.recognize(seededImage(c.rows, c.cols, 5), nullptr);
        const uint64_t peak = alloc::stats().peak;
        releaseTensorList(d);
        EXPECT_GE(size, peak) << int(c.model);
        EXPECT_LT(size, 2 * peak + (1u << 20)) << int(c.model);
        releaseAllOcrNetworks();
    }
}

TEST_F(OcrNetworkPassTest, ASuppressionThresholdOfZeroOrNaNIsRefused) {
    const DeepOcrNetwork& n = bind(DeepOcrModel::Mrz, 11);
    const ModelItem* decoder = nullptr;
    for (const ModelItem& item : deepModelLayout(DeepModelId::Mrz).items)
        if (item.block.kind == ModelBlockKind::Decoder) decoder = &item;
    ASSERT_NE(decoder, nullptr);
    // Reads the parameters out of the bound model's memory at each call, so it shows what a run
    // would use. memcpy avoids assuming that the area is aligned for the struct.
    auto thresholds = [&] {
        CharDecoderParams p;
        std::memcpy(&p, deepModelBinding(DeepModelId::Mrz).area + decoder->offset, sizeof p);
        return std::pair{p.nmsThreshold, p.scoreThreshold};
    };
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    n.setPostprocessorThresholds(0.4f, 0.2f);
    EXPECT_EQ(thresholds(), std::pair(0.4f, 0.2f));
    // The score of 0.7 is paired with a refused suppression threshold: finding 0.2 still in place
    // shows that the call is refused as a whole, not just its first value. NaN needs its own case
    // because every ordered comparison with it is false.
    for (float refused : {0.0f, -0.5f, std::nanf("")}) {
        n.setPostprocessorThresholds(refused, 0.7f);
        EXPECT_EQ(thresholds(), std::pair(0.4f, 0.2f)) << refused;
    }
    qzx::setLogSink(nullptr);
}

// Shared between the probe, which sets the flag, and the pass, which polls it through a pointer.
struct CancelAt {
    unsigned point = 0;
    unsigned reached = 0;  // points visited
    std::atomic<bool> cancel{false};
};

// Cancels at every point in turn and expects the pass to stop right there, empty-handed and with
// nothing left allocated.
TEST_F(OcrNetworkPassTest, ACancelStopsAtItsPointWithOneLogLine) {
    struct Case {
        DeepOcrModel model;
        unsigned points;
    };
    // The number of cancel points in one pass of each network; adding or removing a point in a
    // pass means changing it here.
    const Case cases[] = {{DeepOcrModel::General, 15}, {DeepOcrModel::IdDocument, 14},
                          {DeepOcrModel::PaymentCard, 17}, {DeepOcrModel::Mrz, 15}};
    std::vector<std::pair<int, std::string>> lines;
    qzx::setLogSink([&](qzx::LogLevel level, const std::string&, const std::string& message) {
        lines.emplace_back(int(level), message);
    });
    const cv::Mat image = seededImage(34, 100, 5);
    for (const Case& c : cases) {
        bind(c.model, 11);
        CancelAt at;
        // The probe has to run before the pass looks at the flag at the same point, or the pass
        // would go on to the next one and reached would be one too high.
        setCancelPointProbe(
            [](unsigned point, void* context) {
                auto* a = static_cast<CancelAt*>(context);
                a->reached = point + 1;
                if (point == a->point) a->cancel = true;
            },
            &at);
        // Uncancelled, the pass visits every point.
        at.point = ~0u;
        // No point has the index ~0u, so the flag stays clear.
        DeepOcrDetections full = runOcrNetwork(c.model, image, &at.cancel);
        EXPECT_EQ(at.reached, c.points) << int(c.model);
        EXPECT_GT(full.groupCount, 0) << int(c.model);
        releaseTensorList(full);
        for (unsigned point = 0; point < c.points; ++point) {
            at.point = point;
            at.cancel = false;
            lines.clear();
            const alloc::Stats before = alloc::stats();
            DeepOcrDetections d = runOcrNetwork(c.model, image, &at.cancel);
            // reached is not reset between runs, but a stale value cannot pass: it is the previous
            // point's count, or the full count before point 0.
            EXPECT_EQ(at.reached, point + 1) << int(c.model) << " point " << point;
            // An empty reading refers to the shared null block, so there is nothing to release
            // before the counts are compared.
            EXPECT_EQ(d.cells, &alloc::nullBlock);
            EXPECT_EQ(d.boxes, &alloc::nullBlock);
            EXPECT_EQ(d.groupCount, 0);
            EXPECT_EQ(alloc::stats().blockCount, before.blockCount) << int(c.model) << " point " << point;
            EXPECT_EQ(alloc::stats().userCount, before.userCount);
            ASSERT_EQ(lines.size(), 1u) << int(c.model) << " point " << point;
            EXPECT_EQ(lines[0].first, 3);
            EXPECT_EQ(lines[0].second, "Aborting because the user has cancelled the process");
        }
        // The probe holds the address of at, which ends with this iteration.
        setCancelPointProbe(nullptr, nullptr);
        releaseAllOcrNetworks();
    }
    qzx::setLogSink(nullptr);
}

// The Mrz network's reading of a zone it is unsure of runs further passes:
// a cancel in any of them gives the empty reading, one log line and no
// block left.
TEST_F(OcrNetworkPassTest, ACancelInAFurtherMrzReadingGivesTheEmptyReading) {
    const DeepOcrNetwork& n = bind(DeepOcrModel::Mrz, 11);
    const cv::Mat image = seededImage(34, 100, 5);
    unsigned calls = 0;
    setCancelPointProbe([](unsigned, void* context) { ++*static_cast<unsigned*>(context); }, &calls);
    DeepOcrDetections full = n.recognize(image, nullptr);
    setCancelPointProbe(nullptr, nullptr);
    ASSERT_GT(full.groupCount, 0);
    releaseTensorList(full);
    // Fifteen points for the first pass and for each further reading. The positions chosen below
    // rest on this count.
    ASSERT_EQ(calls, 15u * (1 + std::size(kMrzReReadings)));  // unsure of the seeded image: every reading runs
    std::vector<std::string> lines;
    qzx::setLogSink([&](qzx::LogLevel, const std::string&, const std::string& message) { lines.push_back(message); });
    // Counted from 0 over all passes: 15 is the first point of the second pass, 22 its eighth, and
    // 74 the last point of the fifth.
    for (unsigned at : {15u, 15u + 7u, 15u * 4u + 14u}) {
        CancelAt cancelAt;
        cancelAt.point = at;
        setCancelPointProbe(
            [](unsigned, void* context) {
                auto* a = static_cast<CancelAt*>(context);
                // Counts calls instead of using the point index, which starts again with every
                // pass.
                if (a->reached++ == a->point) a->cancel = true;
            },
            &cancelAt);
        lines.clear();
        const alloc::Stats before = alloc::stats();
        DeepOcrDetections d = n.recognize(image, &cancelAt.cancel);
        EXPECT_EQ(d.cells, &alloc::nullBlock) << at;
        EXPECT_EQ(d.groupCount, 0) << at;
        EXPECT_EQ(alloc::stats().blockCount, before.blockCount) << at;
        EXPECT_EQ(lines.size(), 1u) << at;
    }
    setCancelPointProbe(nullptr, nullptr);
    qzx::setLogSink(nullptr);
    releaseAllOcrNetworks();
}

TEST_F(OcrNetworkPassTest, PaddedSizes) {
    struct Case {
        DeepOcrModel model;
        uint32_t rows, cols;
        PaddedSize want;
    };
    // PaymentCard sizes grow to the next 16k + 1, so 34 becomes 49 and 100 becomes 113; Mrz sizes
    // grow to the next 8k + 1, so 34 becomes 41 and 10 becomes 17. Sizes already of that form
    // stay. From 65522 and 65530 the next such size is 65537, above the 16-bit limit of 65535,
    // which gives 0 by 0.
    const Case cases[] = {
        {DeepOcrModel::General, 45, 300, {45, 300}},      {DeepOcrModel::IdDocument, 45, 300, {45, 300}},
        {DeepOcrModel::PaymentCard, 34, 100, {49, 113}}, {DeepOcrModel::PaymentCard, 16, 33, {17, 33}},
        {DeepOcrModel::PaymentCard, 17, 1, {17, 1}},     {DeepOcrModel::Mrz, 34, 100, {41, 105}},
        {DeepOcrModel::Mrz, 8, 10, {9, 17}},             {DeepOcrModel::Mrz, 65521, 9, {65521, 9}},
        // Past 16 bits, and empty images: no run.
        {DeepOcrModel::PaymentCard, 65522, 5, {0, 0}},   {DeepOcrModel::Mrz, 9, 65530, {0, 0}},
        {DeepOcrModel::General, 0, 5, {0, 0}},
    };
    for (const Case& c : cases) {
        const PaddedSize p = ocrPaddedSize(c.model, c.rows, c.cols);
        EXPECT_EQ(p.rows, c.want.rows) << int(c.model) << ' ' << c.rows << 'x' << c.cols;
        EXPECT_EQ(p.cols, c.want.cols) << int(c.model) << ' ' << c.rows << 'x' << c.cols;
        // Extended to that size by its last row and column; kept as it is
        // when nothing is padded or the size cannot run.
        if (c.rows == 0) continue;
        cv::Mat image(int(c.rows), int(c.cols), CV_8UC1);
        // Neighbouring pixels differ along both axes, so repeating the wrong row or column is
        // noticed.
        for (int r = 0; r < image.rows; ++r)
            for (int col = 0; col < image.cols; ++col) image.at<uint8_t>(r, col) = uint8_t((r * 5 + col * 3) % 256);
        const cv::Mat extended = extendToPaddedSize(c.model, image);
        const bool kept = p.rows == 0 || (p.rows == c.rows && p.cols == c.cols);
        ASSERT_EQ(extended.rows, int(kept ? c.rows : p.rows));
        ASSERT_EQ(extended.cols, int(kept ? c.cols : p.cols));
        if (kept) {
            // The same data pointer means the image is handed back without copying its pixels.
            EXPECT_EQ(extended.data, image.data);
            continue;
        }
        // PaymentCard repeats the last row and column; Mrz pads with zeros.
        const bool zeros = c.model == DeepOcrModel::Mrz;
        for (int r = 0; r < extended.rows; ++r)
            for (int col = 0; col < extended.cols; ++col) {
                const bool inside = r < image.rows && col < image.cols;
                // Clamping the coordinates gives the repeated edge: in the 34 by 100 PaymentCard
                // image, pixel (40, 110) takes the value of (33, 99), which is 206. Mrz expects 0
                // there.
                const uint8_t want = zeros && !inside
                                         ? 0
                                         : image.at<uint8_t>(std::min(r, image.rows - 1), std::min(col, image.cols - 1));
                ASSERT_EQ(extended.at<uint8_t>(r, col), want) << int(c.model) << ' ' << r << ',' << col;
            }
    }
    // An image whose padded size does not fit reads nothing, and touches nothing.
    const DeepOcrNetwork& n = bind(DeepOcrModel::PaymentCard, 11);
    const alloc::Stats before = alloc::stats();
    // Two rows would fit, but 65530 columns would have to grow to 65537.
    DeepOcrDetections d = n.recognize(cv::Mat(2, 65530, CV_8UC1, cv::Scalar(0)), nullptr);
    EXPECT_EQ(d.cells, &alloc::nullBlock);
    EXPECT_EQ(alloc::stats().blockCount, before.blockCount);
    d = n.recognize(cv::Mat(), nullptr);
    EXPECT_EQ(d.cells, &alloc::nullBlock);
}

}  // namespace ocr_network_pass_test
}  // namespace ocr
