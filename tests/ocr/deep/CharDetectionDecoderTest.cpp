/*
 * Feeds hand-made class scores, deltas and region boxes to the character decoder and compares the
 * kept detections, their groups and the grid cells with values worked out beforehand. A test fills
 * a Regions, and decode passes pointers into it, copies the resulting blocks into a plain Reading
 * while the allocator run is open, then releases them. Because decode also compares the
 * allocator's counters before and after, the tests that call it check ownership along with their
 * own subject. Group leaders and members are indices into the kept detections, which come best
 * score first, so the strengths chosen for the regions decide the numbers expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ocr/deep/CharDetectionDecoder.h"
#include "ocr/deep/kernels/Activations.h"

namespace ocr {
namespace {

namespace alloc = qzx::allocator;

// Regions that each read one class (logit `strength` on it, 0 elsewhere),
// with zero deltas so that the detection's box is the region.
struct Regions {
    uint32_t classes = 12;  // class c reads 'A' + c - 1
    std::vector<float> scores, deltas, boxes;
    std::vector<uint16_t> codes;
    Regions() {
        for (uint32_t c = 0; c < classes; ++c) codes.push_back(static_cast<uint16_t>('A' + c - 1));
    }
    // Appends one row to each array: 12 scores, 48 deltas (four per class) and 4 box coordinates.
    // The rows must stay in step, since decode derives the region count from the boxes alone.
    void add(CharBox box, uint32_t cls, float strength) {
        for (uint32_t c = 0; c < classes; ++c) scores.push_back(c == cls ? strength : 0.0f);
        deltas.resize(deltas.size() + 4 * classes, 0.0f);
        boxes.insert(boxes.end(), {box.x0, box.y0, box.x1, box.y1});
    }
};

struct Reading {
    std::vector<CharBox> boxes;
    std::vector<CharScore> scores;
    std::vector<std::vector<CharGroup>> cells;
    uint16_t groupCount = 0;
};

// Takes the regions by value and keeps them alive for the call, as the decoder gets bare pointers
// into their vectors.
Reading decode(Regions regions, CharDecoderParams params, uint32_t rows = 64, uint32_t cols = 64, float scaleY = 1,
               float scaleX = 1, float memberScore = 1) {
    const alloc::Stats before = alloc::stats();
    DeepOcrDetections d;
    alloc::beginRun();
    // Rows travel in the low 16 bits and columns in the high ones: 40 rows and 70 columns give 40
    // + 70 * 65536 = 4587560.
    decodeCharDetections(d, params,
                         {regions.scores.data(), regions.deltas.data(), regions.boxes.data(),
                          static_cast<uint32_t>(regions.boxes.size() / 4), regions.classes, regions.codes.data(),
                          rows | cols << 16, scaleY, scaleX, memberScore});
    Reading r;
    r.groupCount = d.groupCount;
    const auto* boxes = reinterpret_cast<const CharBox*>(d.boxes->data);
    const auto* scores = reinterpret_cast<const CharScore*>(d.scores->data);
    // Block sizes are in bytes, so the element count is the size divided by the element's size.
    r.boxes.assign(boxes, boxes + d.boxes->size / sizeof(CharBox));
    r.scores.assign(scores, scores + d.scores->size / sizeof(CharScore));
    auto* const* cells = reinterpret_cast<alloc::Block* const*>(d.cells->data);
    // The cells block holds pointers to further blocks, one per grid cell; a cell whose block has
    // size 0 becomes an empty vector, which keeps the cell's index.
    for (uint32_t i = 0; i < d.cells->size / sizeof(alloc::Block*); ++i) {
        const auto* g = reinterpret_cast<const CharGroup*>(cells[i]->data);
        r.cells.emplace_back(g, g + cells[i]->size / sizeof(CharGroup));
    }
    // Everything needed has been copied by now; the block data is not touched after the run ends.
    alloc::endRun();
    releaseTensorList(d);
    // Equal counters mean that the release gave back the outer blocks and those of the cells.
    EXPECT_EQ(alloc::stats().blockCount, before.blockCount);
    EXPECT_EQ(alloc::stats().userCount, before.userCount);
    return r;
}

void expectBox(const CharBox& b, CharBox want, const char* what) {
    EXPECT_FLOAT_EQ(b.x0, want.x0) << what;
    EXPECT_FLOAT_EQ(b.y0, want.y0) << what;
    EXPECT_FLOAT_EQ(b.x1, want.x1) << what;
    EXPECT_FLOAT_EQ(b.y1, want.y1) << what;
}

TEST(CharDetectionDecoderTest, ScoreThresholdIsExclusiveAndClassZeroNeverReads) {
    Regions r;
    r.add({0, 0, 10, 10}, 3, 4.0f);
    r.add({20, 0, 30, 10}, 0, 9.0f);  // background, however sure
    // The first region's probabilities are computed here so that the threshold can be the exact
    // float the decoder compares with; a rounded constant could not test equality.
    std::vector<float> p(r.scores.begin(), r.scores.begin() + 12);
    softmaxRows(p.data(), 12, 0, 1);
    const Reading at = decode(r, {0.3f, p[3], 1});
    EXPECT_TRUE(at.boxes.empty());
    // The next float below the score is the largest threshold that still lets it pass.
    const Reading above = decode(r, {0.3f, std::nextafter(p[3], 0.0f), 1});
    ASSERT_EQ(above.scores.size(), 1u);
    EXPECT_EQ(above.scores[0].code, 'C');
    EXPECT_EQ(above.scores[0].score, p[3]);
    EXPECT_EQ(above.groupCount, 1);
}

TEST(CharDetectionDecoderTest, BoxesFromDeltasClampedAndScaled) {
    struct Case {
        const char* what;
        CharBox region;
        uint32_t cols;
        float scaleY, scaleX;
        CharBox want;
    };
    // Region (10, 20)-(30, 60), deltas (0.25, -0.25, ln 2, 0): centre (25, 30), half sizes 20 and 20.
    const Case cases[] = {
        {"plain", {10, 20, 30, 60}, 64, 1, 1, {5, 10, 45, 50}},
        {"clamped to the columns", {10, 20, 30, 60}, 40, 1, 1, {5, 10, 39, 50}},
        {"scaled", {10, 20, 30, 60}, 64, 0.5f, 2, {10, 5, 90, 25}},
    };
    for (const Case& c : cases) {
        Regions r;
        r.add(c.region, 1, 8.0f);
        // Class 1 owns deltas 4 to 7. The region is 20 wide and 40 high, so its centre (20, 40)
        // moves by 0.25 * 20 = 5 and -0.25 * 40 = -10; the width becomes 20 * 2 = 40 and the
        // height stays 40.
        r.deltas[4] = 0.25f;
        r.deltas[5] = -0.25f;
        r.deltas[6] = std::log(2.0f);
        // With 40 columns the right edge 45 stops at 39, the last column. In the scaled case 45
        // becomes 90, beyond the 64 columns, so the clamp has to come before the scaling.
        const Reading out = decode(r, {0.3f, 0.15f, 1}, 64, c.cols, c.scaleY, c.scaleX);
        ASSERT_EQ(out.boxes.size(), 1u) << c.what;
        expectBox(out.boxes[0], c.want, c.what);
    }
    // Left of the image: width 0, height 10, kept.
    Regions left;
    // Both x edges are negative and clamp to 0. The box has no area left but still counts as a
    // detection.
    left.add({-20, 0, -10, 10}, 1, 8.0f);
    const Reading out = decode(left, {0.3f, 0.15f, 1});
    ASSERT_EQ(out.boxes.size(), 1u);
    expectBox(out.boxes[0], {0, 0, 0, 10}, "left");
}

TEST(CharDetectionDecoderTest, GroupsLeadersAndMembers) {
    Regions r;
    // The strengths fall from region to region, so sorting by score keeps this order and the
    // region numbers in these comments are also the detection indices.
    r.add({0, 0, 10, 10}, 1, 9.0f);    // 0: 'A', leader
    r.add({0, 0, 10, 5}, 1, 8.5f);     // 1: 'A' with IoU 0.5: suppressed
    r.add({0, 0, 10, 8}, 2, 8.0f);     // 2: 'B' joins
    r.add({0, 0, 10, 9}, 2, 7.5f);     // 3: a second 'B' is not added again
    for (uint32_t c = 3; c <= 9; ++c)  // 4..10: 'C'..'I' fill the eight places
        r.add({0, 0, 10, 10}, c, 7.0f - 0.1f * c);
    r.add({0, 0, 10, 10}, 10, 5.0f);   // 11: 'J' is placed but not stored
    r.add({40, 40, 50, 50}, 1, 4.0f);  // 12: another 'A' elsewhere leads cell (1, 1)
    const Reading out = decode(r, {0.3f, 0.15f, 1});
    // Suppression and full groups affect the grouping alone: the second 'A', the second 'B' and
    // the 'J' are still among the 13 boxes.
    ASSERT_EQ(out.boxes.size(), 13u);
    EXPECT_EQ(out.groupCount, 2);
    ASSERT_EQ(out.cells.size(), 4u);
    ASSERT_EQ(out.cells[0].size(), 1u);
    const CharGroup& g = out.cells[0][0];
    EXPECT_EQ(g.leader, 0);
    ASSERT_EQ(g.memberCount, 8);
    const std::vector<uint16_t> members(g.members, g.members + 8);
    // Index 3 is absent because 'B' already has its place, and 11 because the eight places are
    // taken; index 1 was suppressed by the leader of its own class.
    EXPECT_EQ(members, (std::vector<uint16_t>{2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(out.cells[1].empty());
    EXPECT_TRUE(out.cells[2].empty());
    // The 64 x 64 page has 2 x 2 cells stored row by row, so index 3 is row 1, column 1.
    ASSERT_EQ(out.cells[3].size(), 1u);
    EXPECT_EQ(out.cells[3][0].leader, 12);
    EXPECT_EQ(out.scores[12].code, 'A');
}

TEST(CharDetectionDecoderTest, DetectionsBelowTheThresholdOnlyJoinAsMembers) {
    // One region reads 'A' and, weaker, 'B'; a region apart reads 'C' just
    // below the score threshold 0.3.
    Regions r;
    r.add({0, 0, 10, 10}, 1, 3.0f);
    // Index 2 is class 2 of the first region, so one region yields two candidates, 'A' and 'B',
    // with the same box.
    r.scores[2] = 1.0f;
    r.add({40, 40, 50, 50}, 3, 1.5f);
    std::vector<float> p = r.scores;
    softmaxRows(p.data(), 12, 0, 2);
    // The probabilities are about 0.61 for 'A', 0.29 for 'C' and 0.083 for 'B'; the remaining
    // classes reach about 0.065 at most, so a member threshold near 'B' lets none of them in.
    const float b = p[2], c = p[12 + 3];
    ASSERT_LT(c, 0.3f);
    ASSERT_GT(b, p[12 + 1]);  // 'B' above the other classes' floor
    struct Case {
        float memberScore;
        std::vector<uint16_t> codes;  // of the kept detections, best first
        uint8_t members;              // of the 'A' group
    };
    const Case cases[] = {
        {1.0f, {'A'}, 0},                             // the default: as before
        {0.3f, {'A'}, 0},                             // the threshold itself
        {b, {'A', 'C'}, 0},                           // exclusive, as the threshold
        {std::nextafter(b, 0.0f), {'A', 'C', 'B'}, 1},
    };
    // Lowering the member threshold to b admits 'C', as 0.29 is above 0.083, but not 'B', which
    // equals it. One float lower 'B' passes too and joins the 'A' whose box it shares.
    for (const Case& k : cases) {
        const Reading out = decode(r, {0.3f, 0.3f, 1}, 64, 64, 1, 1, k.memberScore);
        std::vector<uint16_t> codes;
        for (const CharScore& s : out.scores) codes.push_back(s.code);
        EXPECT_EQ(codes, k.codes) << k.memberScore;
        // 'C' leads no group of its own: only 'A' does.
        EXPECT_EQ(out.groupCount, 1) << k.memberScore;
        ASSERT_EQ(out.cells[0].size(), 1u);
        ASSERT_EQ(out.cells[0][0].memberCount, k.members) << k.memberScore;
        if (k.members == 1) {
            // By score the order is 'A', 'C', 'B', so 'B' has index 2 although it comes from the
            // first region.
            EXPECT_EQ(out.cells[0][0].members[0], 2);
        }
        // 'C' is a kept detection without a group, so its cell stays empty.
        EXPECT_TRUE(out.cells[3].empty());
    }
}

TEST(CharDetectionDecoderTest, AnOverlapEqualToTheThresholdDoesNotSuppress) {
    // (0, 0, 2, 1) and (0, 0, 1, 1): IoU 0.5.
    struct Case {
        float nms;
        uint16_t groups;
    };
    // The intersection is 1 and the union 2, and 0.5 is exact in binary, so the first case tests
    // true equality: both boxes lead. At 0.49 the weaker one is suppressed.
    for (const Case& c : {Case{0.5f, 2}, Case{0.49f, 1}}) {
        Regions r;
        r.add({0, 0, 2, 1}, 1, 9.0f);
        r.add({0, 0, 1, 1}, 1, 8.0f);
        EXPECT_EQ(decode(r, {c.nms, 0.15f, 1}).groupCount, c.groups) << c.nms;
    }
}

TEST(CharDetectionDecoderTest, NothingAboveTheThresholdGivesAnEmptyGrid) {
    Regions r;
    r.add({0, 0, 10, 10}, 0, 9.0f);
    // Unequal sides would show up swapped rows and columns in the cell shape, and sizes that do
    // not divide evenly show that a partial cell counts as a whole one.
    const Reading out = decode(r, {0.3f, 0.15f, 1}, 40, 70);
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_EQ(out.groupCount, 0);
    EXPECT_EQ(out.cells.size(), 6u);  // 2 x 3 cells, all empty
    for (const auto& cell : out.cells) EXPECT_TRUE(cell.empty());
}

}  // namespace
}  // namespace ocr
