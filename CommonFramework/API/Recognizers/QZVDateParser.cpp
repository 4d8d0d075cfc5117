/*
 * Replaces the date parser's accepted layouts and separators, converting public numbers and texts
 * to native values inside modifySettings.
 */
#include "CommonFramework/API/Recognizers/QZVDateParser.h"

#include "CommonFramework/API/Utils/QZVException.h"
#include "core/runtime/Unicode.h"

void QZVDateParser::setDateFormats(const std::vector<int64_t>& formats) {
    modifySettings([&](auto& settings) {
        // Collected in a local set so that a bad number throws before the settings are touched;
        // duplicates collapse.
        std::set<cdc::DateFormat> chosen;
        for (int64_t format : formats) {
            // The low 8 bits decide: 256 becomes 0 and is accepted, while 16 and -1 (255) are
            // refused.
            uint8_t value = uint8_t(format);
            if (value >= kDateFormatCount) {
                throw QZVException(kQZVInvalidArgumentException,
                                   "Date format " + std::to_string(format) + " is not one of the formats 0 to 15.");
            }
            chosen.insert(cdc::DateFormat(value));
        }
        settings.dateFormats = std::move(chosen);
    });
}

void QZVDateParser::setDateSeparatorChars(const std::vector<std::string>& separators) {
    modifySettings([&](auto& settings) {
        settings.separatorChars.clear();
        for (const std::string& separator : separators) {
            std::u16string units;
            qzx::unicode::utf8ToUtf16(separator.data(), separator.data() + separator.size(), units);
            settings.separatorChars.insert(units.empty() ? char16_t(0) : units.front());
        }
    });
}
