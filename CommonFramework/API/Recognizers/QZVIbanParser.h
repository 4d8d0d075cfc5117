#pragma once
// The public IBAN parser: whether the country code is always reported and
// which country codes are accepted.

#include <string>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/IbanParser.h"

class QZVIbanParserResult
    : public QZVTypedParserResult<qzx::parser::Parsers::IbanParser::Result, QZVIbanParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    std::string iban() const { return textOf(parserResult()->iban_); }
    std::string description() const override { return iban(); }
};

using QZVIbanParserResultOwner = QZVParserResultOwner<QZVIbanParserResult>;

class QZVIbanParser
    : public QZVNativeParserWrapper<qzx::parser::IbanParserEntity, QZVIbanParserResult, QZVIbanParser> {
public:
    static std::shared_ptr<QZVIbanParser> create() { return std::shared_ptr<QZVIbanParser>(new QZVIbanParser); }

    /// An IBAN read without its country code is reported with it. Default off.
    bool alwaysReturnPrefix() const { return settings().extractorOptions.alwaysReturnPrefix; }
    void setAlwaysReturnPrefix(bool value) {
        modifySettings([&](auto& settings) { settings.extractorOptions.alwaysReturnPrefix = value; });
    }

    /// The accepted country codes in byte order, each once (none: every
    /// code). The setter takes each text up to its first zero byte, its
    /// letter case as given.
    std::vector<std::string> countryCodeWhitelist() const;
    void setCountryCodeWhitelist(const std::vector<std::string>& codes);

private:
    QZVIbanParser() = default;
};
