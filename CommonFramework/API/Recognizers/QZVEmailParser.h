/*
 * Exposes the native e-mail parser through the common parser wrapper. The result takes its text
 * from the native result on each call and caches nothing, so what a live result returns can change
 * as the parser runs again.
 */
#pragma once
// The public e-mail address parser (no settings beyond `required`).

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/EMailParser.h"

class QZVEmailParserResult
    : public QZVTypedParserResult<qzx::parser::Parsers::EMailParser::Result, QZVEmailParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    std::string email() const { return textOf(parserResult()->email_); }
    std::string description() const override { return email(); }
};

using QZVEmailParserResultOwner = QZVParserResultOwner<QZVEmailParserResult>;

class QZVEmailParser
    : public QZVNativeParserWrapper<qzx::parser::EMailParserEntity, QZVEmailParserResult, QZVEmailParser> {
public:
    // Uses plain new because std::make_shared cannot reach the private constructor.
    static std::shared_ptr<QZVEmailParser> create() { return std::shared_ptr<QZVEmailParser>(new QZVEmailParser); }

private:
    QZVEmailParser() = default;
};
