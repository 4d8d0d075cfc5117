#pragma once
// The search loop every extracting parser runs: a fresh candidate at every
// character of an OCR result, and from it every way of reading the text
// ahead (as recognised and through the confusion table) explored
// breadth-first. The best live candidate over all starts is the result.

#include <atomic>
#include <cstdint>
#include <deque>

#include "core/runtime/Log.h"
#include "ocr/result/OcrResult.h"
#include "parsing/extraction/ConfusionTable.h"
#include "parsing/extraction/Element.h"

namespace qzx::regex {

enum class ExtractionEnd {
    Finished,   ///< every start position searched; the out values are written
    Cancelled,  ///< the cancel flag stopped the search
    OverBudget, ///< the step or live-candidate bound stopped the search
};

/// Bounds that keep one search within time and memory whatever the pattern
/// and confusions (zero-cost confusions can multiply candidates).
struct ExtractionLimits {
    uint64_t maxSteps = 5000000;
    size_t maxLiveCandidates = 100000;
};

/// `seed(iterator)` makes a fresh candidate at a start position; `rank(c)`
/// orders candidates (among equal ranks the one examined last wins); `best`
/// is seeded at the first character. The cancel flag is read every 100
/// steps. `nothingConsumed` is written only when the search finishes;
/// otherwise `best` keeps the best candidate found so far. `region`:
/// candidates count only inside it; the empty box means the whole text.
template <class Candidate, class Seed, class Rank>
ExtractionEnd extractBest(Candidate& best, const ode::ConfusionTable& table, const ocr::OcrResult* ocrResult,
                          bool& nothingConsumed, const std::atomic<bool>& cancel, const ocr::Box& region,
                          const ExtractionLimits& limits, Seed seed, Rank rank) {
    ocr::OcrResultCharIterator startIt(ocrResult);
    best = seed(startIt);
    uint64_t steps = 0;
    bool empty = true;
    std::deque<Candidate> live;
    ode::AlternativeList alternatives;

    // Counts a step; false when the search must stop.
    ExtractionEnd stop = ExtractionEnd::Finished;
    auto countStep = [&]() {
        ++steps;
        if (steps % 100 == 0 && cancel.load(std::memory_order_relaxed)) {
            QZX_LOG(kLogError, "Aborting extraction because user has cancelled!");
            stop = ExtractionEnd::Cancelled;
            return false;
        }
        if (steps > limits.maxSteps) {
            QZX_LOG(kLogWarning, "Extraction stopped after %llu steps; keeping the best candidate found",
                    static_cast<unsigned long long>(limits.maxSteps));
            stop = ExtractionEnd::OverBudget;
            return false;
        }
        return true;
    };
    auto offer = [&](Candidate&& x) {
        if (x.state_ == ode::ElementState::Dead || !ocr::Box::isInside(x.box_, region)) return;
        if (best.state_ == ode::ElementState::Dead || rank(best) <= rank(x)) best = x;
        live.push_back(std::move(x));
    };

    while (ocrResult && !startIt.atEnd()) {
        live.clear();
        live.push_back(seed(startIt));
        while (!live.empty()) {
            Candidate c = live.front();
            if (empty) empty = c.isEmpty(region);
            table.lookup(c.position_, alternatives);
            if (!countStep()) return stop;
            for (const ode::Alternative* a : alternatives) {
                if (!countStep()) return stop;
                Candidate d = c;
                ocr::Box box;
                ocr::OcrResultCharIterator walk = d.position_;
                for (size_t i = 0; i < a->from.size() && !walk.atEnd(); ++i) {
                    box.unite(walk.current().box);
                    ode::stepIterator(walk);
                }
                d.cost_ += a->cost;
                d.addSyntheticRun(a->to.data(), a->to.size(), box, a->from.size());
                offer(std::move(d));
            }
            c.advance();
            live.pop_front();
            offer(std::move(c));
            if (live.size() > limits.maxLiveCandidates) {
                QZX_LOG(kLogWarning, "Extraction stopped with %zu live candidates; keeping the best candidate found",
                        live.size());
                return ExtractionEnd::OverBudget;
            }
        }
        ode::stepIterator(startIt);
    }
    nothingConsumed = empty;
    return ExtractionEnd::Finished;
}

}  // namespace qzx::regex
