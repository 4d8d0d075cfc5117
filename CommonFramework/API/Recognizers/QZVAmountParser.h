/*
 * Puts typed accessors over a native amount parser's settings and result. Each getter reads the
 * current settings and each setter changes one flag through modifySettings, so the flags have no
 * second copy here that could drift from the native ones.
 */
#pragma once
// The public amount parser: a money amount, optionally signed, grouped by
// spaces, without decimals or in Arabic-Indic digits.

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/AmountParser.h"

class QZVAmountParserResult
    : public QZVTypedParserResult<qzx::parser::Parsers::AmountParser::Result, QZVAmountParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    // Read from the native result on each call, so the text follows that result if it changes;
    // nothing is cached.
    std::string amount() const { return textOf(parserResult()->amount_); }
    std::string description() const override { return amount(); }
};

using QZVAmountParserResultOwner = QZVParserResultOwner<QZVAmountParserResult>;

class QZVAmountParser
    : public QZVNativeParserWrapper<qzx::parser::AmountParserEntity, QZVAmountParserResult, QZVAmountParser> {
public:
    // Uses new because the constructor is private, which std::make_shared could not call.
    static std::shared_ptr<QZVAmountParser> create() { return std::shared_ptr<QZVAmountParser>(new QZVAmountParser); }

    /// All off by default.
    bool allowNegativeAmounts() const { return settings().allowNegativeAmounts; }
    void setAllowNegativeAmounts(bool value) {
        // The lambda touches a single field, so the other flags keep their values.
        modifySettings([&](auto& settings) { settings.allowNegativeAmounts = value; });
    }
    bool allowSpaceSeparators() const { return settings().allowSpaceSeparators; }
    void setAllowSpaceSeparators(bool value) {
        modifySettings([&](auto& settings) { settings.allowSpaceSeparators = value; });
    }
    bool allowMissingDecimals() const { return settings().allowMissingDecimals; }
    void setAllowMissingDecimals(bool value) {
        modifySettings([&](auto& settings) { settings.allowMissingDecimals = value; });
    }
    bool arabicIndicMode() const { return settings().arabicIndicMode; }
    void setArabicIndicMode(bool value) {
        modifySettings([&](auto& settings) { settings.arabicIndicMode = value; });
    }

private:
    QZVAmountParser() = default;
};
