#pragma once
// Decides when a recognised text is stable enough to accept: it counts
// identical texts in a row and accepts the push that brings the run to the
// threshold, then forgets the text and the count. Thresholds 0 and 1 accept
// every push; N >= 2 accepts the N-th identical text in a row, then needs N
// more.

#include <cstdint>
#include <optional>
#include <string>

class QZVScanResultHistory {
public:
    explicit QZVScanResultHistory(uint64_t threshold) : repetitionThreshold_(threshold) {}

    /// True when `text` completes a run of `repetitionThreshold` identical
    /// texts. No text (nullopt) never builds a run: each starts a new one.
    bool pushResult(const std::optional<std::string>& text);
    /// Forgets the run: the last result becomes the empty text, the count 0.
    void resetState();

    /// The text of the current run: none before the first push, empty after
    /// an accepted push or a reset.
    const std::optional<std::string>& lastResult() const { return lastResult_; }
    uint64_t repetitionCount() const { return repetitionCount_; }
    uint64_t repetitionThreshold() const { return repetitionThreshold_; }
    /// Leaves the run as it is.
    void setRepetitionThreshold(uint64_t threshold) { repetitionThreshold_ = threshold; }

private:
    std::optional<std::string> lastResult_;
    uint64_t repetitionCount_ = 0;
    uint64_t repetitionThreshold_;
};
