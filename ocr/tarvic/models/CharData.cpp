/*
 * Keeps character metrics in two parallel sequences: a sorted key set and a vector whose position
 * i belongs to the i-th key. Reading parses each element and passes it to insert, which clears
 * matching entries before adding the new one. Lookup and writing turn a key's position into the
 * matching vector index, so whatever changes one sequence must change the other at the same
 * position.
 */
#include "ocr/tarvic/models/CharData.h"

namespace ocr {

std::unique_ptr<CharData> CharData::read(const JsonValue& object, ModelReadContext& context) {
    auto charData = std::make_unique<CharData>();
    readModelId(object, context, charData->id_);
    const JsonValue* data = readArrayMember(object, "data", context, 32, 33);
    // The object is returned even so, holding its id but no entries; the result is not null.
    if (!data) return charData;
    for (const JsonValue& element : data->GetArray()) {
        OcrCharKey key;
        CharMetrics metrics;
        if (!readCharKey(element, context, 33, 40, 41, 44, 45, key) ||
            !readNumberMember(element, "ratio", context, 48, 49, metrics.ratio) ||
            !readNumberMember(element, "pointSizePct", context, 52, 53, metrics.pointSizePct)) {
            break;
        }
        charData->insert(key, metrics);
    }
    return charData;
}

void CharData::insert(OcrCharKey key, CharMetrics metrics) {
    // Keep at most one entry per character: a wildcard font replaces every
    // entry of its code, a plain font its own entry and the wildcard.
    const size_t lo = keys_.index_of(keys_.lower_bound(OcrCharKey{key.code, 0}));
    // The range lo to hi spans the fonts of one code. With (65,1), (65,3), (66,0) stored, a key
    // (65,255) gives lo 0 and hi 2, and both entries of 65 go.
    const size_t hi = keys_.index_of(keys_.upper_bound(OcrCharKey{key.code, kAnyFont}));
    // Runs backwards, so an erase shifts only positions that were already visited.
    for (size_t i = hi; i-- > lo;) {
        if (charKeysMatch(*keys_.nth(i), key)) {
            keys_.erase(keys_.nth(i));
            metrics_.erase(metrics_.begin() + std::ptrdiff_t(i));
        }
    }
    auto placed = keys_.insert(key).first;
    metrics_.insert(metrics_.begin() + keys_.index_of(placed), std::make_shared<const CharMetrics>(metrics));
}

CharMetricsRef CharData::find(OcrCharKey key) const {
    auto it = findCharKey(keys_, key);
    if (it == keys_.end()) return nullptr;
    return metrics_[keys_.index_of(it)];
}

void CharData::serialize(ModelJsonWriter& writer, ModelReadError&) const {
    writer.Key("data");
    writer.StartArray();
    for (size_t i = 0; i < keys_.size(); ++i) {
        const OcrCharKey key = *keys_.nth(i);
        writer.StartObject();
        writeInt(writer, "code", key.code);
        writeInt(writer, "font", key.font);
        writeFloat(writer, "ratio", metrics_[i]->ratio);
        writeFloat(writer, "pointSizePct", metrics_[i]->pointSizePct);
        writer.EndObject();
    }
    writer.EndArray();
}

}  // namespace ocr
