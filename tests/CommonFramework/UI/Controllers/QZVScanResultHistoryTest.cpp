/*
 * Checks the history that accepts a scanned text only once it has been pushed often enough in a
 * row. One test runs rows of pushes and compares each answer; the other follows the stored text
 * and count through pushes, a reset and a lower threshold. An accepted push ends the run, so the
 * next one counts from zero.
 */
#include "CommonFramework/UI/Controllers/QZVScanResultHistory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// accepted[i] is the answer expected for pushes[i], so both lists need the same length.
struct HistoryCase {
    const char* name;
    uint64_t threshold;
    std::vector<std::optional<std::string>> pushes;
    std::vector<bool> accepted;
};

TEST(QZVScanResultHistoryTest, AcceptsTheRunThatReachesTheThreshold) {
    const std::vector<HistoryCase> cases = {
        {"same text, threshold 2", 2, {"t", "t", "t", "t"}, {false, true, false, true}},
        {"another text in between", 2, {"t", "u", "t"}, {false, false, false}},
        {"threshold 0", 0, {"t"}, {true}},
        {"threshold 1", 1, {"t", "u", "u"}, {true, true, true}},
        {"threshold 3", 3, {"t", "t", "u", "t", "t", "t"}, {false, false, false, false, false, true}},
        {"no text never builds a run", 2, {std::nullopt, std::nullopt, std::nullopt}, {false, false, false}},
    };
    for (const HistoryCase& c : cases) {
        // A new history for each row keeps runs apart. In the threshold 3 row the "u" breaks a run
        // of two, so only the sixth push completes three.
        QZVScanResultHistory history(c.threshold);
        for (size_t i = 0; i < c.pushes.size(); ++i)
            EXPECT_EQ(history.pushResult(c.pushes[i]), c.accepted[i]) << c.name << ", push " << i;
    }
}

TEST(QZVScanResultHistoryTest, RunStateAcrossPushesResetsAndThresholdChanges) {
    QZVScanResultHistory history(3);
    EXPECT_FALSE(history.lastResult().has_value());
    EXPECT_EQ(history.repetitionCount(), 0u);
    EXPECT_FALSE(history.pushResult("IBAN"));
    EXPECT_FALSE(history.pushResult("IBAN"));
    EXPECT_EQ(history.lastResult(), "IBAN");
    EXPECT_EQ(history.repetitionCount(), 2u);

    // Lowering the threshold keeps the run: the third push makes 3 >= 2.
    history.setRepetitionThreshold(2);
    EXPECT_EQ(history.repetitionCount(), 2u);
    EXPECT_TRUE(history.pushResult("IBAN"));
    // Accepting forgets the text: the empty text, not none.
    EXPECT_EQ(history.lastResult(), std::optional<std::string>(""));
    EXPECT_EQ(history.repetitionCount(), 0u);

    history.pushResult("x");
    // A reset leaves the same state as an accepted push.
    history.resetState();
    EXPECT_EQ(history.lastResult(), std::optional<std::string>(""));
    EXPECT_EQ(history.repetitionCount(), 0u);

    // Threshold 0 accepts at once and leaves the empty text behind.
    QZVScanResultHistory eager(0);
    EXPECT_TRUE(eager.pushResult("a"));
    EXPECT_EQ(eager.lastResult(), std::optional<std::string>(""));
}

}  // namespace
