/*
 * Reads and writes a normaliser's settings under the same keys. Reading stops at the first member
 * that fails, so the fields after it keep the values they had, which are zero or false in a new
 * object.
 */
#include "ocr/tarvic/models/CharNormalizer.h"

namespace ocr {

void CharNormalizer::readMembers(const JsonValue& object, ModelReadContext& context) {
    if (!readIntMember(object, "dim", context, 109, 110, dim, 1, kMaxNormalizerDim)) return;
    if (!readIntMember(object, "padding", context, 113, 114, padding, 0, kMaxNormalizerPadding)) return;
    if (!readFloatLiteralMember(object, "margin", context, 117, 118, margin)) return;
    if (!readBoolMember(object, "useSquaring", context, 121, 122, useSquaring)) return;
    // Nothing is read after this member, so its result needs no check.
    readBoolMember(object, "useProcessed", context, 125, 126, useProcessed);
}

void CharNormalizer::serialize(ModelJsonWriter& writer, ModelReadError&) const {
    writeInt(writer, "dim", dim);
    writeInt(writer, "padding", padding);
    writeFloat(writer, "margin", margin);
    writeBool(writer, "useSquaring", useSquaring);
    writeBool(writer, "useProcessed", useProcessed);
}

}  // namespace ocr
