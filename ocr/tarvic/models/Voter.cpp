/*
 * Reads and writes the settings of the two voters as JSON; the voting itself is not done here.
 * Both have a quality threshold, and HardlistVoter adds a list of characters, each written as a
 * code and a font.
 */
#include "ocr/tarvic/models/Voter.h"

namespace ocr {

void QualityVoter::readMembers(const JsonValue& object, ModelReadContext& context) {
    readFloatLiteralMember(object, "qualityThreshold", context, 43, 44, qualityThreshold);
}

void QualityVoter::serialize(ModelJsonWriter& writer, ModelReadError&) const {
    writeFloat(writer, "qualityThreshold", qualityThreshold);
}

void HardlistVoter::readMembers(const JsonValue& object, ModelReadContext& context) {
    // The threshold comes first: if it fails, the list is not read and hardlist stays as it was.
    if (!readFloatLiteralMember(object, "qualityThreshold", context, 49, 50, qualityThreshold)) return;
    const JsonValue* list = readArrayMember(object, "hardlist", context, 53, 54);
    if (!list) return;
    for (const JsonValue& element : list->GetArray()) {
        OcrCharKey key;
        // A bad element ends the read, but the keys inserted before it remain.
        if (!readCharKey(element, context, 54, 60, 61, 64, 65, key)) return;
        hardlist.insert(key);
    }
}

void HardlistVoter::serialize(ModelJsonWriter& writer, ModelReadError&) const {
    writeFloat(writer, "qualityThreshold", qualityThreshold);
    writer.Key("hardlist");
    writer.StartArray();
    for (const OcrCharKey& key : hardlist) {
        writer.StartObject();
        writeInt(writer, "code", key.code);
        writeInt(writer, "font", key.font);
        writer.EndObject();
    }
    writer.EndArray();
}

}  // namespace ocr
