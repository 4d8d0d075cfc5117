/*
 * Converts the country code whitelist between the public list and the native set.
 */
#include "CommonFramework/API/Recognizers/QZVIbanParser.h"

#include <cstring>

std::vector<std::string> QZVIbanParser::countryCodeWhitelist() const {
    std::vector<std::string> codes;
    for (const std::string& code : settings().extractorOptions.countryCodeWhitelist) {
        codes.push_back(StringCrypto::jqv_stringWithStdString(code));
    }
    return codes;
}

void QZVIbanParser::setCountryCodeWhitelist(const std::vector<std::string>& codes) {
    modifySettings([&](auto& settings) {
        // The set sorts and removes duplicates: HR, DE, HR reads back as DE, HR. An empty list
        // clears the restriction.
        std::set<std::string> chosen;
        for (const std::string& code : codes) chosen.insert(std::string(code.c_str(), std::strlen(code.c_str())));
        settings.extractorOptions.countryCodeWhitelist = std::move(chosen);
    });
}
