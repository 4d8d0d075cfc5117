/*
 * Keeps a group's parsers in two lists of the same order: the native parsers in the settings and
 * the shared pointers in parsers_.
 */
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"

std::shared_ptr<QZVOcrLayout> QZVParserGroupProcessorResult::ocrLayout() const {
    return std::make_shared<QZVOcrLayout>(processorResult()->ocrResult_);
}

std::shared_ptr<QZVParserGroupProcessor> QZVParserGroupProcessor::create(std::vector<std::shared_ptr<QZVParser>> parsers) {
    std::shared_ptr<QZVParserGroupProcessor> group(new QZVParserGroupProcessor);
    std::erase(parsers, nullptr);
    for (const auto& parser : parsers) group->processor().settings_.parsers_.emplace_back(*parser->parserImpl());
    group->parsers_ = std::move(parsers);
    return group;
}

std::shared_ptr<QZVProcessor> QZVParserGroupProcessor::copy() const {
    std::shared_ptr<QZVParserGroupProcessor> copy = create(parsers_);
    // This also replaces the native parser list that create() has just filled; create() is still
    // needed to give the copy its own parsers_.
    copy->processor().settings_ = processor().settings_;
    return copy;
}
