#pragma once
// The public parser group: one OCR pass over its region, then its parsers in
// the order given, each reading the same OCR result.

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"
#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "CommonFramework/API/Recognizers/QZVProcessor.h"
#include "parsing/ParserGroupProcessor.h"

class QZVParserGroupProcessorResult
    : public QZVTypedProcessorResult<qzx::processor::Processors::ParserGroupProcessor::Result,
                                     QZVParserGroupProcessorResult> {
public:
    using QZVTypedProcessorResult::QZVTypedProcessorResult;

    /// A new layout of the group's last OCR result on every call.
    std::shared_ptr<QZVOcrLayout> ocrLayout() const;
};

using QZVParserGroupProcessorResultOwner = QZVNativeResultOwner<QZVParserGroupProcessorResult>;

class QZVParserGroupProcessor
    : public QZVNativeProcessorWrapper<qzx::processor::ParserGroupProcessorEntity, QZVParserGroupProcessorResult> {
public:
    /// A group over `parsers` in that order. The group keeps the parsers
    /// alive; the same parser may be listed twice. Null entries are left out.
    static std::shared_ptr<QZVParserGroupProcessor> create(std::vector<std::shared_ptr<QZVParser>> parsers);

    /// The parsers given to create().
    const std::vector<std::shared_ptr<QZVParser>>& parsers() const { return parsers_; }

    /// The group also needs one Valid optional parser (when it has any).
    /// Default off.
    bool oneOptionalElementInGroupShouldBeValid() const { return settings().oneOptionalElementInGroupShouldBeValid; }
    void setOneOptionalElementInGroupShouldBeValid(bool value) {
        modifySettings([&](auto& settings) { settings.oneOptionalElementInGroupShouldBeValid = value; });
    }

    /// A new group over the same parser objects (not copies) with a copy of
    /// the native settings.
    std::shared_ptr<QZVProcessor> copy() const override;

private:
    QZVParserGroupProcessor() = default;

    std::vector<std::shared_ptr<QZVParser>> parsers_;
};
