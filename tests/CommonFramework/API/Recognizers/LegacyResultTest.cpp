/*
 * Checks how a native record of named, typed values becomes the older public result, and how that
 * result is read back. A hand-made record pairs type codes with payloads, some of them mismatched
 * on purpose; the result turns the codes into public ones, stores the elements it can convert, and
 * serves them through typed getters that give null or no value when the kind does not fit. Further
 * tests cover a null record, getters that build their key from a prefix, text formatting of
 * amounts and account numbers, and the styled text helpers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVOldRecognizerResult.h"

namespace {

using Value = qzx::RecognitionValue;

// Holds one entry for each native type code from 0 to 9, then an unknown code, two entries whose
// payload does not match their code, a string that is not UTF-8, and the version text.
qzx::RecognitionValueData handMadeRecord() {
    qzx::RecognitionValueData data;
    // Stores the code and the payload side by side without checking that they agree, which is what
    // lets the mismatched entries be built.
    auto put = [&](const char* name, uint32_t type, Value::Payload payload) {
        data.values_[name] = Value{type, std::move(payload)};
    };
    Quadrangle quad;
    // The points run upper left, upper right, lower left, lower right, so the centre expected
    // later is ((10 + 110) / 2, (20 + 80) / 2) = (60, 50).
    quad.points_[0] = {10, 20};
    quad.points_[1] = {110, 20};
    quad.points_[2] = {10, 80};
    quad.points_[3] = {110, 80};
    put("a.none", 0, std::monostate{});
    put("b.bool", 1, true);
    put("c.int", 2, int32_t(-42));
    put("d.string", 3, std::string("\xC5\xBEuto"));
    put("e.quad", 4, quad);
    put("f.other", 5, std::monostate{});
    put("g.ocr", 6, ocr::OcrResult("AB\nCD"));
    put("h.date", 7, qzx::parser::Date{5, 3, 2021, true, "05.03.2021"});
    put("i.bytes", 8, std::vector<uint8_t>{0x00, 0xAB});
    put("j.image", 9, cv::Mat(3, 4, CV_8UC3, cv::Scalar(1, 2, 3)));
    put("k.unknown", 12, int32_t(7));
    put("l.badquad", 4, std::string("not a quadrangle"));
    put("m.badocr", 6, int32_t(1));
    // 0xE9 is é in ISO Latin-1, but in UTF-8 it opens a three-byte sequence that the following t
    // breaks, so the bytes are not valid UTF-8.
    put("n.latin", 3, std::string("\xE9t\xE9"));
    put("version", 3, std::string("ver 1.2-3"));
    return data;
}

TEST(LegacyResultTest, TypeTableOfAHandMadeRecord) {
    const qzx::RecognitionValueData data = handMadeRecord();
    QZVOldRecognizerResult result(&data);

    // Native codes 0 to 3 keep their number and 4 to 9 move up by one, so a quadrangle goes from 4
    // to 5 and an image from 9 to 10. The unknown code 12 becomes 0. The type comes from the code
    // alone, so the mismatched entries still get 5 and 7.
    const std::map<std::string, uint64_t> types = {
        {"a.none", 0}, {"b.bool", 1},    {"c.int", 2},     {"d.string", 3},   {"e.quad", 5},
        {"f.other", 6}, {"g.ocr", 7},    {"h.date", 8},    {"i.bytes", 9},    {"j.image", 10},
        {"k.unknown", 0}, {"l.badquad", 5}, {"m.badocr", 7}, {"n.latin", 3}, {"version", 3}};
    EXPECT_EQ(result.getAllElementTypes(), types);
    // Every type is recorded; the unconverted kinds and mismatched payloads
    // store no element.
    for (const char* absent : {"f.other", "k.unknown", "l.badquad", "m.badocr"}) {
        EXPECT_EQ(result.getObjectElement(absent), nullptr) << absent;
    }
    // An entry of the none type is stored as an element with an empty value. That is different
    // from a name with no element, which gives a null pointer.
    ASSERT_NE(result.getObjectElement("a.none"), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*result.getObjectElement("a.none")));

    EXPECT_EQ(result.getBoolElement("b.bool"), true);
    // The typed getters do not convert between kinds: a bool is not offered as an integer, nor an
    // integer as a bool.
    EXPECT_EQ(result.getIntElement("b.bool"), std::nullopt);
    EXPECT_EQ(result.getIntElement("c.int"), -42);
    EXPECT_EQ(result.getBoolElement("c.int"), std::nullopt);

    // Strings are kept as their bytes.
    EXPECT_EQ(result.getDataElement("d.string"), (std::vector<uint8_t>{0xC5, 0xBE, 'u', 't', 'o'}));
    EXPECT_EQ(result.getStringElementUsingGuessedEncoding("d.string"), "\xC5\xBEuto");
    EXPECT_EQ(result.getStringElement("d.string", StringCrypto::Encoding::Utf8), "\xC5\xBEuto");
    // The caller's encoding decides the outcome. Read as UTF-8 the bytes give no value; read as
    // Latin-1 each 0xE9 is rewritten as the UTF-8 pair C3 A9.
    EXPECT_EQ(result.getStringElement("n.latin", StringCrypto::Encoding::Utf8), std::nullopt);
    EXPECT_EQ(result.getStringElement("n.latin", StringCrypto::Encoding::IsoLatin1), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(result.getStringElementUsingGuessedEncoding("c.int"), std::nullopt);

    auto quad = result.getQuadrangleElement("e.quad");
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->description(), QZVQuadrangle(std::get<Quadrangle>(data.values_.at("e.quad").value_)).description());
    EXPECT_EQ(quad->center(), cv::Point2d(60, 50));
    auto layout = result.getOcrLayoutElement("g.ocr");
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->blocks().empty());
    auto date = result.getDateResultElement("h.date");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->day(), 5);
    EXPECT_EQ(date->month(), 3);
    EXPECT_EQ(date->year(), 2021);
    // A date is not bytes: its text is its own string.
    EXPECT_EQ(result.getDataElement("h.date"), std::nullopt);
    EXPECT_EQ(result.getStringElement("h.date", StringCrypto::Encoding::Utf8), "05.03.2021");
    auto image = std::dynamic_pointer_cast<QZVCvMatImage>(result.getImageElement("j.image"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mat().size(), cv::Size(4, 3));
    EXPECT_EQ(image->matOrientation(), plat::ImageOrientation::Up);
    EXPECT_EQ(result.getImageElement("e.quad"), nullptr);
    EXPECT_EQ(result.getObjectElement("missing"), nullptr);

    // This getter does convert: true becomes "1" and numbers become decimal text. Dates and empty
    // values are left out of the map, although a date does have text when asked for by name.
    const std::map<std::string, std::string> strings = result.getAllStringElements();
    EXPECT_EQ(strings.at("b.bool"), "1");
    EXPECT_EQ(strings.at("c.int"), "-42");
    EXPECT_EQ(strings.at("d.string"), "\xC5\xBEuto");
    EXPECT_EQ(strings.count("h.date"), 0u);
    EXPECT_EQ(strings.count("a.none"), 0u);

    // The digits are gathered and everything else is skipped, so "ver 1.2-3" gives 123.
    EXPECT_EQ(result.getLegacySignatureVersion(), 123u);

    // A copy keeps the elements and their type codes.
    auto copy = result.copy();
    EXPECT_EQ(copy->getAllElementTypes(), types);
    EXPECT_EQ(copy->getIntElement("c.int"), -42);
}

TEST(LegacyResultTest, EmptyRecordAndSuffixGetters) {
    // A null record is accepted and acts like an empty one, with a version of 0.
    QZVOldRecognizerResult empty(nullptr);
    EXPECT_TRUE(empty.getAllElements().empty());
    EXPECT_TRUE(empty.getAllElementTypes().empty());
    EXPECT_TRUE(empty.getAllStringElements().empty());
    EXPECT_EQ(empty.getLegacySignatureVersion(), 0u);

    qzx::RecognitionValueData data;
    // The getters put the caller's prefix in front of a fixed suffix: "Id" finds
    // "Id.Face.RawImage", while "Passport" finds nothing because no key starts with it.
    data.values_["Id.Face.RawImage"] = Value{9, cv::Mat(2, 2, CV_8UC1, cv::Scalar(7))};
    data.values_["Id.MachineReadableZone.Image"] = Value{8, std::vector<uint8_t>{1, 2, 3}};
    // Longer than the 19 digits of the largest signed 64-bit number, so it cannot be converted
    // exactly.
    data.values_["version"] = Value{3, std::string("v99999999999999999999999")};
    QZVOldRecognizerResult result(&data);
    EXPECT_TRUE(result.getFaceImage("Id"));
    EXPECT_FALSE(result.getSignatureImage("Id"));
    EXPECT_FALSE(result.getFaceImage("Passport"));
    EXPECT_EQ(result.getEncodedMrzImage("Id"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(result.getEncodedFullDocumentImage("Id"), std::nullopt);
    // Too many digits saturate rather than wrap.
    EXPECT_EQ(result.getLegacySignatureVersion(), uint64_t(std::numeric_limits<int64_t>::max()));
}

TEST(LegacyResultTest, Formatting) {
    // Amounts are in hundredths, with a decimal comma and at least one digit in front of it: 5 is
    // padded to "0,05".
    EXPECT_EQ(QZVOldRecognizerResult::formattedAmount(12345), "123,45");
    EXPECT_EQ(QZVOldRecognizerResult::formattedAmount(5), "0,05");
    EXPECT_EQ(QZVOldRecognizerResult::formattedAmount(-150), "-1,50");
    // The whole part of -5 / 100 is 0, which carries no sign, so the minus must be produced
    // separately from the whole part.
    EXPECT_EQ(QZVOldRecognizerResult::formattedAmount(-5), "-0,05");
    EXPECT_EQ(QZVOldRecognizerResult::formattedAmount(0), "0,00");
    // Only the low 32 bits count.
    EXPECT_EQ(QZVOldRecognizerResult::formattedAmount((int64_t(1) << 32) + 250), "2,50");
    // The lowest 32-bit value has no positive counterpart in 32 bits, so the magnitude 2147483648
    // needs a wider type.
    EXPECT_EQ(QZVOldRecognizerResult::formattedAmount(std::numeric_limits<int32_t>::min()), "-21474836,48");

    QZVOldRecognizerResult result;
    // Groups of four are joined by single spaces and the last one may be shorter: 21 characters
    // give five groups and "M". An exact multiple gets no trailing space, and fewer than four
    // characters give no value.
    EXPECT_EQ(result.formattedIban("ABCD1234EFGH5678IJKLM"), "ABCD 1234 EFGH 5678 IJKL M");
    EXPECT_EQ(result.formattedIban("ABCD"), "ABCD");
    EXPECT_EQ(result.formattedIban("ABCD1234"), "ABCD 1234");
    EXPECT_EQ(result.formattedIban("ABC"), std::nullopt);
    EXPECT_EQ(result.formattedIban(std::nullopt), std::nullopt);
    // Groups are of characters, not bytes.
    EXPECT_EQ(result.formattedIban("\xC5\xBD\xC5\xBD\xC5\xBD\xC5\xBDX"), "\xC5\xBD\xC5\xBD\xC5\xBD\xC5\xBD X");

    // Two lower-case hex digits for each byte, so the zero byte keeps both of its digits.
    EXPECT_EQ(QZVOldRecognizerResult::urlStringFromData({0x00, 0xAB}), "00ab");
    EXPECT_EQ(QZVOldRecognizerResult::urlStringFromData({}), "");
    EXPECT_EQ(result.xml(), "");
    EXPECT_EQ(result.attributedDescription().string(), "");
}

TEST(LegacyResultTest, AttributedNameAndPair) {
    QZVOldRecognizerResult result;
    QZVAttributedString text("X");
    // With no surname given, the word "Surname" stands in its place. The text is appended, so the
    // "X" already there keeps its position and its lack of attributes.
    result.appendName("Ana", std::nullopt, text);
    EXPECT_EQ(text.string(), "X\nSurname, Ana\n\n\n");
    const QZVTextAttributes small{QZVColor::darkGrayColor(), QZVFont{"HelveticaNeue-Medium", 7}};
    const QZVTextAttributes large{std::nullopt, QZVFont{"HelveticaNeue-Medium", 20}};
    EXPECT_EQ(text.attributesAt(1), small);                     // the leading line feed
    // Offsets in the finished string: X is 0, the line feed 1, "Surname" 2 to 8, the comma and
    // space 9 to 10, "Ana" 11 to 13, and the closing line feeds 14 to 16.
    EXPECT_EQ(text.attributesAt(2), large);                     // "Surname"
    EXPECT_EQ(text.attributesAt(9), large);                     // ", "
    EXPECT_EQ(text.attributesAt(11), large);                    // "Ana"
    EXPECT_EQ(text.attributesAt(text.string().size() - 1), small);
    EXPECT_EQ(text.attributesAt(0), QZVTextAttributes{});       // what was there before

    QZVAttributedString pairs;
    // An empty or absent value adds nothing at all, not even the key.
    result.appendAttributedPair("Key", "", pairs);
    result.appendAttributedPair("Key", std::nullopt, pairs);
    EXPECT_EQ(pairs.string(), "");
    result.appendAttributedPair("Name", "Name Two", pairs);
    EXPECT_EQ(pairs.string(), "Name: Name Two\n");
    const QZVTextAttributes key{QZVColor::darkGrayColor(), QZVFont{"HelveticaNeue", 14}};
    const QZVTextAttributes body{QZVColor::grayColor(), QZVFont{"HelveticaNeue-Light", 16}};
    ASSERT_EQ(pairs.runs().size(), 2u);
    // A run is a start, a length and attributes. The key style covers only the 4 characters of
    // "Name"; the body run takes the colon and space, the value and the line feed, 2 + 8 + 1 = 11.
    EXPECT_EQ(pairs.runs()[0], (QZVAttributedString::Run{0, 4, key}));
    EXPECT_EQ(pairs.runs()[1], (QZVAttributedString::Run{4, 11, body}));
}

}  // namespace
