#pragma once
// The VIN recognizer: reads the barcode on a vehicle document or windscreen
// label (Code 128, Code 39 or Data Matrix) and splits the vehicle
// identification number it holds into the fields of its VIN layout.

#include <array>
#include <cstdint>
#include <string>

#include "barcode/MultiReader.h"
#include "barcode/ReaderSettings.h"
#include "parsing/validators/VinLayoutMatcher.h"
#include "recognition/RecognizerImpl.h"

namespace qzx {

namespace Recognizers {

struct VinRecognizer {
    struct Settings {
        bool operator==(const Settings&) const = default;
    };
    /// Number of VIN fields of a result.
    static constexpr size_t kFieldCount = ode::kVinFieldCount;
    /// Index of the field that holds the whole VIN.
    static constexpr size_t kWholeVinField = 3;
    struct Result : EntityResult {
        std::array<std::string, kFieldCount> vinData_;  // UTF-8 fields of the matched layout
    };

    /// The fields of the first layout the read text fits (all empty when none
    /// does). A text of at least 19 bytes that starts with "%0" is cut to the
    /// 17 bytes after it; a character that cannot be part of a VIN starts
    /// the text afresh, the layouts keep their progress.
    static ode::VinFields fieldsOf(const std::string& text);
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

/// A frame without a read keeps the previous result. A read replaces the
/// fields: Valid with those of the layout its text fits, else Empty with all
/// fields empty.
template <>
void VinRecognizerEntity::recognize(RecognitionContext& context);

}  // namespace qzx
