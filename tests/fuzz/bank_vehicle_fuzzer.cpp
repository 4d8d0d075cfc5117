// IBANs and VINs from untrusted text: the validator, the VIN layouts and both
// parsers must never crash, and what they accept must hold up: a valid IBAN
// carries the check digits computed for it, a complete North American VIN
// its check character, and every value a parser reports is a whole IBAN or
// 17 VIN characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
#include "parsing/RecognitionContext.h"
#include "parsing/parsers/IbanParser.h"
#include "parsing/parsers/VinParser.h"
#include "parsing/validators/IbanValidator.h"
#include "parsing/validators/VinLayoutMatcher.h"

// Runs once before the first input; the empty sink discards every log message.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

namespace {

// For any text the verdict must be 0 or 1 and the computed check digits empty or two characters
// long. Only an accepted text is compared further.
void checkIban(const std::string& text) {
    ode::IbanValidator& validator = ode::IbanValidator::instance();
    const int verdict = validator.validate(text.data(), text.size());
    if (verdict != 0 && verdict != 1) std::abort();
    const std::string computed = validator.computeCheckDigits(text.data(), text.size());
    if (!computed.empty() && computed.size() != 2) std::abort();
    if (verdict != 1) return;
    // Separators are dropped so that the check digits sit at index 2 and 3: "GB82 WEST" becomes
    // "GB82WEST" and yields "82". An accepted text must hold at least two letters or digits, or
    // substr throws.
    std::string own;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) own.push_back(c);
    }
    const std::string digits = own.substr(2, 2);
    if (digits[0] >= '0' && digits[0] <= '9' && digits[1] >= '0' && digits[1] <= '9' && digits != computed) {
        std::abort();
    }
}

void checkVin(const std::u16string& text) {
    // The matchers read the text through this pointer, so the string must outlive them and each
    // character must be appended before they advance.
    std::u16string growing;
    ode::VinLayoutMatchers matchers = ode::makeVinLayoutMatchers(&growing);
    for (const char16_t c : text) {
        if (!ode::isVinCharacter(c)) continue;
        growing.push_back(c);
        const ode::VinLayoutMatcher* complete = ode::advanceVinLayoutMatchers(matchers);
        if (!complete) continue;
        // The string is never reset, so a layout may be reported complete only on the 17th
        // accepted character, not on a later one.
        if (growing.size() != ode::kVinLength) std::abort();
        const bool northAmerican = complete->layout_ == ode::VinLayout::NorthAmerica ||
                                   complete->layout_ == ode::VinLayout::NorthAmericaSmall;
        // North American VINs carry the check character in ninth place, index 8.
        if (northAmerican && static_cast<char16_t>(ode::vinCheckCharacter(growing)) != growing[8]) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The cut may split a UTF-8 sequence; the decoder then turns the leftover bytes into single
    // units.
    if (text.size() > 160) text.resize(160);
    checkIban(text);
    std::u16string units;
    qzx::unicode::utf8ToUtf16(text.data(), text.data() + text.size(), units);
    checkVin(units);

    const ocr::OcrResult ocrText(text);
    qzx::RecognitionContext context;
    qzx::parser::IbanParserEntity iban;
    iban.settings_.extractorOptions.alwaysReturnPrefix = true;
    iban.initialize();
    iban.parse(ocrText, context);
    const std::string& value = iban.result_.iban_;
    if (!value.empty() && ode::IbanValidator::instance().validate(value.data(), value.size()) != 1) std::abort();

    qzx::parser::VinParserEntity vin;
    vin.initialize();
    vin.parse(ocrText, context);
    if (!vin.result_.vin_.empty()) {
        if (vin.result_.vin_.size() != ode::kVinLength) std::abort();
        for (const char c : vin.result_.vin_) {
            // The cast keeps a byte above 0x7F from being read as negative and widened into an
            // unrelated value.
            if (!ode::isVinCharacter(static_cast<unsigned char>(c))) std::abort();
        }
    }
    return 0;
}
