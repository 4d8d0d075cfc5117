/*
 * Fills one model from JSON, hands out its parts and writes them back. Reading stops at the first
 * part that fails and leaves the later ones null, so isComplete has to be asked before the model
 * is used. The processor and the dictionary are owned here, while the character metrics are only
 * pointed at, so the shared data must outlive the model.
 */
#include "ocr/tarvic/models/TarvicModel.h"

#include "ocr/tarvic/models/ModelReaders.h"

namespace ocr {

void TarvicModel::readMembers(const JsonValue& object, ModelReadContext& context) {
    const JsonValue* json = readObjectMember(object, "processor", context, 42, 43);
    if (!json) return;
    processor_ = readProcessor(*json, context);
    if (!processor_) return;
    json = readObjectMember(object, "dictionary", context, 47, 48);
    if (!json) return;
    dictionary_ = readDictionary(*json, context);
    if (!dictionary_) return;
    // The "charData" id means nothing without shared data to look it up in, so the read ends with
    // charData_ null and isComplete gives false.
    if (!context.hasSharedData()) {
        reportJsonError(context, 52);
        return;
    }
    std::string id;
    if (!readStringMember(object, "charData", context, 53, 54, id)) return;
    charData_ = context.findCharData(id);
    if (!charData_) reportJsonError(context, 56);
}

const Classifier* TarvicModel::classifier(const TarvicEngineOptions&) {
    return processor_ ? processor_->classifier_.get() : nullptr;
}

bool TarvicModel::isComplete() const {
    if (!processor_ || !processor_->classifier_ || !dictionary_ || !charData_) return false;
    // A language dictionary can exist without its word list, so that is checked too; the type code
    // must match before the static_cast is valid.
    if (dictionary_->typeCode() == kLanguageDictionaryType) {
        return static_cast<const LanguageDictionary&>(*dictionary_).wordList != nullptr;
    }
    return true;
}

void TarvicModel::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeKey(writer, "processor");
    writeNestedModelObject(writer, processor_.get(), error);
    writeKey(writer, "dictionary");
    writeNestedModelObject(writer, dictionary_.get(), error);
    writeString(writer, "charData", charData_ ? charData_->id_ : std::string());
}

void TarvicModel::forEachChild(const ModelChildVisitor& visit) const {
    if (processor_) visit("processor", *processor_);
    if (dictionary_) visit("dictionary", *dictionary_);
    if (charData_) visit("charData", *charData_);
}

}  // namespace ocr
