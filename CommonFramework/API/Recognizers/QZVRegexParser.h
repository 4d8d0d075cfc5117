#pragma once
// The public regex parser: a field described by the application's own
// expression.

#include <string>

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/RegexParserPublic.h"

class QZVRegexParserResult
    : public QZVTypedParserResult<qzx::parser::Parsers::RegexParserPublic::Result, QZVRegexParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    std::string parsedString() const { return textOf(parserResult()->parsedString_); }
    std::string description() const override { return parsedString(); }
};

using QZVRegexParserResultOwner = QZVParserResultOwner<QZVRegexParserResult>;

class QZVRegexParser
    : public QZVNativeParserWrapper<qzx::parser::RegexParserPublicEntity, QZVRegexParserResult, QZVRegexParser> {
public:
    static std::shared_ptr<QZVRegexParser> create(const std::string& regex = {});

    /// The expression last given.
    const std::string& regex() const { return regex_; }
    void setRegex(const std::string& regex);

    /// All off by default.
    bool useSieve() const { return settings().useSieve; }
    void setUseSieve(bool value) {
        modifySettings([&](auto& settings) { settings.useSieve = value; });
    }
    bool startWithWhitespace() const { return settings().startWithWhitespace; }
    void setStartWithWhitespace(bool value) {
        modifySettings([&](auto& settings) { settings.startWithWhitespace = value; });
    }
    bool endWithWhitespace() const { return settings().endWithWhitespace; }
    void setEndWithWhitespace(bool value) {
        modifySettings([&](auto& settings) { settings.endWithWhitespace = value; });
    }

    /// As QZVRawParser's.
    std::shared_ptr<QZVBaseOcrEngineOptions> ocrEngineOptions() {
        return engineOptionsView(parser().settings_.ocrEngineOptions);
    }
    void setOcrEngineOptions(const std::shared_ptr<QZVBaseOcrEngineOptions>& options) {
        setEngineOptions(&qzx::parser::Parsers::RegexParserPublic::Settings::ocrEngineOptions, options.get());
    }

    /// The UTF-16 form of `text` up to its first zero byte.
    static std::u16string wstringFromString(const std::string& text);

    /// A new parser of the expression last given, with a copy of the native
    /// settings.
    std::shared_ptr<QZVParser> copy() const override;

private:
    QZVRegexParser() = default;

    std::string regex_;
};
