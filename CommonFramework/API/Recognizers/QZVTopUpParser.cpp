#include "CommonFramework/API/Recognizers/QZVTopUpParser.h"

#include <cstring>

#include "CommonFramework/API/Utils/QZVException.h"

void QZVTopUpParser::setTopUpPreset(int64_t preset) {
    modifySettings([&](auto& settings) {
        uint8_t value = uint8_t(preset);
        if (value > uint8_t(qzx::TopUp::Preset::Any)) {
            throw QZVException(kQZVInvalidArgumentException,
                               "Top-up preset " + std::to_string(preset) + " is not one of the presets 0 to 3.");
        }
        settings.prefixLengthPair = qzx::TopUp::Preset(value);
    });
}

void QZVTopUpParser::setPrefix(const std::string& prefix, int64_t ussdCodeLength) {
    modifySettings([&](auto& settings) {
        settings.prefixLengthPair =
            qzx::TopUp::PrefixAndLength(std::string(prefix.c_str(), std::strlen(prefix.c_str())), int32_t(ussdCodeLength));
    });
}
