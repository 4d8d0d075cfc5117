#pragma once
// The public date parser: which layouts and separators a date may have.

#include <string>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVDateResult.h"
#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "parsing/parsers/DateParser.h"

class QZVDateParserResult
    : public QZVTypedParserResult<qzx::parser::Parsers::DateParser::Result, QZVDateParserResult> {
public:
    using QZVTypedParserResult::QZVTypedParserResult;
    /// The date as the native result holds it now (its original text read
    /// as UTF-8).
    std::shared_ptr<QZVDateResult> date() const {
        const qzx::parser::Date& date = parserResult()->date_;
        return QZVDateResult::dateResultWithDay(date.day_, date.month_, date.year_, date.originalString_);
    }
    std::string description() const override { return date()->originalDateString(); }
};

using QZVDateParserResultOwner = QZVParserResultOwner<QZVDateParserResult>;

class QZVDateParser
    : public QZVNativeParserWrapper<qzx::parser::DateParserEntity, QZVDateParserResult, QZVDateParser> {
public:
    /// The number of date layouts the parser knows (0 to 15).
    static constexpr int kDateFormatCount = 16;

    static std::shared_ptr<QZVDateParser> create() { return std::shared_ptr<QZVDateParser>(new QZVDateParser); }

    /// Replaces the accepted layouts (none: the parser's own choice). Each
    /// number is taken by its low 8 bits; a number that is then no layout
    /// raises "QZX(InvalidArgumentException)" and nothing changes.
    void setDateFormats(const std::vector<int64_t>& formats);
    /// Replaces the separators (none: the parser's own choice) by the first
    /// UTF-16 unit of each text; an empty text gives 0.
    void setDateSeparatorChars(const std::vector<std::string>& separators);

private:
    QZVDateParser() = default;
};
