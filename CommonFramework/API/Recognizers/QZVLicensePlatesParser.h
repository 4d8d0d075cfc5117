/*
 * Connects the native licence-plate parser to the public parser classes. The wrapper template
 * supplies the shared parser behaviour, and the code here adds only the plate's text and a
 * factory. licensePlate() converts the native field anew on each call, and description() returns
 * that same text.
 */
#pragma once
// The public licence-plate parser (no settings beyond `required`).

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/LicensePlatesParser.h"

class QZVLicensePlatesParserResult
    : public QZVTypedParserResult<qzx::parser::Parsers::LicensePlatesParser::Result, QZVLicensePlatesParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    std::string licensePlate() const { return textOf(parserResult()->licensePlateString_); }
    std::string description() const override { return licensePlate(); }
};

using QZVLicensePlatesParserResultOwner = QZVParserResultOwner<QZVLicensePlatesParserResult>;

class QZVLicensePlatesParser : public QZVNativeParserWrapper<qzx::parser::LicensePlatesParserEntity,
                                                              QZVLicensePlatesParserResult, QZVLicensePlatesParser> {
public:
    // Objects are made only here, so each one starts out owned by a shared_ptr.
    static std::shared_ptr<QZVLicensePlatesParser> create() {
        return std::shared_ptr<QZVLicensePlatesParser>(new QZVLicensePlatesParser);
    }

private:
    QZVLicensePlatesParser() = default;
};
