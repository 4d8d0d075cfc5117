#pragma once
// Per-character metrics of a model: the width-to-height ratio and the point
// size of each character, looked up by code and font.

#include <memory>
#include <vector>

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/models/ModelJson.h"

namespace ocr {

/// Shared by every holder; never changed after loading.
struct CharMetrics {
    float ratio = 0;
    float pointSizePct = 0;
};
using CharMetricsRef = std::shared_ptr<const CharMetrics>;

/// Metrics by character key. An entry of font 255 serves every font of its
/// code, and a lookup with font 255 finds an entry of any font of that code.
class CharData : public ModelObject {
public:
    CharData() = default;
    explicit CharData(std::string id) : ModelObject(std::move(id)) {}

    /// Reads "data" (see the model format); a failing element ends the list
    /// and the object keeps the elements before it.
    static std::unique_ptr<CharData> read(const JsonValue& object, ModelReadContext& context);

    /// Adds an entry; an entry that matches it (same code, fonts equal or
    /// either one 255) is replaced.
    void insert(OcrCharKey key, CharMetrics metrics);
    /// The metrics stored for `key`, or null.
    CharMetricsRef find(OcrCharKey key) const;

    size_t size() const { return keys_.size(); }
    const OcrCharKeySet& keys() const { return keys_; }

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kCharDataType; }

private:
    OcrCharKeySet keys_;                   // ordered by code, then font
    std::vector<CharMetricsRef> metrics_;  // metrics_[i] belongs to keys_[i]
};

}  // namespace ocr
