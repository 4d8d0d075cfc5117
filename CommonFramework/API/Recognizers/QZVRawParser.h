#pragma once
// The public raw parser: the whole text of its region.

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/RawParser.h"

class QZVRawParserResult : public QZVTypedParserResult<qzx::parser::Parsers::RawParser::Result, QZVRawParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    std::string rawText() const { return textOf(parserResult()->rawText_); }
    std::string description() const override { return rawText(); }
};

using QZVRawParserResultOwner = QZVParserResultOwner<QZVRawParserResult>;

class QZVRawParser : public QZVNativeParserWrapper<qzx::parser::RawParserEntity, QZVRawParserResult, QZVRawParser> {
public:
    static std::shared_ptr<QZVRawParser> create() { return std::shared_ptr<QZVRawParser>(new QZVRawParser); }

    /// Merge successive frames before taking the text. Default off.
    bool useSieve() const { return settings().useSieve; }
    void setUseSieve(bool value) {
        modifySettings([&](auto& settings) { settings.useSieve = value; });
    }

    /// A view of the parser's engine options (classic by default, up to 3000
    /// characters); it keeps the parser alive, and its writes raise while
    /// the parser is in use.
    std::shared_ptr<QZVBaseOcrEngineOptions> ocrEngineOptions() {
        return engineOptionsView(parser().settings_.engineOptions);
    }
    /// Takes a copy of the options' native options; null options (or options
    /// without delegate) give the parser's defaults.
    void setOcrEngineOptions(const std::shared_ptr<QZVBaseOcrEngineOptions>& options) {
        setEngineOptions(&qzx::parser::Parsers::RawParser::Settings::engineOptions, options.get());
    }

private:
    QZVRawParser() = default;
};
