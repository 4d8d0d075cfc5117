#pragma once
// The public top-up code parser: an operator's dial sequence (a preset or a
// prefix with a code length) or, when allowed, the voucher digits alone.

#include <string>

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/TopUpParser.h"

class QZVTopUpParserResult
    : public QZVTypedParserResult<qzx::parser::Parsers::TopUpParser::Result, QZVTopUpParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    std::string topUp() const { return textOf(parserResult()->topUp_); }
    std::string description() const override { return topUp(); }
};

using QZVTopUpParserResultOwner = QZVParserResultOwner<QZVTopUpParserResult>;

class QZVTopUpParser
    : public QZVNativeParserWrapper<qzx::parser::TopUpParserEntity, QZVTopUpParserResult, QZVTopUpParser> {
public:
    static std::shared_ptr<QZVTopUpParser> create() { return std::shared_ptr<QZVTopUpParser>(new QZVTopUpParser); }

    /// Both off by default.
    bool allowNoPrefix() const { return settings().allowNoPrefix; }
    void setAllowNoPrefix(bool value) {
        modifySettings([&](auto& settings) { settings.allowNoPrefix = value; });
    }
    bool returnCodeWithoutPrefix() const { return settings().returnCodeWithoutPrefix; }
    void setReturnCodeWithoutPrefix(bool value) {
        modifySettings([&](auto& settings) { settings.returnCodeWithoutPrefix = value; });
    }

    /// One of the known dial sequences, by its low 8 bits: 0 "123" with 14
    /// digits, 1 "103" with 14, 2 "131" with 13, 3 (the default) any prefix;
    /// another number raises "QZX(InvalidArgumentException)" and nothing
    /// changes.
    void setTopUpPreset(int64_t preset);
    /// A prefix (up to its first zero byte) and a code length (its low 32
    /// bits; below 1 for 13 to 16 digits).
    void setPrefix(const std::string& prefix, int64_t ussdCodeLength);

private:
    QZVTopUpParser() = default;
};
