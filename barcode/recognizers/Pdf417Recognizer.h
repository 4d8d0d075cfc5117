#pragma once
// The PDF417 recognizer: reads PDF417 only, and shares its read with the
// other PDF417 recognizers of the same chain through the recognition
// context, so that each frame is read once.

#include <cstdint>

#include "barcode/BarcodeData.h"
#include "barcode/MultiReader.h"
#include "barcode/ReaderSettings.h"
#include "recognition/RecognizerImpl.h"

namespace qzx {

namespace Recognizers {

struct Pdf417Recognizer_v2 {
    struct Settings {
        bool shouldScanInverse = false;
        bool nullQuietZoneAllowed = false;
        bool uncertainDecoding = true;

        bool operator==(const Settings&) const = default;
    };
    struct Result : EntityResult {
        BarcodeData barcodeData_;
    };
    struct Impl {
        explicit Impl(const Settings& settings);
        void reset() { multiReader.reset(); }

        MultiReader multiReader;
        /// The last read; the context's PDF417 slot points at it until the
        /// next read.
        BarcodeData lastRead;
    };

    /// The reader switches and reading settings the multi-reader is built
    /// with.
    static Readers readersFor(const Settings& settings);
    static MultiReaderSettings multiReaderSettingsFor(const Settings& settings);

    static constexpr std::uint32_t kRecognizerId = 30;
    static constexpr Recognizer_v2::Descriptor kDescriptor{.canProcessFrame = true};
};

}  // namespace Recognizers

using Pdf417RecognizerEntity =
    RecognizerImpl<Recognizers::Pdf417Recognizer_v2, RecognizerImplTraits<EntityImplReuseLevel::Supported>>;

/// Starts from Empty. Copies a read another PDF417 recognizer of the chain
/// published for this input; otherwise reads the frame itself (only frames
/// of good quality when nullQuietZoneAllowed is set) and publishes a PDF417
/// read in the context.
template <>
void Pdf417RecognizerEntity::recognize(RecognitionContext& context);

}  // namespace qzx
