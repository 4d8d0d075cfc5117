#pragma once
// The VIN recognizer: reads the barcode on a vehicle document or windscreen
// label (Code 128, Code 39 or Data Matrix) and splits the vehicle
// identification number it holds into the fields of its VIN layout.
//
// The layout split needs the VIN layout matchers of field parsing, which are
// not part of the build yet: until they are, a read makes the result Valid
// with all eleven fields empty (what a text that fits no layout gives).

#include <array>
#include <cstdint>
#include <string>

#include "barcode/MultiReader.h"
#include "barcode/ReaderSettings.h"
#include "recognition/RecognizerImpl.h"

namespace qzx {

namespace Recognizers {

struct VinRecognizer {
    struct Settings {
        bool operator==(const Settings&) const = default;
    };
    /// Number of VIN fields of a result.
    static constexpr size_t kFieldCount = 11;
    /// Index of the field that holds the whole VIN.
    static constexpr size_t kWholeVinField = 3;
    struct Result : EntityResult {
        std::array<std::string, kFieldCount> vinData_;  // UTF-8 fields of the matched layout
    };
    struct Impl {
        Impl();
        void reset() { multiReader.reset(); }

        MultiReader multiReader;
    };

    /// Code 128, Code 39 and Data Matrix.
    static Readers readers();
    /// The defaults of the reading settings.
    static MultiReaderSettings multiReaderSettings();

    static constexpr std::uint32_t kRecognizerId = 42;
    static constexpr Recognizer_v2::Descriptor kDescriptor{.canProcessFrame = true};
};

}  // namespace Recognizers

using VinRecognizerEntity =
    RecognizerImpl<Recognizers::VinRecognizer, RecognizerImplTraits<EntityImplReuseLevel::Supported>>;

/// In use: resets the multi-reader and empties the result.
template <>
void VinRecognizerEntity::reconfigure();

/// A frame without a read keeps the previous result. A read empties the
/// fields; it becomes Valid only once a VIN layout matches its text (no
/// layout matcher exists yet, so a read leaves the result Empty).
template <>
void VinRecognizerEntity::recognize(RecognitionContext& context);

}  // namespace qzx
