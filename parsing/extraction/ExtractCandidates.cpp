#include "parsing/extraction/ExtractCandidates.h"

#include <deque>

#include "core/runtime/Log.h"

namespace qzx::regex {

ExtractionEnd extractCandidates(ode::RegexCandidate& best, const CompiledPattern& pattern,
                                const ocr::OcrResult* ocrResult, bool& nothingConsumed,
                                const std::atomic<bool>& cancel, uint32_t& status, const ocr::Box& region,
                                const ExtractionLimits& limits) {
    ocr::OcrResultCharIterator startIt(ocrResult);
    best = ode::RegexCandidate::createAtStart(startIt, pattern);
    uint64_t steps = 0;
    bool empty = true;
    std::deque<ode::RegexCandidate> live;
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
    auto offer = [&](ode::RegexCandidate&& x) {
        if (x.state_ == ode::ElementState::Dead || !ocr::Box::isInside(x.box_, region)) return;
        if (best.state_ == ode::ElementState::Dead || best.rankScore() <= x.rankScore()) best = x;
        live.push_back(std::move(x));
    };

    while (ocrResult && !startIt.atEnd()) {
        live.clear();
        live.push_back(ode::RegexCandidate::createAtStart(startIt, pattern));
        while (!live.empty()) {
            ode::RegexCandidate c = live.front();
            if (empty) empty = c.isEmpty(region);
            pattern.lookup(c.position_, alternatives);
            if (!countStep()) return stop;
            for (const ode::Alternative* a : alternatives) {
                if (!countStep()) return stop;
                ode::RegexCandidate d = c;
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
    status = 0;
    return ExtractionEnd::Finished;
}

}  // namespace qzx::regex
