#pragma once
// Voters: decide whether the candidates gathered so far are good enough.

#include <vector>

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/models/ModelJson.h"

namespace ocr {

struct TarvicCandidate;
struct TarvicEngineOptions;

class Voter : public ModelObject {
public:
    /// True when the candidates gathered so far settle the character and no
    /// further classifier needs to be asked.
    virtual bool vote(const std::vector<TarvicCandidate>& candidates, const TarvicEngineOptions& options) const = 0;
};

/// A quality threshold only (type 21).
class QualityVoter : public Voter {
public:
    void readMembers(const JsonValue& object, ModelReadContext& context);

    bool vote(const std::vector<TarvicCandidate>& candidates, const TarvicEngineOptions& options) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kQualityVoterType; }

    float qualityThreshold = 0;
};

/// A quality threshold and the characters that keep the vote open (type 4).
class HardlistVoter : public Voter {
public:
    void readMembers(const JsonValue& object, ModelReadContext& context);

    bool vote(const std::vector<TarvicCandidate>& candidates, const TarvicEngineOptions& options) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kHardlistVoterType; }

    float qualityThreshold = 0;
    OcrCharKeySet hardlist;
};

}  // namespace ocr
