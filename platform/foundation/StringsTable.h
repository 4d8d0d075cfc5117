#pragma once
// A localisation table: the text of a ".strings" file, a list of entries
//
//     /* comment */  "key" = "value";   // comment
//
// Keys and values are double-quoted strings (or bare words of letters,
// digits and _$+/:.-); an entry without "= value" maps the key to itself.
// Inside quotes the escapes \" \\ \' \n \t \r \a \b \f \v, octal \ooo and
// \Uxxxx / \uxxxx (UTF-16 code units, surrogate pairs combined) are
// understood. Files are UTF-8 (an initial byte-order mark is skipped) or
// UTF-16 with a byte-order mark. A later entry of the same key wins.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

class StringsTable {
public:
    struct ParseError {
        int line = 0;  ///< 1-based line of the fault
        std::string message;
    };

    StringsTable() = default;

    /// The table of `text`, or nothing (and the fault in `error`) when the
    /// text is malformed anywhere: a table is taken whole or not at all.
    static std::optional<StringsTable> parse(std::string_view text, ParseError* error = nullptr);
    /// Reads and parses a file; nothing when it cannot be read or parsed.
    static std::optional<StringsTable> load(const std::string& path, ParseError* error = nullptr);

    /// The value of `key`, or null when the table lacks it.
    const std::string* find(const std::string& key) const;
    const std::map<std::string, std::string>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::string> entries_;
};

}  // namespace plat
