/*
 * Keeps the expression in two forms, the caller's UTF-8 text for regex() and copy(), and UTF-16 in
 * the native settings.
 */
#include "CommonFramework/API/Recognizers/QZVRegexParser.h"

#include <cstring>

#include "core/runtime/Unicode.h"

std::shared_ptr<QZVRegexParser> QZVRegexParser::create(const std::string& regex) {
    std::shared_ptr<QZVRegexParser> parser(new QZVRegexParser);
    parser->parser().settings_.regex = wstringFromString(regex);
    parser->regex_ = regex;
    return parser;
}

void QZVRegexParser::setRegex(const std::string& regex) {
    // Both forms change inside the callback, so they stay in step if modifySettings() raises.
    modifySettings([&](auto& settings) {
        settings.regex = wstringFromString(regex);
        regex_ = regex;
    });
}

std::u16string QZVRegexParser::wstringFromString(const std::string& text) {
    std::u16string out;
    const char* begin = text.c_str();
    return qzx::unicode::utf8ToUtf16(begin, begin + std::strlen(begin), out);
}

std::shared_ptr<QZVParser> QZVRegexParser::copy() const {
    auto copy = create(regex_);
    // Replaces all settings, which also brings over the flags and engine options.
    copy->parser().settings_ = parser().settings_;
    return copy;
}
