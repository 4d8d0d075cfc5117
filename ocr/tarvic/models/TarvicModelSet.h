#pragma once
// What a model set answers for a run: its processor, classifier, dictionary
// and character metrics.

#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/models/Dictionary.h"
#include "ocr/tarvic/models/RecognitionProcessor.h"

namespace ocr {

/// A model (type 7), a registry of models (type 8) or the storage (type 9).
/// Each operation gives null when no complete model set is at hand.
class TarvicModelSet : public ModelObject {
public:
    using ModelObject::ModelObject;

    virtual TarvicCharRecognitionProcessor* processor(const TarvicEngineOptions& options) = 0;
    virtual const Classifier* classifier(const TarvicEngineOptions& options) = 0;
    virtual const Dictionary* dictionary(const TarvicEngineOptions& options) = 0;
    virtual const CharData* charData(const TarvicEngineOptions& options) = 0;
};

}  // namespace ocr
