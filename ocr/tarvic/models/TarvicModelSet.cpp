/*
 * Answers the four model set operations by asking modelSetFor for the set of the options' document
 * type and forwarding the call to it, options included. A missing set becomes a null answer, so a
 * caller needs to check only the result it gets.
 */
#include "ocr/tarvic/models/TarvicModelSet.h"

namespace ocr {

TarvicCharRecognitionProcessor* ModelSetByDocumentType::processor(const TarvicEngineOptions& options) {
    TarvicModelSet* set = modelSetFor(options.documentType_);
    return set ? set->processor(options) : nullptr;
}

const Classifier* ModelSetByDocumentType::classifier(const TarvicEngineOptions& options) {
    TarvicModelSet* set = modelSetFor(options.documentType_);
    return set ? set->classifier(options) : nullptr;
}

const Dictionary* ModelSetByDocumentType::dictionary(const TarvicEngineOptions& options) {
    TarvicModelSet* set = modelSetFor(options.documentType_);
    return set ? set->dictionary(options) : nullptr;
}

const CharData* ModelSetByDocumentType::charData(const TarvicEngineOptions& options) {
    TarvicModelSet* set = modelSetFor(options.documentType_);
    return set ? set->charData(options) : nullptr;
}

}  // namespace ocr
