/*
 * Keeps character metrics and word lists by id, reads and writes them as JSON, and moves them from
 * one shared data object to another. Both kinds go through the same templates. readSharedData
 * fills a new object by way of readObjectList and ModelObjectMap::add, and mergeFrom can then hand
 * its entries on to a longer-lived one. An id that is already taken keeps its first object on both
 * paths.
 */
#include "ocr/tarvic/models/TarvicSharedData.h"

#include "core/runtime/Log.h"

namespace ocr {

namespace {

void warnTaken(const char* kind, const std::string& id) {
    qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
             "Shared data already holds %s \"%s\"; the first definition stays", kind, id.c_str());
}

// The argument only selects the overload by its type; the pointer is not followed.
const char* kindName(const CharData*) { return "CharData"; }
const char* kindName(const WordList*) { return "word list"; }

}  // namespace

template <typename T>
bool ModelObjectMap<T>::add(std::unique_ptr<T> object) {
    if (!object || object->id_.empty()) return false;
    auto it = map_.find(object->id_);
    if (it != map_.end()) {
        warnTaken(kindName(object.get()), object->id_);
        // Success, because readObjectList treats false as an error and would drop the rest of the
        // list over a mere duplicate.
        return true;
    }
    // The key is a copy, since the object must keep its own id_: TarvicModel::serialize writes it,
    // for example.
    std::string id = object->id_;
    map_.emplace(std::move(id), std::move(object));
    return true;
}

template <typename T>
const T* ModelObjectMap<T>::find(std::string_view id) const {
    // The map's std::less<> allows a lookup by string_view without building a std::string.
    auto it = map_.find(id);
    return it == map_.end() ? nullptr : it->second.get();
}

// The member templates are defined in this file only, so both kinds must be instantiated here for
// other files to link.
template class ModelObjectMap<CharData>;
template class ModelObjectMap<WordList>;

namespace {

// Only the unique_ptr changes hands, so raw pointers to a moved object, such as
// TarvicModel::charData_, stay valid. If `into` holds a and `from` holds a and b, then b moves and
// `from` is left with a.
template <typename T>
void mergeMap(ModelObjectMap<T>& into, ModelObjectMap<T>& from) {
    for (auto it = from.entries().begin(); it != from.entries().end();) {
        if (into.find(it->first)) {
            warnTaken(kindName(it->second.get()), it->first);
            ++it;
        } else {
            into.add(std::move(it->second));
            // The slot is null after the move and must go; erase gives the next position because
            // the current iterator is no longer valid.
            it = from.entries().erase(it);
        }
    }
}

template <typename T>
void writeObjectList(ModelJsonWriter& writer, const char* key, const ModelObjectMap<T>& map, ModelReadError& error) {
    writer.Key(key);
    writer.StartObject();
    writer.Key("data");
    writer.StartArray();
    for (const auto& [id, object] : map.entries()) {
        writer.StartObject();
        writer.Key("obj");
        writeNestedModelObject(writer, object.get(), error);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

/// Reads {"data": [{"obj": {...}}, ...]} into `map`. False when the reading
/// of the shared data must end.
template <typename T>
bool readObjectList(const JsonValue& holder, ModelReadContext& context, ModelObjectMap<T>& map) {
    const JsonValue* data = readArrayMember(holder, "data", context, 67, 68);
    if (!data) return true;
    for (const JsonValue& element : data->GetArray()) {
        const JsonValue* obj = readObjectMember(element, "obj", context, 75, 76);
        if (!obj) return false;
        // An object with an empty id is refused here and ends the list; the objects added before
        // it stay in the map.
        if (!map.add(T::read(*obj, context))) {
            reportJsonError(context, 80);
            return false;
        }
    }
    return true;
}

}  // namespace

void TarvicSharedData::mergeFrom(TarvicSharedData& from) {
    mergeMap(charData_, from.charData_);
    mergeMap(wordLists_, from.wordLists_);
}

void TarvicSharedData::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeObjectList(writer, "charData", charData_, error);
    writeObjectList(writer, "dicts", wordLists_, error);
}

void TarvicSharedData::forEachChild(const ModelChildVisitor& visit) const {
    for (const auto& entry : charData_.entries()) visit("charData", *entry.second);
    for (const auto& entry : wordLists_.entries()) visit("dicts", *entry.second);
}

std::unique_ptr<TarvicSharedData> readSharedData(const JsonValue& object, ModelReadContext& context) {
    int32_t type = 0;
    switch (readTypeMember(object, type)) {
        case TypeRead::kMissing: reportJsonError(context, 25); return nullptr;
        case TypeRead::kNotInteger: reportJsonError(context, 26); return nullptr;
        case TypeRead::kOk: break;
    }
    if (type != kTarvicSharedDataType) {
        reportJsonError(context, 33);
        return nullptr;
    }
    auto shared = std::make_unique<TarvicSharedData>();
    const JsonValue* charData = readObjectMember(object, "charData", context, 185, 186);
    // Without a "charData" object the word lists are not read either; only a failure inside the
    // list lets the read go on.
    if (!charData) return shared;
    // A failing CharData list still lets the word lists be read.
    readObjectList(*charData, context, shared->charData_);
    const JsonValue* dicts = readObjectMember(object, "dicts", context, 189, 190);
    if (!dicts) return shared;
    readObjectList(*dicts, context, shared->wordLists_);
    return shared;
}

}  // namespace ocr
