/*
 * Pins the XML form of an OCR result: the exact text written, what survives a round trip, and how
 * faulty input is reported. Reading and writing hand back a status through a reference, with 0 for
 * success, 27 for text that cannot be parsed and 28 for a wrong root element. Bad or missing
 * values inside a sound document do not fail the read but are replaced by defaults or limits.
 * Boxes of lines, blocks and results are not stored and are recalculated from the characters when
 * reading.
 */
#include "ocr/result/OcrResultXmlSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/Log.h"

namespace ocr {
namespace {

OcrChar makeChar(uint16_t value, Box box, uint8_t quality, uint8_t font, bool uncertain, uint16_t height) {
    OcrChar c;
    c.box = box;
    c.value = value;
    c.quality = quality;
    c.font = font;
    c.isUncertain = uncertain;
    c.height = height;
    // A score other than the default of 1.0 shows up the fact that scores are not written to the
    // XML.
    c.score = 1.7f;
    return c;
}

// Collects the messages logged while it lives.
struct LogCapture {
    std::vector<std::string> messages;
    LogCapture() {
        // The sink keeps a pointer to this object, so a capture must stay where it was constructed
        // and must not be copied and used in place of the original.
        qzx::setLogSink([this](qzx::LogLevel, const std::string&, const std::string& m) { messages.push_back(m); });
    }
    // Clears the sink so that no later message reaches a destroyed object. An earlier sink is not
    // restored, so captures must not be nested.
    ~LogCapture() { qzx::setLogSink({}); }
    int count(const std::string& text) const {
        int n = 0;
        // Only messages equal to the whole text count, since each comparison adds 0 or 1.
        for (const auto& m : messages) n += m == text;
        return n;
    }
};

OcrResult readXml(const char* text, int& status) { return OcrResultXmlSerializer().read(text, status); }

std::string writeXml(const OcrResult& r) {
    // The start value of -1 lets the check fail if write leaves the status untouched.
    int status = -1;
    std::string text = OcrResultXmlSerializer().write(r, status);
    EXPECT_EQ(status, 0);
    return text;
}

TEST(OcrResultXmlSerializerTest, WritesTheIndentedDocument) {
    // The variant's box of nines must not appear in the output, as only the main character gets a
    // boundingBox element. Fonts with a known number are written by name, here 3 as arial and 255
    // as any.
    OcrChar variant = makeChar('4', Box{9, 9, 9, 9}, 40, 255, true, 10);
    OcrLine line({CharWithVariants{makeChar('A', Box{1, 2, 3, 4}, 90, 3, false, 12), {variant}}}, Box{});
    OcrResult r({OcrBlock({line}, Box{})}, Box{});
    const std::string expected =
        "<ocrResult blocks=\"1\">\n"
        "    <ocrBlock lines=\"1\">\n"
        "        <ocrLine characters=\"1\">\n"
        "            <ocrChar value=\"65\" isUncertain=\"0\" quality=\"90\" height=\"12\" font=\"arial\">\n"
        "                <boundingBox x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>\n"
        "                <variants>\n"
        "                    <variantChar value=\"52\" isUncertain=\"1\" quality=\"40\" height=\"10\" font=\"any\"/>\n"
        "                </variants>\n"
        "            </ocrChar>\n"
        "        </ocrLine>\n"
        "    </ocrBlock>\n"
        "</ocrResult>\n";
    LogCapture log;
    EXPECT_EQ(writeXml(r), expected);
    EXPECT_EQ(log.count("Deprecated functionality - switch to OcrResultJsonSerializer"), 1);

    EXPECT_EQ(writeXml(OcrResult()), "<ocrResult blocks=\"0\"/>\n");
    int status = -1;
    OcrResult empty = readXml("<ocrResult blocks=\"0\"/>\n", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(empty.blocks_.empty());
    // Reading marks the box as calculated even when there are no blocks.
    EXPECT_TRUE(empty.boxCalculated_);
    EXPECT_TRUE(empty.boundingBox_.isEmpty());
}

TEST(OcrResultXmlSerializerTest, RoundTripKeepsCharactersAndRecomputesBoxes) {
    // Three blocks: plain text, characters with variants and named fonts, and
    // a block whose second line holds only a line feed.
    OcrResult original(std::string_view("AB\n\nxy"));
    // This is the first line of the second block, which holds x, y and a line feed. The x is
    // replaced by an uncertain 0 with two variants.
    auto& secondLine = original.blocks_.back().lines_.front();
    secondLine.chars_.front().char_ = makeChar('0', Box{3, 40, 9, 14}, 77, 47, true, 14);
    secondLine.chars_.front().variants_ = {makeChar('O', Box{0, 0, 1, 1}, 60, 46, false, 10),
                                           makeChar('D', Box{0, 0, 1, 1}, 20, 255, true, 10)};
    secondLine.chars_.back().char_.font = 79;
    std::list<OcrLine> third;
    // The negative x of -5 is a valid coordinate and has to survive the round trip, as does the -1
    // in y of the lone line feed added below.
    third.emplace_back(std::list<CharWithVariants>{{makeChar(0x20AC, Box{-5, 100, 12, 18}, 100, 0, false, 18), {}}},
                       Box{});
    third.emplace_back();
    third.back().appendLineFeed();
    original.blocks_.emplace_back(std::move(third), Box{});
    // The flag and the transform have no place in the XML, so reading must return them at their
    // defaults.
    original.flipped_ = true;
    original.transform_(0, 2) = 5.0;

    int status = -1;
    const std::string xml = writeXml(original);
    OcrResult back = readXml(xml.c_str(), status);
    ASSERT_EQ(status, 0);

    EXPECT_FALSE(back.flipped_);
    EXPECT_EQ(back.transform_(0, 2), 0.0);
    ASSERT_EQ(back.blocks_.size(), 3u);
    auto ob = original.blocks_.begin();
    for (auto bb = back.blocks_.begin(); bb != back.blocks_.end(); ++bb, ++ob) {
        ASSERT_EQ(bb->lines_.size(), ob->lines_.size());
        auto ol = ob->lines_.begin();
        for (auto bl = bb->lines_.begin(); bl != bb->lines_.end(); ++bl, ++ol) {
            ASSERT_EQ(bl->chars_.size(), ol->chars_.size());
            auto op = ol->chars_.begin();
            for (auto bp = bl->chars_.begin(); bp != bl->chars_.end(); ++bp, ++op) {
                OcrChar expected = op->char_;
                // Scores are absent from the XML and come back as 1.0, so the expected copy is
                // adjusted before comparing.
                expected.score = 1.0f;
                EXPECT_EQ(bp->char_, expected);
                ASSERT_EQ(bp->variants_.size(), op->variants_.size());
                auto ov = op->variants_.begin();
                for (const OcrChar& v : bp->variants_) {
                    OcrChar expectedVariant = *ov++;
                    expectedVariant.score = 1.0f;
                    expectedVariant.box = op->char_.box;  // variants take their position's box
                    EXPECT_EQ(v, expectedVariant);
                }
            }
            OcrLine recomputed = *ol;
            // The line box laid out by the text constructor is not the union of its characters, so
            // the expected box has to be recalculated first.
            recomputed.calculateBox();
            EXPECT_EQ(bl->box_, recomputed.box_);
        }
    }
    OcrResult recomputed = original;
    recomputed.calculateBox(true);
    EXPECT_EQ(back.boundingBox_, recomputed.boundingBox_);
    EXPECT_NE(back.boundingBox_, original.boundingBox_);  // the stored layout box was not kept
    // Writing again gives the same text, because everything the first pass lost is something the
    // XML does not hold.
    EXPECT_EQ(writeXml(back), xml);
}

TEST(OcrResultXmlSerializerTest, MalformedTextGivesStatusCodes) {
    std::string deep;
    // The nesting is balanced and its root is not ocrResult, which would give 28. The expected 27
    // therefore shows that the depth itself is refused.
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    for (int i = 0; i < 5000; ++i) deep += "</a>";
    struct Case {
        const char* text;
        int status;
    };
    // Status 28 means the text parsed but the outermost element is not ocrResult, and one nested
    // deeper is not searched for. A declaration, a comment or a byte order mark before the root is
    // accepted.
    const Case cases[] = {
        {nullptr, 27},
        {"", 27},
        {" \n\t ", 27},
        {"<ocrResult blocks=\"1\">", 27},
        {"<ocrResult><ocrBlock></ocrResult>", 27},
        {"<ocrResult a=\"1\" a=\"2\"/>", 27},
        {deep.c_str(), 27},
        {"<result/>", 28},
        {"<root><ocrResult/></root>", 28},
        {"<?xml version=\"1.0\"?><!-- note --><ocrResult/>", 0},
        {"\xEF\xBB\xBF<ocrResult/>", 0},
    };
    for (const Case& c : cases) {
        int status = -1;
        OcrResult r = readXml(c.text, status);
        // Constructing a string from null is undefined, hence the check. The cut to 60 characters
        // keeps the deeply nested case from flooding the failure output.
        EXPECT_EQ(status, c.status) << (c.text ? std::string(c.text).substr(0, 60) : "null");
        EXPECT_TRUE(r.blocks_.empty());
    }
}

TEST(OcrResultXmlSerializerTest, IncompleteAndOutOfRangeValues) {
    // The count of 9 blocks is ignored in favour of the elements present, and unknown elements
    // such as note and other are skipped.
    const char* text =
        "\xEF\xBB\xBF<ocrResult blocks=\"9\"><ocrBlock><note/><ocrLine>"
        "<ocrChar/>"
        "<ocrChar value=\"66\" isUncertain=\"false\" quality=\"250\" font=\"no_such_font\">"
        "<boundingBox x=\"70000\" width=\"4\" height=\"6\"/></ocrChar>"
        "<ocrChar value=\"67\" isUncertain=\"0\" quality=\"-20\" font=\"200\">"
        "<boundingBox x=\"-40000\" y=\"3\" width=\"4\" height=\"6\"/>"
        "<variants><variantChar/><other/><variantChar value=\"56\" font=\"ocrb\" quality=\"101\"/></variants>"
        "</ocrChar>"
        "</ocrLine></ocrBlock></ocrResult>";
    LogCapture log;
    int status = -1;
    OcrResult r = readXml(text, status);
    ASSERT_EQ(status, 0);
    // The x values 70000 and -40000 do not fit into signed 16 bits. Both become 0 and account for
    // the two messages.
    EXPECT_EQ(log.count("FIXME: OcrResult XML contains a negative integral box coordinate value!?"), 2);
    ASSERT_EQ(r.blocks_.size(), 1u);
    const auto& chars = r.blocks_.front().lines_.front().chars_;
    ASSERT_EQ(chars.size(), 3u);
    auto it = chars.begin();

    const OcrChar& bare = (it++)->char_;
    EXPECT_EQ(bare.value, 0);
    // A character without attributes counts as uncertain, with a middling quality of 50.
    EXPECT_TRUE(bare.isUncertain);
    EXPECT_EQ(bare.quality, 50);
    EXPECT_EQ(bare.height, 0);
    EXPECT_EQ(bare.font, 0);
    EXPECT_TRUE(bare.box.isEmpty());

    const OcrChar& clamped = (it++)->char_;
    EXPECT_EQ(clamped.value, 'B');
    EXPECT_FALSE(clamped.isUncertain);
    // Quality is limited to 0 to 100, so 250 becomes 100 and, further down, -20 becomes 0.
    EXPECT_EQ(clamped.quality, 100);
    // An unknown font name falls back to 0. A number such as 200 is taken as it is, and ocrb is
    // translated to 47.
    EXPECT_EQ(clamped.font, 0);
    // The missing y becomes -1, whereas the x that was out of range becomes 0.
    EXPECT_EQ(clamped.box, (Box{0, -1, 4, 6}));

    const CharWithVariants& last = *it;
    EXPECT_FALSE(last.char_.isUncertain);
    EXPECT_EQ(last.char_.quality, 0);
    EXPECT_EQ(last.char_.font, 200);
    EXPECT_EQ(last.char_.box, (Box{0, 3, 4, 6}));
    ASSERT_EQ(last.variants_.size(), 2u);
    EXPECT_EQ(last.variants_.back().value, '8');
    EXPECT_EQ(last.variants_.back().font, 47);
    EXPECT_EQ(last.variants_.back().quality, 100);
    EXPECT_EQ(last.variants_.back().box, last.char_.box);
    // The boxes span y from -1 to 5 and from 3 to 9, so the union is 10 high. The bare character's
    // empty box adds nothing.
    EXPECT_EQ(r.boundingBox_, (Box{0, -1, 4, 10}));
}

}  // namespace
}  // namespace ocr
