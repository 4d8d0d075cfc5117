// The vote over the Mrz network's readings of a zone: which further group
// matches a position, how the probabilities add up, and what the first
// reading's groups become.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/runtime/Allocator.h"
#include "ocr/deep/MrzReadingVote.h"
#include "tests/ocr/deep/PreparedReadings.h"

namespace ocr {
namespace {

namespace alloc = qzx::allocator;
using prepared::blockOf;
using prepared::group;

// One character of a made-up reading. Groups refer to it by its index in the list given to
// reading(), so the order of that list matters.
struct Detection {
    CharBox box;
    float score;
    char code;
};

// A reading of the detections, its groups in one cell.
DeepOcrDetections reading(const std::vector<Detection>& detections, const std::vector<CharGroup>& groups) {
    std::vector<CharBox> boxes;
    std::vector<CharScore> scores;
    for (const Detection& d : detections) {
        boxes.push_back(d.box);
        scores.push_back({d.score, static_cast<uint16_t>(d.code)});
    }
    DeepOcrDetections out;
    // blockOf allocates from the arena, so the blocks are built inside a run. They are still read
    // after endRun, and the test has to pass the result to releaseTensorList when it is done.
    alloc::beginRun();
    out.boxes = blockOf(boxes);
    out.scores = blockOf(scores);
    // cells is a block of block pointers. A single cell holds the groups here, which is why
    // leaders() looks at index 0 only.
    out.cells = blockOf(std::vector<alloc::Block*>{blockOf(groups)});
    alloc::endRun();
    out.groupCount = static_cast<uint16_t>(groups.size());
    return out;
}

// The leaders' characters, and each leader's score.
std::string leaders(const DeepOcrDetections& d) {
    // Code and rounded percentage are joined without a gap: '0' at 0.25 and 'B' at 0.75 give "025
    // B75 ", with a blank at the end.
    std::string s;
    alloc::beginRun();
    const auto* scores = reinterpret_cast<const CharScore*>(d.scores->data);
    const auto* cell = reinterpret_cast<alloc::Block* const*>(d.cells->data)[0];
    const auto* groups = reinterpret_cast<const CharGroup*>(cell->data);
    for (size_t g = 0; g < cell->size / sizeof(CharGroup); ++g)
        s += char(scores[groups[g].leader].code) + std::to_string(std::lround(scores[groups[g].leader].score * 100)) + " ";
    alloc::endRun();
    return s;
}

// The two positions share their rows but lie 10 apart in x, so a box at one cannot match the
// other.
constexpr CharBox kFirst{10, 10, 20, 30};
constexpr CharBox kSecond{30, 10, 40, 30};

TEST(MrzReadingVote, TheConstantsOfTheZoneReading) {
    EXPECT_EQ(kMrzSureScore, 0.9f);
    ASSERT_EQ(std::size(kMrzReReadings), 4u);
    const MrzReReading want[] = {{1.2f, 0}, {1.0f, 1}, {0.85f, 0}, {1.2f, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kMrzReReadings[i].scale, want[i].scale) << i;
        EXPECT_EQ(kMrzReReadings[i].shift, want[i].shift) << i;
    }
}

TEST(MrzReadingVote, LeastLeaderScore) {
    DeepOcrDetections d = reading({{kFirst, 0.95f, 'A'}, {kSecond, 0.7f, 'B'}, {kSecond, 0.2f, '8'}},
                                  {group(0), group(1, {2})});
    EXPECT_EQ(leastLeaderScore(d), 0.7f);  // members do not count
    releaseTensorList(d);
    // Without groups there is no leader to lower the result, so it stays at 1.
    DeepOcrDetections none;
    EXPECT_EQ(leastLeaderScore(none), 1.0f);
}

// The first reading: 'O' 0.5 with member '0' 0.25 at kFirst, 'B' 0.75 at
// kSecond (sums exact in floats).
DeepOcrDetections firstReading() {
    return reading({{kFirst, 0.5f, 'O'}, {kFirst, 0.25f, '0'}, {kSecond, 0.75f, 'B'}}, {group(0, {1}), group(2)});
}

struct VoteCase {
    const char* what;
    std::vector<Detection> further;
    std::vector<CharGroup> groups;
    MrzReReading how;
    const char* want;
};

TEST(MrzReadingVote, EachPositionTakesTheCharacterWithTheMostProbability) {
    // In the first case '0' sums to 0.25 + 0.75 = 1 against 0.5 for 'O', yet "025" shows that the
    // new leader keeps its own score, not the sum. The tie is 0.25 + 0.25 against 0.5. With shift
    // 1 and scale 2, x = 21 goes back to (21 - 1) / 2 = 10. In the last case the boxes overlap by
    // 9/11 and 6/14; if both counted, '0' would win with 1 against 0.75.
    const VoteCase cases[] = {
        {"the member wins: it becomes the leader", {{kFirst, 0.75f, '0'}}, {group(0)}, {1.0f, 0}, "025 B75 "},
        {"the leader keeps a tie", {{kFirst, 0.25f, '0'}}, {group(0)}, {1.0f, 0}, "O50 B75 "},
        {"a further group's members add too", {{kFirst, 0.5f, 'Q'}, {kFirst, 0.375f, '0'}}, {group(0, {1})},
         {1.0f, 0}, "025 B75 "},
        {"boxes are taken back by the shift and the scale", {{{21, 21, 41, 61}, 0.75f, '0'}}, {group(0)}, {2.0f, 1},
         "025 B75 "},
        {"the same box taken as it is overlaps nothing", {{{21, 21, 41, 61}, 0.75f, '0'}}, {group(0)}, {1.0f, 0},
         "O50 B75 "},
        {"a character no member reads rewrites the leader", {{kFirst, 0.75f, 'Q'}}, {group(0)}, {1.0f, 0},
         "Q50 B75 "},
        {"only the best-overlapping group counts", {{{11, 10, 21, 30}, 0.25f, 'O'}, {{14, 10, 24, 30}, 0.75f, '0'}},
         {group(0), group(1)}, {1.0f, 0}, "O50 B75 "},
    };
    for (const VoteCase& c : cases) {
        DeepOcrDetections first = firstReading();
        DeepOcrDetections further = reading(c.further, c.groups);
        // The vote starts from the first reading's groups, so it is built before any further
        // reading is added, and apply then changes that same reading in place.
        MrzReadingVote vote(first);
        vote.add(further, c.how);
        vote.apply(first);
        EXPECT_EQ(leaders(first), c.want) << c.what;
        releaseTensorList(first);
        releaseTensorList(further);
    }
}

TEST(MrzReadingVote, TheLeastOverlapIsAShareOfTheUnion) {
    // [10, 20] against [x, x + 10] over the same rows overlap by (20 - x) / x
    // of their union: 0.3 at x = 15.38.
    for (const auto& [x0, want] : {std::pair{15.3f, "025 B75 "}, std::pair{15.5f, "O50 B75 "}}) {
        // At 15.3 the share is 4.7 / 15.3 = 0.307 and the '0' is counted; at 15.5 it is 4.5 / 15.5
        // = 0.290 and the group is ignored.
        DeepOcrDetections first = firstReading();
        DeepOcrDetections further = reading({{{x0, 10, x0 + 10, 30}, 0.75f, '0'}}, {group(0)});
        MrzReadingVote vote(first);
        vote.add(further, {1.0f, 0});
        vote.apply(first);
        EXPECT_EQ(leaders(first), want) << x0;
        releaseTensorList(first);
        releaseTensorList(further);
    }
}

}  // namespace
}  // namespace ocr
