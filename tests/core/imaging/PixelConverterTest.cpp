/*
 * Checks integer gray conversion: the channels are weighted, summed and shifted right by 8, an
 * offset is added, and the result is clamped to 0..255 before an optional 256-entry table is
 * applied. A converter carries two sets of numbers. The setters change the working set, which
 * conversions use, while the original set stays as constructed and feeds the hash and the clone.
 * The remaining tests cover the reference count that ends a converter's life and the JSON form,
 * which can be written but not read back.
 */
#include "core/imaging/PixelConverter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/Log.h"

namespace {

using mv::PixelConverter;

// Channels stand in memory order, blue first. They are ints so that a failure message prints
// numbers, not characters.
struct PixelCase {
    int b, g, r;
    int expected;
};

TEST(PixelConverterTest, GrayConverterConvertsEveryEntryPointAlike) {
    const Ref<PixelConverter> gray = mv::makeGrayConverter();
    const std::vector<PixelCase> cases = {
        {255, 255, 255, 255}, {0, 0, 255, 76}, {255, 0, 0, 27}, {0, 255, 0, 150}, {0, 0, 0, 0}, {10, 200, 90, 146},
    };
    for (const auto& c : cases) {
        // The fourth byte is an odd alpha of 17, so a result that mixed alpha in would miss the
        // expected value.
        const uint8_t bgra[4] = {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 17};
        EXPECT_EQ(gray->convertBgr(bgra), c.expected) << c.b << "," << c.g << "," << c.r;
        EXPECT_EQ(gray->convertBgra(bgra), c.expected);
        // This entry point takes red first, the reverse of the byte order in the buffer.
        EXPECT_EQ(gray->convert(c.r, c.g, c.b), c.expected);
    }
}

TEST(PixelConverterTest, SaturationOffsetAndTable) {
    Ref<PixelConverter> p = mv::makeGrayConverter();
    p->setFactors(200, 200, 200);  // r, g, b: sums above 256 saturate
    const uint8_t white[3] = {255, 255, 255};
    const uint8_t dim[3] = {60, 60, 60};
    // 600 * 255 >> 8 is 597, so white has to stop at 255 and not wrap.
    EXPECT_EQ(p->convertBgr(white), 255);
    EXPECT_EQ(p->convertBgr(dim), 140);  // 600 * 60 >> 8

    Ref<PixelConverter> dark = mv::makeGrayConverter();
    dark->setOffset(-300);
    // 255 - 300 and 60 - 300 are both negative and clamp to 0.
    EXPECT_EQ(dark->convertBgr(white), 0);
    EXPECT_EQ(dark->convertBgr(dim), 0);

    // The offset is added in gray levels after the shift.
    Ref<PixelConverter> shifted = mv::makeGrayConverter();
    shifted->setOffset(10);
    EXPECT_EQ(shifted->convertBgr(dim), 70);

    uint8_t inverse[256];
    for (int i = 0; i < 256; ++i) inverse[i] = uint8_t(255 - i);
    // The constructor takes blue, green, red, while setFactors takes red, green, blue.
    mv::MultiplicativePixelConverter inverted(28, 151, 77, 0, inverse);
    const uint8_t red[3] = {0, 0, 255};
    EXPECT_EQ(inverted.convertBgr(white), 0);
    EXPECT_EQ(inverted.convertBgr(red), 255 - 76);
    // 76 + 300 clamps to 255 and inverse[255] is 0; without the clamp the index would lie outside
    // the table.
    inverted.setOffset(300);  // clamped before the look-up
    EXPECT_EQ(inverted.convertBgr(red), 0);
}

TEST(PixelConverterTest, HashIsFixedAtConstruction) {
    // The factors are visible in the hash as bytes: 28 is 0x1C, 151 is 0x97 and 77 is 0x4D, with a
    // 1 above them at bit 24.
    EXPECT_EQ(mv::makeGrayConverter()->hash(), 0x11C974Du);
    EXPECT_EQ(mv::MultiplicativePixelConverter(31, 142, 74, 0, nullptr).hash(), 0x11F8E4Au);

    uint8_t table[256] = {};
    table[0] = 0x01;
    table[64] = 0x10;
    table[128] = 0x04;
    table[192] = 0x40;
    table[1] = 0xFF;  // entries other than 0, 64, 128, 192 do not count
    // The four entries that count combine to 0x55, while the 0xFF in entry 1 leaves no trace.
    EXPECT_EQ(mv::MultiplicativePixelConverter(28, 151, 77, 0, table).hash(), 0x11C974Du ^ 0x55u);
    EXPECT_EQ(mv::MultiplicativePixelConverter(28, 151, 77, 2, nullptr).hash(), 0x11C974Du ^ (2u << 20));

    Ref<PixelConverter> p = mv::makeGrayConverter();
    p->setFactors(1.5f, 0.25f, 2.0f);
    p->setOffset(9);
    EXPECT_EQ(p->hash(), 0x11C974Du);
}

TEST(PixelConverterTest, FloatFactorsAndCloneResetWorkingFactors) {
    Ref<PixelConverter> p = mv::makeGrayConverter();
    p->setFactors(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(p->rFactor(), 128);
    EXPECT_EQ(p->gFactor(), 128);
    EXPECT_EQ(p->bFactor(), 128);
    p->setFactors(0.3f, 0.001f, 1.0f);  // floor(x * 256 + 0.5)
    EXPECT_EQ(p->rFactor(), 77);
    EXPECT_EQ(p->gFactor(), 0);
    EXPECT_EQ(p->bFactor(), 256);

    int r, g, b, offset;
    // setFactors has changed the working factors to 77, 0 and 256, yet the originals still read
    // 77, 151 and 28.
    p->originalFactors(r, g, b);
    p->originalOffset(offset);
    EXPECT_EQ(r, 77);
    EXPECT_EQ(g, 151);
    EXPECT_EQ(b, 28);
    EXPECT_EQ(offset, 0);
    float fr, fg, fb;
    p->originalFactors(fr, fg, fb);
    EXPECT_FLOAT_EQ(fr, 77 / 256.0f);
    EXPECT_FLOAT_EQ(fb, 28 / 256.0f);

    p->setOffset(51);
    // Green and blue show that the clone restarts from the original factors; red is 77 in both
    // sets.
    const Ref<PixelConverter> copy = p->clone();
    EXPECT_EQ(copy->useCount(), 1u);
    EXPECT_EQ(copy->rFactor(), 77);
    EXPECT_EQ(copy->gFactor(), 151);
    EXPECT_EQ(copy->bFactor(), 28);
    // The clone takes the working offset as its original one.
    EXPECT_EQ(copy->offset(), 51);
    copy->originalOffset(offset);
    EXPECT_EQ(offset, 51);
    float offsetFraction;
    copy->originalOffset(offsetFraction);
    // The offset is a fraction of 255, so 51 reads as 0.2, whereas factors are fractions of 256.
    EXPECT_FLOAT_EQ(offsetFraction, 51 * 0.003921569f);
    EXPECT_EQ(copy->hash(), 0x11C974Du ^ (51u << 20));
    EXPECT_EQ(copy->type(), mv::PCType::MultiplicativePixelConverter);
}

TEST(PixelConverterTest, LastHolderDestroys) {
    // Static because a member function of a local class cannot use the automatic variables around
    // it.
    static int destroyed = 0;
    struct Probe : mv::MultiplicativePixelConverter {
        Probe() : MultiplicativePixelConverter(1, 2, 3, 0, nullptr) {}
        ~Probe() override { ++destroyed; }
    };
    {
        Ref<PixelConverter> a(new Probe);
        {
            Ref<PixelConverter> b = a;
            EXPECT_EQ(a->useCount(), 2u);
        }
        EXPECT_EQ(a->useCount(), 1u);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(PixelConverterTest, JsonFormAndRefusedRead) {
    rapidjson::StringBuffer buffer;
    mv::JsonWriter writer(buffer);
    // Starts at -1 so that the 0 below proves toJson wrote it.
    int error = -1;
    mv::makeGrayConverter()->toJson(writer, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::string(buffer.GetString()),
              "{\"type\":\"PixelConverter\",\"originalBFactor\":28,\"originalGFactor\":151,\"originalRfactor\":77,"
              "\"originalOffset\":0,\"PCType\":1,\"useContrastStretch\":false}");

    std::vector<std::string> messages;
    qzx::setLogSink([&](int level, const std::string&, const std::string& message) {
        if (level == 4) messages.push_back(message);
    });
    rapidjson::Document document;
    document.Parse(buffer.GetString());
    Ref<PixelConverter> p = mv::makeGrayConverter();
    p->fromJson(document, error);
    // The sink refers to the local messages vector, so it is removed before an ASSERT can leave
    // the test.
    qzx::setLogSink(nullptr);
    EXPECT_EQ(error, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Class PixelConverter can not be read from json, has const elements");
}

}  // namespace
