/*
 * Keeps a text together with a list of runs that are sorted, touch each other and cover every
 * byte. Changes rebuild or extend that list and then call merge(), which joins neighbours with
 * equal attributes.
 */
#include "CommonFramework/API/Utils/QZVAttributedString.h"

#include <algorithm>

QZVAttributedString::QZVAttributedString(std::string text, QZVTextAttributes attributes) : text_(std::move(text)) {
    // An empty text has no run at all, so zero-length runs do not arise.
    if (!text_.empty()) runs_.push_back({0, text_.size(), std::move(attributes)});
}

QZVTextAttributes QZVAttributedString::attributesAt(std::size_t index) const {
    for (const Run& run : runs_) {
        if (index >= run.location && index < run.location + run.length) return run.attributes;
    }
    return {};
}

void QZVAttributedString::setAttributes(const QZVTextAttributes& attributes, std::size_t location,
                                        std::size_t length) {
    if (location >= text_.size()) return;
    // Clipping the length before adding avoids overflow when a caller passes a huge length to mean
    // the rest of the text.
    const std::size_t end = location + std::min(length, text_.size() - location);
    if (end == location) return;
    // Each old run is cut around the range. Setting [3, 5) in a single run of 10 bytes gives old
    // {0, 3}, new {3, 2} and old {5, 5}.
    std::vector<Run> runs;
    for (const Run& run : runs_) {
        const std::size_t runEnd = run.location + run.length;
        if (run.location < location) {
            runs.push_back({run.location, std::min(runEnd, location) - run.location, run.attributes});
        }
        // Only the run containing `location` adds the new one, so it appears once however many
        // runs the range spans.
        if (run.location <= location && runEnd > location) runs.push_back({location, end - location, attributes});
        if (runEnd > end) {
            const std::size_t from = std::max(run.location, end);
            runs.push_back({from, runEnd - from, run.attributes});
        }
    }
    runs_ = std::move(runs);
    merge();
}

void QZVAttributedString::append(const QZVAttributedString& other) {
    // Taken before the text grows, because the appended runs shift by the old length.
    const std::size_t offset = text_.size();
    text_ += other.text_;
    for (Run run : other.runs_) {
        run.location += offset;
        runs_.push_back(std::move(run));
    }
    merge();
}

void QZVAttributedString::merge() {
    std::vector<Run> merged;
    for (Run& run : runs_) {
        if (!merged.empty() && merged.back().attributes == run.attributes &&
            merged.back().location + merged.back().length == run.location) {
            merged.back().length += run.length;
        } else {
            merged.push_back(std::move(run));
        }
    }
    runs_ = std::move(merged);
}
