#pragma once
// The vote over a parser's value history: values read with a high confidence
// in several frames win over a single reading.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "parsing/extraction/ElementValue.h"

namespace ode {

/// Shared between a parser's settings and its collector.
class ElementEmptyValidator {
public:
    virtual ~ElementEmptyValidator() = default;
    /// An empty value counts as a valid reading of an empty field on a still
    /// image.
    bool emptyIsValid = false;
};

/// The abstract result selector.
class CandidateSink {
public:
    explicit CandidateSink(std::shared_ptr<ElementEmptyValidator> validator);
    virtual ~CandidateSink() = default;
    virtual ElementValue selectResult(const std::vector<ElementValue>& history, bool stillImage) const = 0;

    const ElementEmptyValidator& emptyValidator() const { return *emptyValidator_; }

protected:
    std::shared_ptr<ElementEmptyValidator> emptyValidator_;
};

class CandidateCollector : public CandidateSink {
public:
    /// Only readings of at least this confidence vote.
    static constexpr int32_t kVotingConfidence = 500;

    /// Without a validator, a default one whose emptyIsValid is false.
    explicit CandidateCollector(std::shared_ptr<ElementEmptyValidator> validator = nullptr, double growth = 1.1)
        : CandidateSink(std::move(validator)), growth_(growth) {}

    /// Groups the history by value; a group's score is its best confidence,
    /// times growth, times sqrt(growth) for every further reading past the
    /// second; the highest score wins, ties to the value that sorts last.
    ElementValue selectResult(const std::vector<ElementValue>& history, bool stillImage) const override;

    double growth_ = 1.1;
};

}  // namespace ode
