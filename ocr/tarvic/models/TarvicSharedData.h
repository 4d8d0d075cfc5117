#pragma once
// The CharData and word lists of a model archive, kept by id. The storage
// holds one more that gathers those of every archive it has loaded.

#include <map>
#include <memory>
#include <string>

#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/models/WordList.h"

namespace ocr {

/// Objects of one kind by id (byte-wise order), owned.
template <typename T>
class ModelObjectMap {
public:
    using Map = std::map<std::string, std::unique_ptr<T>, std::less<>>;

    /// Nothing to add, or an empty id, is a failure. An id that is present
    /// already keeps its object: the new one is destroyed (with a warning)
    /// and the add still succeeds.
    bool add(std::unique_ptr<T> object);
    /// The object of that id, or null.
    const T* find(std::string_view id) const;

    const Map& entries() const { return map_; }
    Map& entries() { return map_; }
    size_t size() const { return map_.size(); }

private:
    Map map_;
};

using CharDataMap = ModelObjectMap<CharData>;
using WordListMap = ModelObjectMap<WordList>;

class TarvicSharedData : public ModelObject {
public:
    /// Moves every object whose id this one lacks out of `from`, in id order;
    /// objects whose id is taken already stay in `from` (with a warning).
    void mergeFrom(TarvicSharedData& from);

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kTarvicSharedDataType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    CharDataMap charData_;
    WordListMap wordLists_;
};

/// Reads a shared-data object ("type" 16, "charData", "dicts"); null when its
/// "type" fails (lines 25, 26, 33). Failures after that are logged and
/// flagged and the object is returned as far as it was read.
std::unique_ptr<TarvicSharedData> readSharedData(const JsonValue& object, ModelReadContext& context);

}  // namespace ocr
