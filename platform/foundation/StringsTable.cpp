/*
 * Turns the bytes of a strings file into a map from keys to values. load reads the file and hands
 * its bytes to parse, which picks the encoding from the leading bytes, converts UTF-16 to UTF-8
 * and runs a Parser over the result. The Parser goes through the text once, keeping a position and
 * a line count; a step that fails records its message with fail, and the false it returns is
 * passed up through run. parse then drops the partly filled table.
 */
#include "platform/foundation/StringsTable.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace plat {

namespace {

// Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD. The lead byte takes
// the top bits and each following byte six more: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29).
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 (after its byte-order mark) to UTF-8; nothing for an odd length.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> uint32_t {
        // The casts matter where char is signed: a byte such as 0xE9 would otherwise widen to a
        // negative number and spoil the combined unit.
        uint8_t a = uint8_t(bytes[2 * i]), b = uint8_t(bytes[2 * i + 1]);
        return bigEndian ? (uint32_t(a) << 8 | b) : (uint32_t(b) << 8 | a);
    };
    size_t n = bytes.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = unit(i);
        if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(unit(i + 1))) {
            // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

// With '/' in the set, a bare word swallows comment marks that touch it: a//b is one word.
bool isBareWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Holds only a view of the text, so the string behind it must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // Fills `entries` as it goes, so after a false return the map still holds the entries before
    // the fault. Text with nothing but spaces and comments succeeds with no entries, and the last
    // entry needs its ';' like the others.
    bool run(std::map<std::string, std::string>& entries) {
        for (;;) {
            if (!skipSpaceAndComments()) return false;
            if (pos_ >= s_.size()) return true;
            std::string key, value;
            if (!readToken(key, "a key")) return false;
            if (!skipSpaceAndComments()) return false;
            if (pos_ < s_.size() && s_[pos_] == '=') {
                ++pos_;
                if (!skipSpaceAndComments()) return false;
                if (!readToken(value, "a value")) return false;
                if (!skipSpaceAndComments()) return false;
            } else {
                value = key;
            }
            if (pos_ >= s_.size() || s_[pos_] != ';') return fail("expected ';' after an entry");
            ++pos_;
            entries[std::move(key)] = std::move(value);
        }
    }

    StringsTable::ParseError error() const { return {line_, message_}; }

private:
    bool fail(std::string message) {
        message_ = std::move(message);
        return false;
    }

    // The only place where the line count goes up. Code that moves pos_ directly must not step
    // over a newline, which is why a // comment stops in front of it.
    void advance() {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
    }

    bool skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                int startLine = line_;
                pos_ += 2;
                for (;;) {
                    if (pos_ + 1 >= s_.size()) {
                        // Reports the line where the comment began, as the end of the text would
                        // not help to find it.
                        line_ = startLine;
                        return fail("unterminated comment");
                    }
                    if (s_[pos_] == '*' && s_[pos_ + 1] == '/') {
                        pos_ += 2;
                        break;
                    }
                    advance();
                }
            } else {
                break;
            }
        }
        return true;
    }

    // Expects `out` to be empty, because readQuoted appends to it. A quoted token may be empty, a
    // bare one may not.
    bool readToken(std::string& out, const char* what) {
        if (pos_ >= s_.size()) return fail(std::string("expected ") + what + " before the end");
        if (s_[pos_] == '"') return readQuoted(out);
        size_t start = pos_;
        while (pos_ < s_.size() && isBareWordChar(s_[pos_])) ++pos_;
        if (pos_ == start) return fail(std::string("expected ") + what);
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // Reads up to `maxDigits` hex digits; -1 when there is none.
    long readHex(int maxDigits) {
        // Starting at -1 tells "no digits" from the value 0. For "41G" the value goes 4, then 4 *
        // 16 + 1 = 65, and the G is left unread.
        long value = -1;
        for (int i = 0; i < maxDigits && pos_ < s_.size(); ++i) {
            int d = hexValue(s_[pos_]);
            if (d < 0) break;
            value = (value < 0 ? 0 : value * 16) + d;
            ++pos_;
        }
        return value;
    }

    bool readQuoted(std::string& out) {
        int startLine = line_;
        ++pos_;  // opening quote
        // Zero can mean "none" because high surrogates start at 0xD800. Anything but a \U low
        // surrogate coming next, the closing quote included, turns the waiting half into U+FFFD.
        uint32_t pendingHigh = 0;  // a \U high surrogate waiting for its partner
        auto flushPending = [&] {
            if (pendingHigh) appendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        };
        for (;;) {
            if (pos_ >= s_.size()) {
                line_ = startLine;
                return fail("unterminated string");
            }
            char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                flushPending();
                return true;
            }
            if (c != '\\') {
                flushPending();
                // Bytes are copied unchanged. UTF-8 sequences pass through whole, since their
                // bytes are all 0x80 or above and cannot be mistaken for a quote or backslash.
                out += c;
                advance();
                continue;
            }
            ++pos_;
            if (pos_ >= s_.size()) {
                line_ = startLine;
                return fail("unterminated string");
            }
            char e = s_[pos_];
            if (e == 'U' || e == 'u') {
                ++pos_;
                long unit = readHex(4);
                if (unit < 0) return fail("\\U without hex digits");
                if (pendingHigh && isLowSurrogate(uint32_t(unit))) {
                    appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (uint32_t(unit) - 0xDC00));
                    pendingHigh = 0;
                } else {
                    flushPending();
                    if (isHighSurrogate(uint32_t(unit)))
                        pendingHigh = uint32_t(unit);
                    else
                        appendUtf8(out, uint32_t(unit));
                }
                continue;
            }
            flushPending();
            // Takes one to three digits: \101 is 64 + 0 + 1 = 65, "A". The value is a code point
            // and not a raw byte, so \777 gives U+01FF.
            if (e >= '0' && e <= '7') {
                uint32_t value = 0;
                for (int i = 0; i < 3 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i)
                    value = value * 8 + uint32_t(s_[pos_++] - '0');
                appendUtf8(out, value);
                continue;
            }
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                default: out += e; break;  // \" \\ \' and any other character stand for themselves
            }
            // Uses advance because the escaped character may itself be a newline, which has to be
            // counted.
            advance();
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string message_;
};

}  // namespace

std::optional<StringsTable> StringsTable::parse(std::string_view text, ParseError* error) {
    std::optional<std::string> converted;
    if (text.size() >= 2 && uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) {
        converted = utf16ToUtf8(text.substr(2), false);
    } else if (text.size() >= 2 && uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF) {
        converted = utf16ToUtf8(text.substr(2), true);
    } else {
        if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        converted = std::string(text);
    }
    if (!converted) {
        if (error) *error = {1, "truncated UTF-16 text"};
        return std::nullopt;
    }
    // The parser reads from `converted`, which lives until this function returns.
    Parser parser(*converted);
    StringsTable table;
    if (!parser.run(table.entries_)) {
        if (error) *error = parser.error();
        return std::nullopt;
    }
    return table;
}

std::optional<StringsTable> StringsTable::load(const std::string& path, ParseError* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = {0, "cannot open " + path};
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = {0, "cannot read " + path};
        return std::nullopt;
    }
    return parse(text, error);
}

// The pointer leads into this table, so it must not be used after the table is gone. A key with an
// empty value gives a pointer to an empty string, not null.
const std::string* StringsTable::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace plat
