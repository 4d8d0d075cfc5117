/*
 * Runs the detector model from the resource directory on a computed frame and compares its map
 * with a stored reference, so that a change in the weights, the binding or the network's
 * arithmetic shows up. The frame follows integer rules only, which makes it the same on each
 * platform.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/networks/DocumentDetectorNetwork.h"

namespace ocr {
namespace {

// The probe frame of tools/document-detector/train.py: a quadrangle of
// textured bright pixels on a textured dark background, by integer rules.
std::vector<uint8_t> probeFrame() {
    const int rows = 480, cols = 640;
    const int corners[4][2] = {{150, 100}, {500, 130}, {480, 380}, {130, 350}};
    std::vector<uint8_t> frame(size_t(rows) * cols);
    for (int64_t y = 0; y < rows; ++y)
        for (int64_t x = 0; x < cols; ++x) {
            // A pixel is inside if it lies on the same side of all four edges. Accepting either
            // sign makes the test independent of the corners' winding, and points on an edge count
            // as inside.
            bool allPositive = true, allNegative = true;
            for (int i = 0; i < 4; ++i) {
                const int64_t ax = corners[i][0], ay = corners[i][1];
                const int64_t bx = corners[(i + 1) % 4][0], by = corners[(i + 1) % 4][1];
                const int64_t cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
                allPositive &= cross >= 0;
                allNegative &= cross <= 0;
            }
            // Inside values run from 200 to 236 and outside ones from 40 to 100, so the two never
            // overlap.
            frame[y * cols + x] = uint8_t(allPositive || allNegative ? 200 + (x * x + y) % 37 : 40 + (x * 7 + y * 13) % 61);
        }
    return frame;
}

TEST(DocumentDetectorModel, CommittedModelGivesTheToolsMap) {
    const std::string dir = std::string(KELVATRI_SOURCE_DIR) + "/resources/deep";
    ASSERT_TRUE(bindDocumentDetectorModel(dir.c_str(), dir.size()));
    std::ifstream f(std::string(KELVATRI_SOURCE_DIR) + "/tests/ocr/deep/networks/data/document_detector_probe_map.f32",
                    std::ios::binary);
    ASSERT_TRUE(f);
    std::vector<float> want(73 * 97);  // every 4th row and column of 289 x 385
    f.read(reinterpret_cast<char*>(want.data()), std::streamsize(want.size() * 4));
    ASSERT_TRUE(f);
    const std::vector<uint8_t> frame = probeFrame();
    const std::vector<float> map = documentDetectorMap(frame.data(), packImage(480, 640), nullptr);
    ASSERT_EQ(map.size(), 289u * 385u);
    float worst = 0.0f;
    // 288 / 4 + 1 = 73 rows and 384 / 4 + 1 = 97 columns, so the last sample is the map's last
    // pixel.
    for (int y = 0; y < 73; ++y)
        for (int x = 0; x < 97; ++x) worst = std::max(worst, std::abs(map[(4 * y) * 385 + 4 * x] - want[y * 97 + x]));
    EXPECT_LT(worst, 2e-3f);
    // Index 3492 is row 36, column 0 of the reference.
    EXPECT_GT(want[72 * 97 / 2], 0.0f);  // the reference is a map, not zeros
    unbindDeepModel(DeepModelId::DocumentDetector);
}

}  // namespace
}  // namespace ocr
