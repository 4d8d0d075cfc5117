#pragma once
// The model set of one document type: a processor, a dictionary and the
// character metrics.

#include <memory>

#include "ocr/tarvic/models/TarvicModelSet.h"

namespace ocr {

class TarvicModel : public TarvicModelSet {
public:
    /// Reads "processor" (type 22), "dictionary" (type 17, 18 or 19) and
    /// "charData" (an id of the shared data), in this order.
    void readMembers(const JsonValue& object, ModelReadContext& context);

    /// The options are not consulted.
    TarvicCharRecognitionProcessor* processor(const TarvicEngineOptions&) override { return processor_.get(); }
    const Classifier* classifier(const TarvicEngineOptions&) override;
    const Dictionary* dictionary(const TarvicEngineOptions&) override { return dictionary_.get(); }
    const CharData* charData(const TarvicEngineOptions&) override { return charData_; }

    /// True when the processor, its classifier, the dictionary and the
    /// CharData are all present.
    bool isComplete() const;

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kTarvicModelType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::unique_ptr<TarvicCharRecognitionProcessor> processor_;
    std::unique_ptr<Dictionary> dictionary_;
    /// Owned by the shared data.
    const CharData* charData_ = nullptr;
};

}  // namespace ocr
