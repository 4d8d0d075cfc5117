// OCR text from untrusted input through the date, amount, e-mail,
// licence-plate, top-up and raw parsers, with their options taken from the
// input too. No parser may crash; a parsed date names a real month and day
// (or none, for the layouts without them), an amount has no spaces, and no
// reported value holds a UTF-8 sequence cut short.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"
#include "parsing/parsers/AmountParser.h"
#include "parsing/parsers/DateParser.h"
#include "parsing/parsers/EMailParser.h"
#include "parsing/parsers/LicensePlatesParser.h"
#include "parsing/parsers/RawParser.h"
#include "parsing/parsers/TopUpParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

namespace {

using namespace qzx::parser;

// Aborts unless every byte of `text` belongs to a complete UTF-8 sequence
// (the parsers encode what they read; nothing is cut in the middle).
void checkUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead >= 0xF8 || i + length > text.size()) std::abort();
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) std::abort();
        }
        i += length;
    }
}

template <class Entity>
void parseTwice(Entity& entity, const ocr::OcrResult& text, qzx::RecognitionContext& context) {
    entity.initialize();
    entity.reset(false);  // the history of earlier inputs goes
    // A second reading of the same text votes with the first.
    entity.parse(text, context);
    entity.parse(text, context);
    if (static_cast<int>(entity.result_.state_) > 3) std::abort();
}

// One parser per type and option byte, configured and compiled once: the
// inputs exercise the parsing, not the pattern compiler.
template <class Entity, class Configure>
Entity& cached(uint8_t options, Configure configure) {
    static std::map<uint8_t, std::unique_ptr<Entity>> entities;
    std::unique_ptr<Entity>& entity = entities[options];
    if (!entity) {
        entity = std::make_unique<Entity>();
        configure(entity->settings_);
    }
    return *entity;
}

bool isLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const uint8_t which = data[0] % 6;
    const uint8_t options = data[1];
    std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
    if (input.size() > 200) input.resize(200);
    const ocr::OcrResult text(input);
    qzx::RecognitionContext context;

    switch (which) {
        case 0: {
            DateParserEntity& date = cached<DateParserEntity>(options, [options](auto& settings) {
                for (uint8_t f = 0; f < 8; ++f) {
                    if (options & (1u << f)) {
                        settings.dateFormats.insert(static_cast<cdc::DateFormat>((f * 2 + (options >> 7)) % 16));
                    }
                }
                settings.dateInTime = options % 3;
                settings.clock = [] { return std::time_t{1767225600}; };  // 2026-01-01
            });
            parseTwice(date, text, context);
            const Date& d = date.result_.date_;
            checkUtf8(d.originalString_);
            if (d.successfullyParsed_) {
                // Month-and-year and year-only layouts leave the day, or both, at 0.
                static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
                if (d.month_ < 0 || d.month_ > 12 || d.day_ < 0 || (d.month_ == 0 && d.day_ != 0)) std::abort();
                if (d.month_ > 0 && d.day_ > kDays[d.month_ - 1] + (d.month_ == 2 && isLeapYear(d.year_))) std::abort();
            }
            break;
        }
        case 1: {
            AmountParserEntity& amount = cached<AmountParserEntity>(options & 15, [options](auto& settings) {
                settings.allowNegativeAmounts = options & 1;
                settings.allowSpaceSeparators = options & 2;
                settings.allowMissingDecimals = options & 4;
                settings.arabicIndicMode = options & 8;
            });
            parseTwice(amount, text, context);
            checkUtf8(amount.result_.amount_);
            if (amount.result_.amount_.find(' ') != std::string::npos) std::abort();
            break;
        }
        case 2: {
            EMailParserEntity& email = cached<EMailParserEntity>(0, [](auto&) {});
            parseTwice(email, text, context);
            checkUtf8(email.result_.email_);
            if (!email.result_.email_.empty() && email.result_.email_.find('@') == std::string::npos) std::abort();
            break;
        }
        case 3: {
            LicensePlatesParserEntity& plate = cached<LicensePlatesParserEntity>(0, [](auto&) {});
            parseTwice(plate, text, context);
            checkUtf8(plate.result_.licensePlateString_);
            break;
        }
        case 4: {
            auto configure = [&](auto& settings) {
                if (options & 0x80) {
                    // A prefix and a length of the application's choosing.
                    settings.prefixLengthPair = qzx::TopUp::PrefixAndLength{
                        input.substr(0, options & 7), static_cast<int32_t>(options >> 3 & 15) * 5 - 5};
                } else {
                    settings.prefixLengthPair = static_cast<qzx::TopUp::Preset>(options & 3);
                }
                settings.allowNoPrefix = options & 4;
                settings.returnCodeWithoutPrefix = options & 8;
            };
            TopUpParserEntity custom;
            if (options & 0x80) configure(custom.settings_);
            TopUpParserEntity& topUp = (options & 0x80) ? custom : cached<TopUpParserEntity>(options, configure);
            parseTwice(topUp, text, context);
            checkUtf8(topUp.result_.topUp_);
            break;
        }
        default: {
            RawParserEntity& raw =
                cached<RawParserEntity>(options & 1, [options](auto& settings) { settings.useSieve = options & 1; });
            parseTwice(raw, text, context);
            checkUtf8(raw.result_.rawText_);
            break;
        }
    }
    return 0;
}
