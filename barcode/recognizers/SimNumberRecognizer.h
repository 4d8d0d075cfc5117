#pragma once
// The SIM-number recognizer: reads the number of a SIM card from its Code
// 128, Code 39 or ITF barcode and accepts it when its length is one a SIM
// number has and, for the long forms, its Luhn check digit is right.

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/MultiReader.h"
#include "barcode/ReaderSettings.h"
#include "recognition/RecognizerImpl.h"

namespace qzx {

namespace Recognizers {

struct SimNumberRecognizer {
    struct Settings {
        bool operator==(const Settings&) const = default;
    };
    struct Result : EntityResult {
        std::string simNumber_;
    };
    struct Impl {
        Impl();
        void reset() { multiReader.reset(); }

        MultiReader multiReader;
    };

    static Readers readers();
    static MultiReaderSettings multiReaderSettings();

    /// Lengths (in bytes) a SIM number may have: 12, 14, 19, 20.
    static bool hasAcceptedLength(std::string_view text) noexcept;
    /// Whether numbers of this length end in a Luhn check digit (19, 20).
    static bool lengthHasCheckDigit(size_t length) noexcept;
    /// Luhn check over the text: the last character must be the check digit
    /// of the ASCII digits before it (other characters are skipped and do
    /// not change the alternation of the weights).
    static bool passesLuhnCheck(std::string_view text) noexcept;
    /// Length and, where the length has one, check digit.
    static bool isValidSimNumber(std::string_view text) noexcept;

    static constexpr std::uint32_t kRecognizerId = 41;
    static constexpr Recognizer_v2::Descriptor kDescriptor{.canProcessFrame = true};
};

}  // namespace Recognizers

using SimNumberRecognizerEntity =
    RecognizerImpl<Recognizers::SimNumberRecognizer, RecognizerImplTraits<EntityImplReuseLevel::Supported>>;

/// In use: resets the multi-reader and empties the result (the reader does
/// not depend on any setting).
template <>
void SimNumberRecognizerEntity::reconfigure();

/// Starts from Empty; a read whose text is a valid SIM number becomes the
/// Valid result.
template <>
void SimNumberRecognizerEntity::recognize(RecognitionContext& context);

}  // namespace qzx
