/*
 * Helpers shared by the regex-based field parsers: they turn UTF-8 settings into pattern text and
 * character lists into whitelist keys.
 */
#include "parsing/parsers/InnerRegexParser.h"

#include "core/runtime/Unicode.h"

namespace qzx {
namespace parser {
namespace Parsers {

std::u16string widen(const std::string& utf8) {
    std::u16string out;
    return unicode::utf8ToUtf16(utf8.data(), utf8.data() + utf8.size(), out);
}

std::u16string escapeRegex(const std::u16string& text) {
    // The backslash is itself in the list, so it is escaped too. The text a*b becomes a\*b.
    static const std::u16string operators = u")(|*?][+}{\\.^$";
    std::u16string out;
    for (char16_t c : text) {
        if (operators.find(c) != std::u16string::npos) out += u'\\';
        out += c;
    }
    return out;
}

ocr::OcrCharKeySet anyFontKeys(const std::u16string& codes) {
    ocr::OcrCharKeySet keys;
    for (char16_t c : codes) keys.insert(ocr::OcrCharKey{c, ocr::kAnyFont});
    return keys;
}

}  // namespace Parsers
}  // namespace parser
}  // namespace qzx
