#pragma once
// A field-by-field recognizer over one parser group that holds the given
// public parsers: what the example hands to a runner to read a field image
// with public parsers (and what the public parser tests run).

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVParser.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "parsing/ParserGroupProcessor.h"
#include "recognition/FennoraRecognizer.h"

class FieldRecognizer
    : public QZVNativeRecognizerWrapper<qzx::FennoraRecognizerEntity,
                                        QZVTypedRecognizerResult<qzx::Recognizers::FennoraRecognizer::Result>> {
public:
    static std::shared_ptr<FieldRecognizer> create(std::vector<std::shared_ptr<QZVParser>> parsers) {
        std::shared_ptr<FieldRecognizer> recognizer(new FieldRecognizer);
        for (const auto& parser : parsers) recognizer->group_.settings_.parsers_.emplace_back(*parser->parserImpl());
        recognizer->recognizer().settings_.processors_.emplace_back(recognizer->group_);
        recognizer->parsers_ = std::move(parsers);
        return recognizer;
    }
    std::shared_ptr<QZVRecognizer> copy() const override { return create(parsers_); }

private:
    FieldRecognizer() = default;

    qzx::processor::ParserGroupProcessorEntity group_;
    std::vector<std::shared_ptr<QZVParser>> parsers_;
};
