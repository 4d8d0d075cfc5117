/*
 * Tests how score and delta maps become region proposals. Maps builds the two input tensors,
 * params() a permissive setting that a test then tightens, and the helpers select() and decode()
 * run the selection alone or the full path to the output tensor. Selection takes candidates by
 * score margin, decodes their boxes, drops small ones and suppresses overlaps; the full path also
 * orders the boxes and snaps them to the stride. The fixture compares allocator counts around each
 * test, so the helpers must release what they receive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ocr/deep/kernels/RegionProposals.h"

namespace ocr {
namespace {

namespace alloc = qzx::allocator;

// Four floats without padding, 16 bytes, so that result blocks can be copied straight into a
// vector of boxes. The comparison is exact.
struct Box {
    float x0, y0, x1, y1;
    bool operator==(const Box&) const = default;
};

// A score map (margins per anchor: second logit = margin, first 0) and a
// delta map over an h x w feature map.
struct Maps {
    DeepTensor scores, deltas;
    Maps(uint32_t h, uint32_t w, uint32_t anchors, const std::vector<float>& margins, const std::vector<float>& d = {}) {
        alloc::beginRun();
        scores = allocateTensor(h, w, 2 * anchors);
        deltas = allocateTensor(h, w, 4 * anchors);
        for (uint32_t cell = 0; cell < h * w; ++cell)
            for (uint32_t a = 0; a < anchors; ++a) {
                // Within a cell the first logits of all anchors come before the second ones, so an
                // anchor's pair lies anchorCount values apart. With 0 as the first logit, the
                // margin is simply the second.
                scores.data[cell * 2 * anchors + a] = 0.0f;
                scores.data[cell * 2 * anchors + anchors + a] = margins[cell * anchors + a];
            }
        // Deltas not given are 0, which leaves the anchor's box as it is.
        for (size_t i = 0; i < deltas.elements(); ++i) deltas.data[i] = i < d.size() ? d[i] : 0.0f;
        alloc::endRun();
    }
};

// The defaults let everything with a margin of at least 0 through: the limits of 100 are above
// what these tests produce, and a stride shift of 0 means a stride of 1.
RegionProposalParams params(std::vector<Box> anchors, float nms = 0.5f, float minSize = 0.0f) {
    RegionProposalParams p;
    p.nmsThreshold = nms;
    p.minSize = minSize;
    p.scoreThreshold = 0.0f;
    p.maxCandidates = 100;
    p.maxProposals = 100;
    p.strideShift = 0;
    p.anchorCount = static_cast<uint8_t>(anchors.size());
    for (size_t i = 0; i < anchors.size(); ++i)
        p.anchors[i] = {anchors[i].x0, anchors[i].y0, anchors[i].x1, anchors[i].y1};
    return p;
}

// list holds the boxes that passed the score and size checks, before suppression; accepted is the
// number that suppression left, so it can be smaller than the list.
struct Selection {
    uint16_t accepted = 0;
    std::vector<Box> list;
};

Selection select(const RegionProposalParams& p, uint32_t rows, uint32_t cols, Maps& maps) {
    alloc::beginRun();
    ProposalGrid grid;
    alloc::Block* boxes = &alloc::nullBlock;
    Selection s;
    s.accepted = selectRegionProposals(p, packImageSize(rows, cols), maps.scores, maps.deltas, grid, boxes);
    s.list.resize(boxes->size / 16);
    // The boxes are copied out before the block is given back; an empty result has nothing to
    // copy.
    if (boxes->size) std::memcpy(s.list.data(), boxes->data, boxes->size);
    alloc::deallocate(boxes);
    releaseProposalGrid(grid);
    alloc::endRun();
    return s;
}

std::vector<Box> decode(const RegionProposalParams& p, uint32_t rows, uint32_t cols, Maps& maps) {
    alloc::beginRun();
    DeepTensor out;
    // The caller fixes the shape of one box per row of four values; the height, the number of
    // proposals, is set by the call.
    out.batch = 1;
    out.width = 4;
    out.channels = 1;
    decodeRegionProposals(out, p, maps.scores, maps.deltas, packImageSize(rows, cols));
    std::vector<Box> boxes(out.height);
    if (out.height) std::memcpy(boxes.data(), out.block->data, out.height * 16);
    EXPECT_EQ(out.width, 4u);
    consumeTensor(out);
    alloc::endRun();
    return boxes;
}

class RegionProposalsTest : public ::testing::Test {
protected:
    // The counts are taken before the test body, so blocks left over from elsewhere do not matter,
    // only a difference made by the test itself.
    void SetUp() override { baseline_ = alloc::stats(); }
    void TearDown() override {
        const alloc::Stats now = alloc::stats();
        EXPECT_EQ(now.userCount, baseline_.userCount);
        EXPECT_EQ(now.blockCount, baseline_.blockCount);
    }
    alloc::Stats baseline_;
};

TEST_F(RegionProposalsTest, DecodesDeltasAgainstTheAnchorAndTheCellOffset) {
    // Cell (0, 1) of a 1 x 2 map with stride 8; dx 0.25, dw ln 2, dy and dh 0.
    RegionProposalParams p = params({{0, 0, 8, 8}});
    p.strideShift = 3;
    // Deltas come as dx, dy, dw, dh for a cell. The first cell's margin of -1 keeps it out, so a
    // single box is expected. The anchor's centre is at half its width, and dx adds a quarter,
    // which gives the 0.75 below; dw = ln 2 doubles the width to 16.
    Maps maps(1, 2, 1, {-1.0f, 1.0f}, {0, 0, 0, 0, 0.25f, 0, std::log(2.0f), 0});
    const Selection s = select(p, 32, 20, maps);
    ASSERT_EQ(s.list.size(), 1u);
    // centre x = 0 + 8 + 8 * 0.75 = 14, half width 8 -> (6, 22) clamped to cols - 1 = 19.
    EXPECT_FLOAT_EQ(s.list[0].x0, 6.0f);
    EXPECT_FLOAT_EQ(s.list[0].x1, 19.0f);
    EXPECT_FLOAT_EQ(s.list[0].y0, 0.0f);
    EXPECT_FLOAT_EQ(s.list[0].y1, 8.0f);
    EXPECT_EQ(s.accepted, 1);
}

TEST_F(RegionProposalsTest, ThresholdTiesAndMinimumSize) {
    struct Case {
        const char* what;
        std::vector<Box> anchors;
        std::vector<float> margins;  // one cell
        float threshold, minSize;
        uint16_t maxCandidates;
        std::vector<Box> want;
    };
    // The first case has a threshold of 1, so margins of 1 and 0.999 fall on either side of it. In
    // the last case the 3 x 3 box scores higher but is too small; it is dropped before the limit
    // of one candidate is applied, so the 3 x 10 box still gets in.
    const Case cases[] = {
        {"margin exactly 0 is a candidate, negative is not", {{0, 0, 4, 4}, {10, 0, 14, 4}}, {1.0f, 0.999f}, 1.0f, 0,
         100, {{0, 0, 4, 4}}},
        {"equal margins: the larger index first", {{0, 0, 4, 4}, {10, 0, 14, 4}}, {0.5f, 0.5f}, 0.0f, 0, 1,
         {{10, 0, 14, 4}}},
        {"the larger side reaches the minimum size", {{0, 0, 3, 10}, {20, 0, 23, 3}}, {2, 1}, 0.0f, 8, 100,
         {{0, 0, 3, 10}}},
        {"a dropped box frees its place", {{20, 0, 23, 3}, {0, 0, 3, 10}}, {2, 1}, 0.0f, 8, 1, {{0, 0, 3, 10}}},
    };
    for (const Case& c : cases) {
        RegionProposalParams p = params(c.anchors, 0.5f, c.minSize);
        p.scoreThreshold = c.threshold;
        p.maxCandidates = c.maxCandidates;
        Maps maps(1, 1, static_cast<uint32_t>(c.anchors.size()), c.margins);
        EXPECT_EQ(select(p, 32, 32, maps).list, c.want) << c.what;
    }
}

TEST_F(RegionProposalsTest, SuppressionKeepsAnOverlapEqualToTheThreshold) {
    struct Case {
        float nms;
        uint16_t maxProposals;
        uint16_t accepted;
    };
    // Boxes (0, 0, 2, 1) and (0, 0, 1, 1): areas 2 and 1, intersection 1, IoU 0.5.
    for (const Case& c : {Case{0.5f, 100, 2}, Case{0.49f, 100, 1}, Case{0.5f, 1, 1}}) {
        // An overlap of 0.5 survives a threshold of 0.5 and is suppressed at 0.49. In the third
        // case nothing is suppressed, but the limit of one proposal ends the selection.
        RegionProposalParams p = params({{0, 0, 2, 1}, {0, 0, 1, 1}}, c.nms);
        p.maxProposals = c.maxProposals;
        Maps maps(1, 1, 2, {2.0f, 1.0f});
        const Selection s = select(p, 8, 8, maps);
        EXPECT_EQ(s.accepted, c.accepted) << c.nms;
        // Both boxes stay in the list even when only one is accepted.
        EXPECT_EQ(s.list.size(), 2u);
    }
}

TEST_F(RegionProposalsTest, OutputIsInGridOrderAndSnapped) {
    // The box centred in cell (1, 0) scores higher but comes after the one in cell (0, 1).
    RegionProposalParams p = params({{32, 0, 40, 8}, {0, 32, 8, 40}});
    Maps grid(1, 1, 2, {1.0f, 2.0f});
    EXPECT_EQ(decode(p, 64, 64, grid), (std::vector<Box>{{32, 0, 40, 8}, {0, 32, 8, 40}}));

    // Stride 8, 102 columns: 101 snaps to 104 and is capped to 96, 4 to 0 and
    // 12 to 16 (ties to even), 20 to 16.
    p = params({{4, 0, 101, 9}, {12, 40, 20, 52}});
    p.strideShift = 3;
    // The rows snap in the same way: 9 goes to 8, and 52 / 8 = 6.5 goes to the even 6, so 48. The
    // second box ends with no width, 16 to 16, and is still put out.
    Maps snap(1, 1, 2, {2.0f, 1.0f});
    EXPECT_EQ(decode(p, 64, 102, snap), (std::vector<Box>{{0, 0, 96, 8}, {16, 40, 16, 48}}));
}

TEST_F(RegionProposalsTest, NoCandidateGivesNoRows) {
    RegionProposalParams p = params({{0, 0, 4, 4}});
    Maps maps(2, 2, 1, {-1, -1, -1, -1});
    EXPECT_TRUE(decode(p, 16, 16, maps).empty());
    // All four margins pass here, so it is the image height of 0 that leaves nothing to accept.
    Maps empty(2, 2, 1, {1, 1, 1, 1});
    EXPECT_EQ(select(p, 0, 16, empty).accepted, 0);
}

}  // namespace
}  // namespace ocr
