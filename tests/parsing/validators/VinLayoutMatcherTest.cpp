#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parsing/validators/VinLayoutMatcher.h"

namespace ode {
namespace {

constexpr size_t kLayouts = 5;
// Index of each layout in the list makeVinLayoutMatchers returns.
enum Slot { NaSmall, Na, EuSmall, Eu, Whole };

struct Matched {
    /// The 1-based character at which each matcher answered false; 0 when it
    /// never did.
    std::array<size_t, kLayouts> failedAt{};
    std::array<bool, kLayouts> complete{};
    std::array<bool, kLayouts> checkDigitValid{};
    std::array<VinFields, kLayouts> fields;
};

// Feeds the text one character at a time, dropping no matcher, so that
// each one's verdict shows.
Matched match(const std::u16string& text) {
    std::u16string growing;
    VinLayoutMatchers matchers = makeVinLayoutMatchers(&growing);
    Matched run;
    for (size_t i = 0; i < text.size(); ++i) {
        growing.push_back(text[i]);
        for (size_t k = 0; k < kLayouts; ++k) {
            if (run.failedAt[k] == 0 && !matchers[k].advance()) run.failedAt[k] = i + 1;
        }
    }
    for (size_t k = 0; k < kLayouts; ++k) {
        run.complete[k] = run.failedAt[k] == 0 && matchers[k].complete_;
        run.checkDigitValid[k] = matchers[k].checkDigitValid_;
        run.fields[k] = matchers[k].fields_;
    }
    return run;
}

const std::string& field(const VinFields& fields, VinField f) { return fields[static_cast<size_t>(f)]; }

TEST(VinLayoutMatcherTest, CheckCharacterUsesTheTransliterationAndWeights) {
    const std::pair<const char16_t*, char> cases[] = {
        {u"1M8GDM9AXKP042788", 'X'}, {u"11111111111111111", '1'}, {u"WVWZZZ1JZXW000001", '0'},
        {u"5GZCZ43D13S812715", '1'}, {u"JHMCM56557C404453", '5'}, {u"1HGCM82633A004352", '3'},
        {u"2T1BR32E85C123456", '1'}, {u"1M9GDM9A0KP123456", '2'}, {u"1M8GDM9AXKP04278", 0},
        {u"1M8GDM9AXKP04278I", 0},   {u"1M8GDM9AXKP0427Q8", 0},
    };
    for (const auto& [text, check] : cases) EXPECT_EQ(vinCheckCharacter(text), check);
}

TEST(VinLayoutMatcherTest, WhereEachLayoutFailsOrCompletes) {
    struct Case {
        const char16_t* text;
        std::array<size_t, kLayouts> failedAt;  // NaSmall, Na, EuSmall, Eu, Whole
        std::array<bool, kLayouts> complete;
    };
    const Case cases[] = {
        // North American with a valid check digit "X".
        {u"1M8GDM9AXKP042788", {3, 0, 3, 3, 0}, {false, true, false, false, true}},
        // Another digit at the 9th position: the check fails at the 17th.
        {u"1M8GDM9A5KP042788", {3, 17, 3, 3, 0}, {false, false, false, false, true}},
        // A letter other than X there fails at the 9th.
        {u"1M8GDM9AYKP042788", {3, 9, 3, 3, 0}, {false, false, false, false, true}},
        // Model years U, Z and 0 fail both North American layouts.
        {u"1M9GDM9A9UP123456", {10, 10, 3, 3, 0}, {false, false, false, false, true}},
        {u"1M9GDM9A9ZP123456", {10, 10, 3, 3, 0}, {false, false, false, false, true}},
        {u"1M9GDM9A90P123456", {10, 10, 3, 3, 0}, {false, false, false, false, true}},
        // Small manufacturer: both North American layouts complete.
        {u"1M9GDM9A2KP123456", {0, 0, 3, 3, 0}, {true, true, false, false, true}},
        // A serial whose last five are not all digits.
        {u"1M8GDM9AXKP04278A", {3, 17, 3, 3, 0}, {false, false, false, false, true}},
        {u"1M9GDM9A2KP1234A6", {17, 17, 3, 3, 0}, {false, false, false, false, true}},
        // European, no check digit needed.
        {u"WVWZZZ1JZXW000001", {3, 3, 3, 0, 0}, {false, false, false, true, true}},
        {u"WV9ZZZ1JZXW000001", {3, 3, 0, 0, 0}, {false, false, true, true, true}},
        // Asian and South American manufacturers fit the whole layout only.
        {u"JHMCM56557C404453", {3, 3, 3, 3, 0}, {false, false, false, false, true}},
        {u"9BWZZZ377VT004251", {3, 3, 3, 3, 0}, {false, false, false, false, true}},
        // A first character that names no region ("0") is no VIN of any
        // layout: the text an e-mail address gives when every glyph is
        // read as a VIN character.
        {u"0E1C11E1X1E11T11J", {3, 3, 3, 3, 17}, {false, false, false, false, false}},
        {u"01399111111T12111", {3, 3, 3, 3, 17}, {false, false, false, false, false}},
        {u"1E1C11E1X1E11T11J", {3, 17, 3, 3, 0}, {false, false, false, false, true}},
        // An 18th character fails every layout.
        {u"1M8GDM9AXKP0427881", {3, 18, 3, 3, 18}, {false, false, false, false, false}},
        {u"WV9ZZZ1JZXW0000012", {3, 3, 18, 18, 18}, {false, false, false, false, false}},
        // Shorter texts complete nothing yet.
        {u"1M8GDM9AXKP04278", {3, 0, 3, 3, 0}, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        const Matched run = match(c.text);
        const std::u16string text = c.text;
        EXPECT_EQ(run.failedAt, c.failedAt) << std::string(text.begin(), text.end());
        EXPECT_EQ(run.complete, c.complete) << std::string(text.begin(), text.end());
    }
}

TEST(VinLayoutMatcherTest, FieldsOfEachLayout) {
    const Matched na = match(u"1M8GDM9AXKP042788");
    const VinFields& f = na.fields[Na];
    EXPECT_EQ(field(f, VinField::Wmi), "1M8");
    EXPECT_EQ(field(f, VinField::Region), "North America");
    EXPECT_EQ(field(f, VinField::VehicleAttributes), "GDM9A");
    EXPECT_EQ(field(f, VinField::CheckDigit), "X");
    EXPECT_EQ(field(f, VinField::ModelYear), "K");
    EXPECT_EQ(field(f, VinField::PlantCode), "P");
    EXPECT_EQ(field(f, VinField::SerialNumber), "042788");
    for (VinField empty : {VinField::Vin, VinField::ManufacturerId, VinField::Vds, VinField::Vis}) {
        EXPECT_EQ(field(f, empty), "");
    }
    EXPECT_TRUE(na.checkDigitValid[Na]);
    EXPECT_EQ(field(na.fields[Whole], VinField::Vin), "1M8GDM9AXKP042788");
    EXPECT_EQ(field(na.fields[Whole], VinField::CheckDigit), "X");
    EXPECT_EQ(field(na.fields[Whole], VinField::Wmi), "");
    // A failed WMI still names its region.
    EXPECT_EQ(field(na.fields[Eu], VinField::Region), "North America");
    EXPECT_EQ(field(na.fields[Eu], VinField::Wmi), "");

    const Matched small = match(u"1M9GDM9A2KP123456");
    EXPECT_EQ(field(small.fields[NaSmall], VinField::ManufacturerId), "123");
    EXPECT_EQ(field(small.fields[NaSmall], VinField::SerialNumber), "456");
    EXPECT_EQ(field(small.fields[Na], VinField::SerialNumber), "123456");

    // European: the check character is stored only when it happens to hold.
    const Matched eu = match(u"WVWZZZ1JZXW000001");
    EXPECT_EQ(field(eu.fields[Eu], VinField::Wmi), "WVW");
    EXPECT_EQ(field(eu.fields[Eu], VinField::Region), "Europe");
    EXPECT_EQ(field(eu.fields[Eu], VinField::Vds), "ZZZ1JZ");
    EXPECT_EQ(field(eu.fields[Eu], VinField::Vis), "XW000001");
    EXPECT_EQ(field(eu.fields[Eu], VinField::CheckDigit), "");
    EXPECT_FALSE(eu.checkDigitValid[Eu]);
    const Matched euCheck = match(u"WVWZZZ1J0XW000001");
    EXPECT_TRUE(euCheck.complete[Eu]);
    EXPECT_TRUE(euCheck.checkDigitValid[Eu]);
    EXPECT_EQ(field(euCheck.fields[Eu], VinField::CheckDigit), "0");

    const std::pair<const char16_t*, const char*> regions[] = {
        {u"A", "Africa"}, {u"H", "Africa"}, {u"J", "Asia"}, {u"R", "Asia"}, {u"S", "Europe"}, {u"Z", "Europe"},
        {u"1", "North America"}, {u"5", "North America"}, {u"6", "Oceania"}, {u"7", "Oceania"},
        {u"8", "South America"}, {u"9", "South America"}, {u"0", ""},
    };
    for (const auto& [first, region] : regions) {
        const Matched r = match(std::u16string(first) + u"AA");
        EXPECT_EQ(field(r.fields[Na], VinField::Region), region) << region;
    }
}

TEST(VinLayoutMatcherTest, AdvancingTheSetDropsFailedMatchersAndKeepsTheOrder) {
    std::u16string text;
    VinLayoutMatchers matchers = makeVinLayoutMatchers(&text);
    const auto layouts = [&] {
        std::vector<VinLayout> out;
        for (const VinLayoutMatcher& m : matchers) out.push_back(m.layout_);
        return out;
    };
    const std::u16string vin = u"WV9ZZZ1JZXW000001";
    const VinLayoutMatcher* complete = nullptr;
    for (size_t i = 0; i < vin.size(); ++i) {
        text.push_back(vin[i]);
        complete = advanceVinLayoutMatchers(matchers);
        // Every matcher left was advanced exactly once per character.
        for (const VinLayoutMatcher& m : matchers) EXPECT_LE(m.pieceStart_, i + 1);
        if (i == 2) {
            EXPECT_EQ(layouts(), (std::vector<VinLayout>{VinLayout::EuropeSmall, VinLayout::Europe, VinLayout::Whole}));
            EXPECT_EQ(matchers[0].pieceStart_, 3u);
            EXPECT_EQ(matchers[2].pieceStart_, 0u);
        }
    }
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->layout_, VinLayout::EuropeSmall);  // the first complete one in list order
    EXPECT_EQ(complete, &matchers[0]);
    for (const VinLayoutMatcher& m : matchers) EXPECT_EQ(m.fieldIndex_, m.layout_ == VinLayout::Whole ? 1u : 3u);
    text.push_back(u'1');
    EXPECT_EQ(advanceVinLayoutMatchers(matchers), nullptr);
    EXPECT_TRUE(matchers.empty());
}

TEST(VinLayoutMatcherTest, CopiesFollowTheirOwnText) {
    std::u16string a;
    VinLayoutMatchers matchers = makeVinLayoutMatchers(&a);
    for (char16_t c : std::u16string(u"1M8GDM9AXKP04278")) {
        a.push_back(c);
        ASSERT_TRUE(matchers[Na].advance());
    }
    std::u16string b = a + u"8";
    VinLayoutMatcher copy = matchers[Na];
    copy.bind(&b);
    EXPECT_TRUE(copy.advance());
    EXPECT_TRUE(copy.complete_);
    a.push_back(u'9');  // the original reads its own text: the check fails
    EXPECT_FALSE(matchers[Na].advance());
    EXPECT_FALSE(matchers[Na].complete_);
}

}  // namespace
}  // namespace ode
