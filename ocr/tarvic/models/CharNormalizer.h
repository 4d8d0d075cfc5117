#pragma once
// Character-image normalisers: how a character box is cut out of the page and
// scaled into a white square of fixed side.

#include <memory>

#include "ocr/tarvic/models/ModelJson.h"

namespace ocr {

/// Largest inner side and border a model may ask for: an output side of at
/// most 2048 pixels.
inline constexpr int32_t kMaxNormalizerDim = 1024;
inline constexpr int32_t kMaxNormalizerPadding = 512;

/// Keeps the aspect ratio of the character (type 14).
class CharNormalizer : public ModelObject {
public:
    /// Reads "dim" (1 to 1024), "padding" (0 to 512), "margin" (floating
    /// literal), "useSquaring" and "useProcessed".
    void readMembers(const JsonValue& object, ModelReadContext& context);

    /// Side of the square output: `dim` + 2 × `padding`.
    int32_t outputSize() const { return dim + 2 * padding; }

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kCharNormalizerType; }

    int32_t dim = 0;
    int32_t padding = 0;
    float margin = 0;
    bool useSquaring = false;
    bool useProcessed = false;
};

/// Widens narrow characters (type 15); the same members.
class SineCharNormalizer : public CharNormalizer {
public:
    int32_t typeCode() const override { return kSineCharNormalizerType; }
};

}  // namespace ocr
