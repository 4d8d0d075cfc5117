/*
 * Moves feature extractors between JSON and memory, and checks the sizes that extraction depends
 * on. Each one nests a normalizer or a further extractor, which is read first, written as a nested
 * object and shown to visitors if present. Values that follow from others, such as the bin layout
 * or the length of the weight array, are derived or checked on reading and not stored separately.
 * A failed check is reported through the context, and fields read before it keep their values.
 */
#include "ocr/tarvic/models/FeatureExtractor.h"

#include "ocr/tarvic/models/ModelReaders.h"

namespace ocr {

namespace {

void writeFloats(ModelJsonWriter& writer, const char* key, const std::vector<float>& values) {
    writer.Key(key);
    writer.StartArray();
    // Widening a float to double is exact, so no precision is lost at this step.
    for (float v : values) writer.Double(double(v));
    writer.EndArray();
}

/// Reads an array of exactly `count` numbers; an element that is not a
/// number logs `elementLine`, a wrong length `wrongLine`.
bool readFloats(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine, int wrongLine,
                int elementLine, int64_t count, std::vector<float>& out) {
    const JsonValue* array = readArrayMember(object, key, context, missingLine, wrongLine);
    if (!array) return false;
    // The length is checked before any element is read, in 64 bits because the expected count can
    // be a product of two dimensions.
    if (int64_t(array->Size()) != count) {
        reportJsonError(context, wrongLine);
        return false;
    }
    out.clear();
    out.reserve(array->Size());
    for (const JsonValue& element : array->GetArray()) {
        float value = 0;
        // A bad element ends the reading with the earlier ones already in out, so callers must go
        // by the return value, not by the contents.
        if (!jsonToFloat(element, value)) {
            reportJsonError(context, elementLine);
            return false;
        }
        out.push_back(value);
    }
    return true;
}

}  // namespace

void DirectionHistogramFeatures::setDirections(int32_t value) {
    // The value itself is kept for serialize, while bins and width are derived from it and must
    // change together. Value 1 gives 8 bins of π/4 and anything else 4 bins of π/2; either way
    // they cover the full circle.
    directions = value;
    bins = value == 1 ? 8 : 4;
    binWidth = value == 1 ? 0.7853982f : 1.5707964f;
}

void DirectionHistogramFeatures::readMembers(const JsonValue& object, ModelReadContext& context) {
    const JsonValue* json = readObjectMember(object, "normalizer", context, 175, 176);
    if (!json) return;
    normalizer = readCharNormalizer(*json, context);
    // Unlike in the other extractors, a null normalizer stops the reading here, since its output
    // size is needed for the check at the end.
    if (!normalizer) {
        reportJsonError(context, 178);
        return;
    }
    // The lower bound of 1 also keeps the modulo below from dividing by zero.
    if (!readIntMember(object, "blockDim", context, 180, 181, blockDim, 1, INT32_MAX)) return;
    int32_t value = 0;
    if (!readIntMember(object, "directions", context, 184, 185, value)) return;
    setDirections(value);
    // The histogram covers the inner pixels: whole blocks, at least one.
    const int32_t inner = normalizer->outputSize() - 2;
    // An output size of 18 leaves 16 inner pixels: blockDim 4 fits, 5 does not. The first
    // comparison is needed because an inner size of 0 would pass the modulo test.
    if (inner < blockDim || inner % blockDim != 0) reportJsonError(context, 191);
}

void DirectionHistogramFeatures::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeKey(writer, "normalizer");
    writeNestedModelObject(writer, normalizer.get(), error);
    writeInt(writer, "blockDim", blockDim);
    // Bins and width are not written; reading restores them through setDirections.
    writeInt(writer, "directions", directions);
}

void DirectionHistogramFeatures::forEachChild(const ModelChildVisitor& visit) const {
    if (normalizer) visit("normalizer", *normalizer);
}

void PcaFeatures::readMembers(const JsonValue& object, ModelReadContext& context) {
    const JsonValue* json = readObjectMember(object, "featureExtractor", context, 63, 64);
    if (!json) return;
    featureExtractor = readFeatureExtractor(*json, context);
    // Both dimensions come before the arrays, whose required lengths they fix: dimIn means and
    // dimIn * dimOut weights.
    if (!readIntMember(object, "dimIn", context, 67, 68, dimIn, 1, INT32_MAX)) return;
    if (!readIntMember(object, "dimOut", context, 71, 72, dimOut, 1, INT32_MAX)) return;
    if (!readFloats(object, "mean", context, 78, 79, 83, dimIn, mean)) return;
    // Widened before multiplying: 70000 x 70000 is 4.9 billion, beyond 32 bits.
    readFloats(object, "pca", context, 87, 88, 92, int64_t(dimIn) * dimOut, pca);
}

void PcaFeatures::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeKey(writer, "featureExtractor");
    writeNestedModelObject(writer, featureExtractor.get(), error);
    // The order differs from the one used in reading, which does no harm because members are
    // looked up by name.
    writeInt(writer, "dimOut", dimOut);
    writeInt(writer, "dimIn", dimIn);
    writeFloats(writer, "mean", mean);
    writeFloats(writer, "pca", pca);
}

void PcaFeatures::forEachChild(const ModelChildVisitor& visit) const {
    if (featureExtractor) visit("featureExtractor", *featureExtractor);
}

void MinMaxFeatures::readMembers(const JsonValue& object, ModelReadContext& context) {
    const JsonValue* json = readObjectMember(object, "normalizer", context, 60, 61);
    if (!json) return;
    normalizer = readCharNormalizer(*json, context);
    // If min cannot be read, max is not attempted and keeps its default. No order between the two
    // is enforced; a max below min makes the scale negative and inverts the pixels.
    if (!readFloatLiteralMember(object, "min", context, 64, 65, min)) return;
    readFloatLiteralMember(object, "max", context, 68, 69, max);
}

void MinMaxFeatures::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeKey(writer, "normalizer");
    writeNestedModelObject(writer, normalizer.get(), error);
    writeFloat(writer, "min", min);
    writeFloat(writer, "max", max);
}

void MinMaxFeatures::forEachChild(const ModelChildVisitor& visit) const {
    if (normalizer) visit("normalizer", *normalizer);
}

void PlainFeatures::readMembers(const JsonValue& object, ModelReadContext& context) {
    const JsonValue* json = readObjectMember(object, "normalizer", context, 60, 61);
    // Held so that serialize and forEachChild can pass it on; the features themselves come
    // straight from the processed image.
    if (json) normalizer = readCharNormalizer(*json, context);
}

void PlainFeatures::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeKey(writer, "normalizer");
    writeNestedModelObject(writer, normalizer.get(), error);
}

void PlainFeatures::forEachChild(const ModelChildVisitor& visit) const {
    if (normalizer) visit("normalizer", *normalizer);
}

}  // namespace ocr
