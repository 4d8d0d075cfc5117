#pragma once
// The barcode recognizer: reads whatever symbologies the application switches
// on through a multi-reader and returns the raw barcode. It keeps its last
// Valid read on frames that show no barcode until it is reset.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "barcode/BarcodeData.h"
#include "barcode/MultiReader.h"
#include "barcode/ReaderSettings.h"
#include "recognition/RecognizerImpl.h"

namespace qzx {

namespace Recognizers {

struct BarcodeRecognizer_v2 {
    struct Settings {
        MultiReaderSettings multiReaderSettings;
        Readers availableReaders;

        bool operator==(const Settings&) const = default;
    };
    struct Result : EntityResult {
        BarcodeData barcodeData_;
    };
    struct Impl {
        explicit Impl(const Settings& settings)
            : multiReader(settings.availableReaders, settings.multiReaderSettings) {}
        void reset() { multiReader.reset(); }

        MultiReader multiReader;
    };

    static constexpr std::uint32_t kRecognizerId = 31;
    static constexpr Recognizer_v2::Descriptor kDescriptor{.canProcessFrame = true};
};

}  // namespace Recognizers

using BarcodeRecognizerEntity =
    RecognizerImpl<Recognizers::BarcodeRecognizer_v2, RecognizerImplTraits<EntityImplReuseLevel::Supported>>;

/// Reads the context's frame. A read makes the result Valid with a copy of
/// the barcode (Code 39 text expanded by the full-ASCII rules when
/// readAsExtendedData is set); no read leaves the result as it was.
template <>
void BarcodeRecognizerEntity::recognize(RecognitionContext& context);

/// The full-ASCII reading of a Code 39 text: the pairs $A..$Z, %A..%W,
/// /A../O, /Z and +A..+Z stand for one character each, every other
/// character for itself. Any other pair starting with $, %, / or +, and one
/// of them as the last character, make the expansion fail.
std::optional<std::string> expandCode39FullAscii(std::string_view text);

}  // namespace qzx
