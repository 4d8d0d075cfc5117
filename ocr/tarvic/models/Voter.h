#pragma once
// Voters: decide whether the candidates gathered so far are good enough.

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/models/ModelJson.h"

namespace ocr {

class Voter : public ModelObject {};

/// A quality threshold only (type 21).
class QualityVoter : public Voter {
public:
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kQualityVoterType; }

    float qualityThreshold = 0;
};

/// A quality threshold and the characters that keep the vote open (type 4).
class HardlistVoter : public Voter {
public:
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kHardlistVoterType; }

    float qualityThreshold = 0;
    OcrCharKeySet hardlist;
};

}  // namespace ocr
