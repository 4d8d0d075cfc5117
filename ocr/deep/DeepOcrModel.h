#pragma once
// The deep engine's networks: the four OCR networks a caller selects, the
// document detector bound through the same mechanism, and their constants.

#include <cstdint>

namespace ocr {

/// Selects an OCR network; also the index into the network table.
enum class DeepOcrModel : uint8_t {
    General = 0,
    IdDocument = 1,
    PaymentCard = 2,
    Mrz = 3,
};
inline constexpr unsigned kDeepOcrModelCount = 4;

/// Every network with a model file: the four OCR networks (same values as
/// DeepOcrModel) and the document detector.
enum class DeepModelId : uint8_t {
    General = 0,
    IdDocument = 1,
    PaymentCard = 2,
    Mrz = 3,
    DocumentDetector = 4,
};
inline constexpr unsigned kDeepModelCount = 5;

constexpr DeepModelId toModelId(DeepOcrModel model) { return static_cast<DeepModelId>(model); }

/// Sizes an OCR network reads well; the last two are the smallest and the
/// largest character height in pixels, -1 meaning no preference.
struct DeepOcrInputGeometry {
    int32_t first = -1;
    int32_t second = -1;
    int32_t minimalCharHeight = -1;
    int32_t maximalCharHeight = -1;

    friend constexpr bool operator==(const DeepOcrInputGeometry&, const DeepOcrInputGeometry&) = default;
};

/// The constants of one network.
struct DeepModelInfo {
    /// File name in the resource bundle, without the ".strop" extension.
    const char* fileName;
    /// Output classes, class 0 being the background (0 for the detector).
    uint16_t classes;
    /// Bytes of the bound weight area.
    uint32_t areaBytes;
    DeepOcrInputGeometry geometry;
};

/// The constants of a network; `id` must be one of the five values.
const DeepModelInfo& deepModelInfo(DeepModelId id);
inline const DeepModelInfo& deepModelInfo(DeepOcrModel model) { return deepModelInfo(toModelId(model)); }

/// The extension of every model file.
inline constexpr char kModelFileExtension[] = ".strop";

}  // namespace ocr
