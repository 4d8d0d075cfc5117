#pragma once
// The IBAN parser's extractor: the OCR confusions its candidates may repair
// (built-in ones, then the application's) and the options the IBAN element
// reads while it grows.

#include <set>
#include <string>
#include <vector>

#include "parsing/extraction/GenericElement.h"

namespace ode {

struct IbanExtractorOptions {
    struct ConfusionEntry {
        float cost = 0.0f;
        std::u16string read;
        std::u16string meant;
        bool operator==(const ConfusionEntry&) const = default;
    };

    /// An IBAN read without its country code, the code implied, is reported
    /// with the code in front.
    bool alwaysReturnPrefix = false;
    /// An IBAN that starts with its check digits is taken as Polish.
    bool allowIbanWithoutPrefix = true;
    /// Added after the built-in confusions.
    std::vector<ConfusionEntry> confusions_;
    /// Country codes accepted (compared exactly); empty accepts every one.
    std::set<std::string> countryCodeWhitelist;

    bool operator==(const IbanExtractorOptions&) const = default;
};

class IbanExtractor : public GenericExtractor {
public:
    explicit IbanExtractor(const IbanExtractorOptions& options);

    bool admitsCountryCode(const std::string& code) const override;

    IbanExtractorOptions options_;
};

}  // namespace ode
