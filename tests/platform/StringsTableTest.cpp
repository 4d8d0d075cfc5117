/*
 * Checks the parser for "key" = "value"; texts: what it accepts, what it refuses and which
 * encodings it reads. Each test passes whole texts to StringsTable::parse, which gives either a
 * table to search with find or a false result. For a refusal, the optional ParseError tells the
 * line and a message.
 */
#include "platform/foundation/StringsTable.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(StringsTableTest, ParsesEntriesEscapesAndComments) {
    // A raw string leaves the backslashes alone, so the parser, not the compiler, resolves \n, \U
    // and \101 (octal 65, 'A').
    const char* text = R"STR(/* Screen texts.
   Translators: keep "%@". */
"btn_next" = "Next";   // trailing comment
"quote" = "say \"hi\"\\";
"lines"="a\nb\tc";
"url" = "http://example.com/*not a comment*/";
"accent" = "caf\U00E9 Grüße";
"emoji" = "\UD83D\UDE00";
"octal" = "\101\102";
"multi"
   =
   "value spanning
two lines";
bare_key.1 = bare-value;
"self";
"dup" = "first";
"dup" = "second";
"empty" = "";
)STR";
    StringsTable::ParseError error;
    auto table = StringsTable::parse(text, &error);
    ASSERT_TRUE(table) << error.line << ": " << error.message;
    // Thirteen statements give twelve entries, because the second "dup" replaces the first. The
    // surrogates D83D and DE00 join into U+1F600, four bytes in UTF-8.
    const std::pair<const char*, const char*> expected[] = {
        {"btn_next", "Next"},
        {"quote", "say \"hi\"\\"},
        {"lines", "a\nb\tc"},
        {"url", "http://example.com/*not a comment*/"},
        {"accent", "caf\xC3\xA9 Grüße"},
        {"emoji", "\xF0\x9F\x98\x80"},
        {"octal", "AB"},
        {"multi", "value spanning\ntwo lines"},
        {"bare_key.1", "bare-value"},
        {"self", "self"},
        {"dup", "second"},
        {"empty", ""},
    };
    // Catches surplus entries, which the lookups below would not notice.
    EXPECT_EQ(table->size(), std::size(expected));
    for (const auto& [key, value] : expected) {
        const std::string* found = table->find(key);
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(*found, value) << key;
    }
    EXPECT_EQ(table->find("missing"), nullptr);
}

TEST(StringsTableTest, MalformedTextIsRefusedWholeWithItsLine) {
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"\"a\" = \"b\"\n\"c\" = \"d\";", 2},       // missing ';' after the first entry
        {"\"a\" = \"b\";\n\n\"c\" = \"open", 3},    // unterminated string
        {"\"a\" = \"b\";\n/* never closed\n", 2},  // unterminated comment
        {"\"a\" = ;", 1},                          // missing value
        {"\"a\" =", 1},                            // value cut off by the end
        {"\"a\" = \"b\";\n{", 2},                  // stray character
        {"\"a\" = \"\\U\";", 1},                   // \U without digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StringsTable::ParseError error;
        EXPECT_FALSE(StringsTable::parse(c.text, &error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_FALSE(error.message.empty());
    }
    auto empty = StringsTable::parse(" /* nothing */ // here\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
}

TEST(StringsTableTest, ByteOrderMarksAndLoneSurrogates) {
    const std::string plain = "\"k\" = \"\xC3\xA9\";";
    // The same entry as UTF-16 little and big endian, and as UTF-8 with a mark.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // Splitting by shifts keeps the result independent of the host's byte order: U+00E9 becomes E9
    // 00 in le and 00 E9 in be.
    for (char16_t u : std::u16string(u"\"k\" = \"\u00e9\";")) {
        le += char(u & 0xFF);
        le += char(u >> 8);
        be += char(u >> 8);
        be += char(u & 0xFF);
    }
    for (const std::string& text : {plain, le, be, "\xEF\xBB\xBF" + plain}) {
        auto table = StringsTable::parse(text);
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->find("k"));
        EXPECT_EQ(*table->find("k"), "\xC3\xA9");
    }
    EXPECT_FALSE(StringsTable::parse(le + "x")) << "odd UTF-16 length";

    // A surrogate without its partner does not fail the parse. It becomes U+FFFD (EF BF BD), and
    // the text after it is kept.
    auto lone = StringsTable::parse(R"("a" = "x\UD83Dy"; "b" = "\UDE00";)");
    ASSERT_TRUE(lone);
    EXPECT_EQ(*lone->find("a"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(*lone->find("b"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace plat
