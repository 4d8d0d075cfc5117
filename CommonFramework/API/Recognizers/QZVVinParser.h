#pragma once
// The public VIN parser (no settings beyond `required`).

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/VinParser.h"

class QZVVinParserResult : public QZVTypedParserResult<qzx::parser::Parsers::VinParser::Result, QZVVinParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    std::string vin() const { return textOf(parserResult()->vin_); }
    std::string description() const override { return vin(); }
};

using QZVVinParserResultOwner = QZVParserResultOwner<QZVVinParserResult>;

class QZVVinParser : public QZVNativeParserWrapper<qzx::parser::VinParserEntity, QZVVinParserResult, QZVVinParser> {
public:
    static std::shared_ptr<QZVVinParser> create() { return std::shared_ptr<QZVVinParser>(new QZVVinParser); }

private:
    QZVVinParser() = default;
};
