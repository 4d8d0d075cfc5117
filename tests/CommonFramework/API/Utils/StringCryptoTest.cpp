// Text of native byte strings, descriptions, the weighted edit distance and
// the character filters; dates of parsed date results.

#include "CommonFramework/API/Utils/StringCrypto.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <ctime>

#include "CommonFramework/API/Utils/DateUtils.h"
#include "CommonFramework/API/Recognizers/QZVDateResult.h"

namespace {

// Takes ints so that hex values and character literals can stand in one list. Each value is cut to
// its low 8 bits.
std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// Nothing tells the decoder which encoding it is given; it has to find out from the bytes. The two
// "Łódź" samples in single-byte form differ only in their last byte: 0x9F is ź in Windows-1250 but
// a control character in Latin-2, while 0xBC is ź in Latin-2 and Ľ in Windows-1250.
TEST(StringCrypto, DetectsTheEncodingOfCentralEuropeanText) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        const char* text;
    };
    const Case cases[] = {
        {"UTF-8", bytes({0xC5, 0x81, 'o', 'd', 0xC5, 0xBA}), "Łodź"},
        {"Windows-1250", bytes({0x8A, 0x9D, 'a', 's', 't', 'n', 0xFD, ' ', 0x8F, 'd', 0x9F, 'b', 'l', 'o'}),
         "Šťastný Źdźblo"},
        {"Windows-1250 without the 0x80 row", bytes({0xA3, 0xF3, 'd', 0x9F}), "Łódź"},
        {"Latin-2", bytes({0xA3, 0xF3, 'd', 0xBC}), "Łódź"},
        {"Latin-2", bytes({'P', 0xF8, 0xED, 'l', 'i', 0xB9, ' ', 0xBE, 'l', 'u', 0xBB, 'o', 'u', 0xE8, 'k', 0xFD,
                           ' ', 'k', 0xF9, 0xF2}),
         "Příliš žluťoučký kůň"},
        {"Latin-1", bytes({'G', 'r', 0xFC, 0xDF, 'e'}), "Grüße"},
        {"ASCII", bytes({'A', 'B', 'C', '1', '2'}), "ABC12"},
        {"empty", {}, ""},
        // No accepted encoding: an undefined Windows-1250 byte and control
        // characters of the Latin encodings.
        {"none", bytes({0x81, 0x9C}), "Error in encoding!"},
        {"a cut UTF-8 sequence is a single-byte letter", bytes({0xC5}), "Ĺ"},
    };
    for (const Case& c : cases) {
        // The same bytes go through three entry points, which must agree. Input that cannot be
        // decoded yields the error text here, not an absent value.
        EXPECT_EQ(StringCrypto::jqv_stringWithData(std::span<const uint8_t>(c.data)), c.text) << c.what;
        const std::string native(c.data.begin(), c.data.end());
        EXPECT_EQ(StringCrypto::jqv_stringWithStdString(native), c.text) << c.what;
        // Seen as signed char, bytes from 0x80 up are negative. They must still be read as 128 to
        // 255, or the table lookups would go wrong.
        EXPECT_EQ(StringCrypto::jqv_stringWithUtf8StringView(std::basic_string_view<signed char>(
                      reinterpret_cast<const signed char*>(native.data()), native.size())),
                  c.text)
            << c.what;
    }
    // A null pointer gives no value at all, unlike bytes that fit no encoding, which give the
    // error text above.
    EXPECT_FALSE(StringCrypto::jqv_stringWithData(nullptr).has_value());
    // Bytes no encoding takes reach the fallback order, which gives up too.
    EXPECT_FALSE(StringCrypto::detectEncoding(bytes({0x81, 0x9C})).has_value());
}

// Every byte of the single-byte tables against the C library's converters.
TEST(StringCrypto, SingleByteTablesAgreeWithIconv) {
    struct Case {
        StringCrypto::Encoding encoding;
        const char* iconvName;
    };
    for (const Case c : {Case{StringCrypto::Encoding::Windows1250, "CP1250"},
                         Case{StringCrypto::Encoding::IsoLatin2, "ISO-8859-2"},
                         Case{StringCrypto::Encoding::IsoLatin1, "ISO-8859-1"}}) {
        // iconv_open takes the target encoding first and the source second.
        iconv_t cd = iconv_open("UTF-8", c.iconvName);
        // The skip leaves the whole test, so encodings later in the list are not compared either.
        if (cd == iconv_t(-1)) GTEST_SKIP() << "no converter for " << c.iconvName;
        for (int b = 0; b < 256; ++b) {
            char in[1] = {char(b)};
            char out[8];
            // iconv moves these pointers on as it reads and writes. Afterwards outPtr stands just
            // past the last byte written, so the range from out to outPtr is the converted text.
            char* inPtr = in;
            char* outPtr = out;
            size_t inLeft = 1, outLeft = sizeof out;
            // A call with null buffers puts the converter back into its initial state, so a byte
            // that failed cannot affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
            const uint8_t byte = uint8_t(b);
            const std::optional<std::string> ours =
                StringCrypto::decode(std::span<const uint8_t>(&byte, 1), c.encoding);
            // Bytes the C library refuses, such as the undefined ones of Windows-1250, must be
            // refused by decode() as well and not replaced by some character.
            if (!converted) {
                EXPECT_FALSE(ours.has_value()) << c.iconvName << " byte " << b;
            } else {
                ASSERT_TRUE(ours.has_value()) << c.iconvName << " byte " << b;
                EXPECT_EQ(*ours, std::string(out, outPtr)) << c.iconvName << " byte " << b;
            }
        }
        iconv_close(cd);
    }
}

// Pins the exact texts, including what values outside the known range give: status bar style 3
// falls back to the default style and video orientation 9 to portrait, while device orientation 7
// has a text of its own.
TEST(StringCrypto, Descriptions) {
    EXPECT_EQ(StringCrypto::jqv_stringWithBoolValue(true), "YES");
    EXPECT_EQ(StringCrypto::jqv_stringWithStatusBarStyle(1), "UIStatusBarStyleLightContent");
    EXPECT_EQ(StringCrypto::jqv_stringWithStatusBarStyle(3), "UIStatusBarStyleDefault");
    EXPECT_EQ(StringCrypto::jqv_stringWithCGRect({1.5, 2, 30, 40}),
              "Rect: (x: 1.500000, y: 2.000000, width: 30.000000, height: 40.000000)");
    // The six numbers fill the first two columns of three rows, and the third column is the fixed
    // 0, 0, 1. Each number is padded to ten characters with three decimals.
    EXPECT_EQ(StringCrypto::jqv_stringWithCGAffineTransform({1, 2, 3, 4, 5, 6}),
              "[\n     1.000,      2.000,      0.000\n     3.000,      4.000,      0.000\n     5.000,      6.000,"
              "      1.000\n]");
    EXPECT_EQ(StringCrypto::jqv_stringWithUIInterfaceOrientation(0), "UIInterfaceOrientationUnknown!");
    EXPECT_EQ(StringCrypto::jqv_stringWithUIInterfaceOrientation(1), "UIInterfaceOrientationPortrait");
    EXPECT_EQ(StringCrypto::jqv_stringWithUIInterfaceOrientation(4), "UIInterfaceOrientationLandscapeLeft");
    EXPECT_EQ(StringCrypto::jqv_stringWithUIImageOrientation(0), "UIImageOrientationUp");
    EXPECT_EQ(StringCrypto::jqv_stringWithUIImageOrientation(7), "UIImageOrientationRightMirrored");
    EXPECT_EQ(StringCrypto::jqv_stringWithAVCaptureVideoOrientation(9), "AVCaptureVideoOrientationPortrait");
    EXPECT_EQ(StringCrypto::jqv_stringWithUIDeviceOrientation(6), "UIDeviceOrientationFaceDown");
    EXPECT_EQ(StringCrypto::jqv_stringWithUIDeviceOrientation(7), "WTFFFF!");
}

// Inserting or deleting costs 1, replacing costs `cost`, and a match subtracts `gain`. For "abc"
// and "xyz" with cost 5, three deletions and three insertions make 6, against 15 for three
// replacements. If either word is empty the result is 0, not the length of the other. "žluť" needs
// two replacements; counted in UTF-8 bytes it would come to 4.
TEST(StringCrypto, WeightedEditDistance) {
    struct Case {
        const char *a, *b;
        int64_t gain, cost, expected;
    };
    const Case cases[] = {
        {"abc", "abd", 0, 1, 1},
        {"abc", "", 0, 1, 0},
        {"", "abc", 0, 1, 0},
        {"kitten", "sitting", 0, 1, 3},
        {"abc", "abc", 1, 1, -3},       // each match gains
        {"abc", "xyz", 0, 5, 6},        // deleting and inserting beats replacing
        {"žluť", "zlut", 0, 1, 2},      // compared by UTF-16 units, not bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringCrypto::jqv_compareWithWord(c.a, c.b, c.gain, c.cost), c.expected) << c.a << " / " << c.b;
    }
}

TEST(StringCrypto, EnumerationAndFilters) {
    std::u16string seen;
    std::vector<size_t> indices;
    // The block runs once per UTF-16 unit. The emoji is a surrogate pair and takes indices 2 and
    // 3, which puts b at 4. The unit that sets stop has already been seen, and c is not reached.
    StringCrypto::jqv_enumerateCharactersWithBlock("aé😀bc", [&](char16_t c, size_t i, bool& stop) {
        seen.push_back(c);
        indices.push_back(i);
        stop = c == u'b';
    });
    EXPECT_EQ(seen, u"aé😀b");
    EXPECT_EQ(indices, (std::vector<size_t>{0, 1, 2, 3, 4}));

    auto digits = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // The predicate is asked about single units, so both halves of the emoji are kept here and
    // both are dropped in the next line.
    EXPECT_EQ(StringCrypto::jqv_stringByRemovingCharsInCharacterSet("a1č2😀", digits), "ač😀");
    EXPECT_EQ(StringCrypto::jqv_stringByAllowingCharsInCharacterSet("a1č2😀", digits), "12");
    // Half of a surrogate pair kept alone is no character.
    auto highSurrogate = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    // The lone half cannot be written as UTF-8, so U+FFFD, the bytes EF BF BD, takes its place.
    EXPECT_EQ(StringCrypto::jqv_stringByAllowingCharsInCharacterSet("x😀", highSurrogate), "\xEF\xBF\xBD");

    // Spaces, tabs and the no-break space count as empty, but a line feed does not.
    EXPECT_FALSE(StringCrypto::isNotNilOrEmpty("  \t "));
    EXPECT_FALSE(StringCrypto::isNotNilOrEmpty("\xC2\xA0"));  // no-break space
    EXPECT_TRUE(StringCrypto::isNotNilOrEmpty("\n"));
    EXPECT_TRUE(StringCrypto::isNotNilOrEmpty(" a "));
    // The cast selects the overload that takes a pointer, and null counts as empty.
    EXPECT_FALSE(StringCrypto::isNotNilOrEmpty(static_cast<const std::string*>(nullptr)));
}

// Runs each test in a fixed time zone with a daylight-saving change.
class DateTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string because the buffer returned by getenv may change with the setenv
        // below. An absent variable is kept apart from an empty one.
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        // The rule means UTC+1 in winter and UTC+2 from the last Sunday in March until the last
        // Sunday in October. tzset() makes the C library take up the new value.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // a POSIX rule: no time-zone files needed
        tzset();
    }
    void TearDown() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Builds a local time. tm counts months from 0 and years from 1900, and tm_isdst = -1 leaves
    // it to mktime to decide whether daylight saving applies on that day.
    static DateUtils::Date at(int day, int month, int year, int hour = 12) {
        std::tm parts{};
        parts.tm_mday = day;
        parts.tm_mon = month - 1;
        parts.tm_year = year - 1900;
        parts.tm_hour = hour;
        parts.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&parts));
    }

    std::optional<std::string> savedTz_;
};

TEST_F(DateTest, DateResultsHoldADateOnlyForDaysThatExist) {
    const QZVDateResult march(5, 3, 2021, "05.03.2021");
    ASSERT_TRUE(march.date().has_value());
    EXPECT_EQ(*march.date(), at(5, 3, 2021, 0));
    // The description prints the date in UTC: local midnight of 5 March at UTC+1 is 23:00 on 4
    // March.
    EXPECT_NE(march.description().find(", date: 2021-03-04 23:00:00 +0000, original string 05.03.2021"),
              std::string::npos)
        << march.description();
    EXPECT_EQ(march.stringResult(), "05.03.2021");

    // Normalising as mktime does would turn 31.2.2020 into 2 March. Such a day must leave the date
    // absent instead, while day() still returns the number as given.
    const std::tuple<int, int, int> missingDays[] = {{31, 2, 2020}, {29, 2, 2021}, {0, 1, 2020}, {1, 13, 2020},
                                                     {1, 1, -5}};
    for (auto [d, m, y] : missingDays) {
        const auto result = QZVDateResult::dateResultWithDay(d, m, y, "text");
        EXPECT_FALSE(result->date().has_value()) << d << "." << m << "." << y;
        EXPECT_EQ(result->day(), d);
        EXPECT_NE(result->description().find("date: (null)"), std::string::npos);
    }
    EXPECT_TRUE(QZVDateResult(29, 2, 2020, "").date().has_value());
    // Midnight of the day the clocks go forward.
    EXPECT_EQ(*QZVDateResult(28, 3, 2021, "").date(), at(28, 3, 2021, 0));
}

// Ages and expiries go by calendar days and not by elapsed time. The birth is at noon, yet the age
// is already 10 at midnight of the tenth birthday.
TEST_F(DateTest, AgesAndExpiries) {
    const auto birth = at(15, 6, 2010);
    EXPECT_EQ(DateUtils::ageFor(birth, at(14, 6, 2020, 23)), 9);
    EXPECT_EQ(DateUtils::ageFor(birth, at(15, 6, 2020, 0)), 10);
    // The years differ by 11, but the birthday in June is still to come.
    EXPECT_EQ(DateUtils::ageFor(birth, at(1, 1, 2021)), 10);

    const auto now = at(10, 4, 2022, 15);
    EXPECT_TRUE(DateUtils::isDatePassedFor(at(9, 4, 2022, 23), now));
    // Midnight of today lies 15 hours before now and has still not passed, because only an earlier
    // day counts.
    EXPECT_FALSE(DateUtils::isDatePassedFor(at(10, 4, 2022, 0), now));
    EXPECT_FALSE(DateUtils::isDatePassedFor(at(11, 4, 2022), now));

    // For a card only the month matters: 31 March is past on 10 April, while 1 April is not,
    // although that day is over.
    EXPECT_TRUE(DateUtils::isDateInPastForCreditCardDate(at(31, 3, 2022, 23), now));
    EXPECT_FALSE(DateUtils::isDateInPastForCreditCardDate(at(1, 4, 2022, 0), now));
}

}  // namespace
