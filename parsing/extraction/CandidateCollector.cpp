/*
 * Picks one value from a history of readings by grouping equal texts and scoring each group by its
 * best confidence and its number of votes. Repetition can lift a value above a single better
 * reading. The empty flag of the result comes from the validator that the base class holds, which
 * is never null.
 */
#include "parsing/extraction/CandidateCollector.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace ode {

CandidateSink::CandidateSink(std::shared_ptr<ElementEmptyValidator> validator)
    : emptyValidator_(validator ? std::move(validator) : std::make_shared<ElementEmptyValidator>()) {}

ElementValue CandidateCollector::selectResult(const std::vector<ElementValue>& history, bool stillImage) const {
    struct Group {
        uint32_t count = 0;
        int32_t maximum = 0;
    };
    std::map<std::string, Group> groups;  // byte order
    for (const ElementValue& record : history) {
        // The group is created even for a reading too weak to vote. Its score is then 0, so such a
        // value can still win, with confidence 0, when nothing else scores.
        Group& group = groups[record.value_];
        if (record.confidence_ >= kVotingConfidence) {
            ++group.count;
            group.maximum = std::max(group.maximum, record.confidence_);
        }
    }
    int32_t bestScore = 0;
    std::string bestValue;
    const float root = static_cast<float>(std::sqrt(growth_));
    for (const auto& [value, group] : groups) {
        float s = static_cast<float>(group.maximum);
        if (group.count >= 2) {
            float f = static_cast<float>(growth_);
            // With growth 1.1, three readings at 800 score 1.1 x 1.0488 x 800, about 922, and beat
            // a single reading at 900.
            for (uint32_t k = 2; k < group.count; ++k) f *= root;
            s = f * static_cast<float>(group.maximum);
        }
        if (s >= static_cast<float>(bestScore)) {
            // The cap keeps a long history's product within int32_t before the cast; the limit of
            // 1000 is applied only to the reported confidence, so ranking can go beyond it.
            bestScore = static_cast<int32_t>(std::min(s, 2.0e9f));
            bestValue = value;
        }
    }
    ElementValue result;
    result.value_ = bestValue;
    result.confidence_ = std::min(bestScore, 1000);
    result.empty_ = !history.empty() && stillImage && emptyValidator_->emptyIsValid && bestValue.empty();
    if (!history.empty()) result.name_ = history.front().name_;
    return result;
}

}  // namespace ode
