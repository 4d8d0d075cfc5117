/*
 * Reads, writes and visits the one classifier that a processor owns.
 */
#include "ocr/tarvic/models/RecognitionProcessor.h"

#include "ocr/tarvic/models/ModelReaders.h"

namespace ocr {

void RecognitionProcessor::readMembers(const JsonValue& object, ModelReadContext& context) {
    const JsonValue* json = readObjectMember(object, "classifier", context, 43, 44);
    if (!json) return;
    classifier_ = readClassifier(*json, context);
    // Follows the line logged by the factory itself; the processor is still built, with
    // classifier_ left null.
    if (!classifier_) reportJsonError(context, 46);
}

void RecognitionProcessor::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeKey(writer, "classifier");
    // A null classifier_ is written as null, so the key is present either way.
    writeNestedModelObject(writer, classifier_.get(), error);
}

void RecognitionProcessor::forEachChild(const ModelChildVisitor& visit) const {
    if (classifier_) visit("classifier", *classifier_);
}

}  // namespace ocr
