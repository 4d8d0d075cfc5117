#pragma once
// The engine's store of model sets: each document type's archive is read
// from the resource bundle on its first use and kept for the engine's life.

#include <memory>

#include <boost/container/flat_map.hpp>

#include "ocr/result/NameTables.h"
#include "ocr/tarvic/models/TarvicModelSet.h"
#include "ocr/tarvic/models/TarvicSharedData.h"

namespace ocr {

class TarvicModelStorage : public TarvicModelSet {
public:
    /// The model set of `documentType`, loading its archive first when
    /// needed. Null (logged once) when the archive is missing, cannot be
    /// decoded, or any part of it fails to read or check: a model set is
    /// installed only when it is complete, and a failed type is not retried.
    TarvicModelSet* modelFor(DocumentType documentType);

    /// modelFor the options' document type, then the same operation of it.
    TarvicCharRecognitionProcessor* processor(const TarvicEngineOptions& options) override;
    const Classifier* classifier(const TarvicEngineOptions& options) override;
    const Dictionary* dictionary(const TarvicEngineOptions& options) override;
    const CharData* charData(const TarvicEngineOptions& options) override;

    TarvicCharRecognitionProcessor* processorFor(const TarvicEngineOptions& options) { return processor(options); }
    const Classifier* classifierFor(const TarvicEngineOptions& options) { return classifier(options); }
    const Dictionary* dictionaryFor(const TarvicEngineOptions& options) { return dictionary(options); }
    const CharData* charDataFor(const TarvicEngineOptions& options) { return charData(options); }

    /// Writes nothing and sets the error flag to 37: a storage is not a
    /// document.
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kTarvicModelStorageType; }

    /// Everything merged from the archives loaded so far.
    const TarvicSharedData& sharedData() const { return sharedData_; }

private:
    boost::container::flat_map<DocumentType, std::unique_ptr<TarvicModelSet>> models_;  // null: failed
    TarvicSharedData sharedData_;
};

}  // namespace ocr
