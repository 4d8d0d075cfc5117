/*
 * Checks the public parser wrappers against the native parsers they hold, by writing on one side
 * and reading on the other. Settings go in through setters and are looked up in the native
 * settings_, while results are planted in the native result_ and read through the wrapper's result
 * object. A setter throws while its parser is in use, which lasts from initialize() to
 * terminate(). copy() takes settings but no results, and live results and engine options views
 * keep their parser alive, while copied results stand alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVAmountParser.h"
#include "CommonFramework/API/Recognizers/QZVDateParser.h"
#include "CommonFramework/API/Recognizers/QZVDeepOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVEmailParser.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Recognizers/QZVIbanParser.h"
#include "CommonFramework/API/Recognizers/QZVLicensePlatesParser.h"
#include "CommonFramework/API/Recognizers/QZVOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Recognizers/QZVRegexParser.h"
#include "CommonFramework/API/Recognizers/QZVTopUpParser.h"
#include "CommonFramework/API/Recognizers/QZVVinParser.h"

namespace {

using qzx::RecognizerResultState;

/// Puts a parser in use as a runner would.
template <class Wrapper>
void putInUse(Wrapper& parser) {
    // initialize() alone makes isInUse() true, so no runner is needed. A failed ASSERT_TRUE leaves
    // just this helper, and the calling test goes on.
    parser.parser().initialize();
    ASSERT_TRUE(parser.parser().isInUse());
}

// The cast gives null when the options belong to the deep engine. The result shares ownership with
// the pointer passed in, so a view obtained here can keep its parser alive.
std::shared_ptr<QZVOcrEngineOptions> classicView(const std::shared_ptr<QZVBaseOcrEngineOptions>& options) {
    return std::dynamic_pointer_cast<QZVOcrEngineOptions>(options);
}

TEST(ParserWrapperTest, NewParsersAreRequiredOffEmpty) {
    std::vector<std::shared_ptr<QZVParser>> parsers = {QZVAmountParser::create(), QZVDateParser::create(),
                                                       QZVEmailParser::create(),  QZVLicensePlatesParser::create(),
                                                       QZVRawParser::create(),    QZVRegexParser::create("[0-9]+"),
                                                       QZVTopUpParser::create(),  QZVIbanParser::create(),
                                                       QZVVinParser::create()};
    for (const auto& parser : parsers) {
        EXPECT_TRUE(parser->required());
        EXPECT_EQ(parser->baseResult()->resultState(), 0);
        EXPECT_EQ(parser->baseResult()->description(), "");
        EXPECT_FALSE(parser->parserImpl()->isInUse());
    }
    auto amount = QZVAmountParser::create();
    EXPECT_FALSE(amount->allowNegativeAmounts() || amount->allowSpaceSeparators() || amount->allowMissingDecimals() ||
                 amount->arabicIndicMode());
    auto iban = QZVIbanParser::create();
    EXPECT_FALSE(iban->alwaysReturnPrefix());
    EXPECT_TRUE(iban->countryCodeWhitelist().empty());
    EXPECT_TRUE(iban->parser().settings_.extractorOptions.allowIbanWithoutPrefix);
    auto topUp = QZVTopUpParser::create();
    EXPECT_FALSE(topUp->allowNoPrefix() || topUp->returnCodeWithoutPrefix());
    // Index 0 of the variant is the preset alternative, so a new parser has no prefix and length
    // stored.
    EXPECT_EQ(topUp->parser().settings_.prefixLengthPair.index(), 0u);
    auto regex = QZVRegexParser::create("[0-9]+");
    EXPECT_FALSE(regex->useSieve() || regex->startWithWhitespace() || regex->endWithWhitespace());
    EXPECT_EQ(regex->regex(), "[0-9]+");
    EXPECT_EQ(regex->parser().settings_.regex, u"[0-9]+");
    EXPECT_FALSE(QZVRawParser::create()->useSieve());
    EXPECT_EQ(QZVDateParser::create()->result()->date()->day(), 0);

    // Both parsers start on the classic engine with a limit of 3000 characters, where separately
    // created options have 600. ownsNativeOptions() is false because the object is a view on the
    // options inside the parser's settings.
    for (auto options : {QZVRawParser::create()->ocrEngineOptions(), regex->ocrEngineOptions()}) {
        auto classic = classicView(options);
        ASSERT_NE(classic, nullptr);
        EXPECT_EQ(classic->maxCharsExpected(), 3000);
        EXPECT_TRUE(classic->colorDropoutEnabled());
        EXPECT_EQ(classic->minimalLineHeight(), 15);
        EXPECT_EQ(classic->maximalLineHeight(), 200);
        EXPECT_FALSE(classic->ownsNativeOptions());
    }
}

// Checks the exception and also that the old value is still there. A setter that wrote first and
// checked afterwards would raise correctly and still change a parser in use.
TEST(ParserWrapperTest, EverySetterRefusesWhileInUse) {
    auto amount = QZVAmountParser::create();
    auto date = QZVDateParser::create();
    auto raw = QZVRawParser::create();
    auto regex = QZVRegexParser::create("[0-9]+");
    auto topUp = QZVTopUpParser::create();
    auto iban = QZVIbanParser::create();
    // The view is taken before its parser is put in use and must still refuse later, so the check
    // has to happen on writing, not when the view is handed out.
    auto rawView = classicView(raw->ocrEngineOptions());
    putInUse(*amount);
    putInUse(*date);
    putInUse(*raw);
    putInUse(*regex);
    putInUse(*topUp);
    putInUse(*iban);

    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<bool()> unchanged;
    };
    // A row proves something only if it writes a value other than the current one; otherwise
    // unchanged() would hold even after a write. The regex and whitelist rows read both the
    // wrapper and the native settings.
    const Case cases[] = {
        {"required", [&] { amount->setRequired(false); }, [&] { return amount->required(); }},
        {"allowNegativeAmounts", [&] { amount->setAllowNegativeAmounts(true); },
         [&] { return !amount->allowNegativeAmounts(); }},
        {"arabicIndicMode", [&] { amount->setArabicIndicMode(true); }, [&] { return !amount->arabicIndicMode(); }},
        {"useSieve", [&] { raw->setUseSieve(true); }, [&] { return !raw->useSieve(); }},
        {"setOcrEngineOptions", [&] { raw->setOcrEngineOptions(QZVDeepOcrEngineOptions::create()); },
         [&] { return !raw->parser().settings_.engineOptions.isDeep(); }},
        {"options view", [&] { rawView->setMaxCharsExpected(40); }, [&] { return rawView->maxCharsExpected() == 3000; }},
        {"options view whitelist",
         [&] { rawView->setCharWhitelist(QZVOcrEngineOptions::CharWhitelist{QZVOcrCharKey::keyWithCode(65, 1)}); },
         [&] { return rawView->tarvicOcrEngineOptions()->whitelist_.empty() && !rawView->charWhitelist(); }},
        {"regex", [&] { regex->setRegex("[A-Z]+"); },
         [&] { return regex->regex() == "[0-9]+" && regex->parser().settings_.regex == u"[0-9]+"; }},
        {"endWithWhitespace", [&] { regex->setEndWithWhitespace(true); }, [&] { return !regex->endWithWhitespace(); }},
        {"dateFormats", [&] { date->setDateFormats({1}); }, [&] { return date->parser().settings_.dateFormats.empty(); }},
        {"separators", [&] { date->setDateSeparatorChars({"."}); },
         [&] { return date->parser().settings_.separatorChars.empty(); }},
        {"preset", [&] { topUp->setTopUpPreset(1); },
         [&] { return std::get<qzx::TopUp::Preset>(topUp->parser().settings_.prefixLengthPair) == qzx::TopUp::Preset::Any; }},
        {"prefix", [&] { topUp->setPrefix("*100*", 10); }, [&] { return topUp->parser().settings_.prefixLengthPair.index() == 0; }},
        {"alwaysReturnPrefix", [&] { iban->setAlwaysReturnPrefix(true); }, [&] { return !iban->alwaysReturnPrefix(); }},
        {"countryCodeWhitelist", [&] { iban->setCountryCodeWhitelist({"HR"}); },
         [&] { return iban->countryCodeWhitelist().empty(); }},
        {"allowNoPrefix", [&] { topUp->setAllowNoPrefix(true); }, [&] { return !topUp->allowNoPrefix(); }},
    };
    // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would end the test.
    // unchanged() runs after the try block, so it is checked even when nothing was raised.
    for (const Case& c : cases) {
        try {
            c.set();
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const QZVException& e) {
            EXPECT_EQ(e.name(), "QZX(IllegalModificationException)") << c.name;
            EXPECT_EQ(e.reason(), kQZVEntityInUseReason) << c.name;
        }
        EXPECT_TRUE(c.unchanged()) << c.name;
    }

    raw->parser().terminate();
    rawView->setMaxCharsExpected(40);
    EXPECT_EQ(raw->parser().settings_.engineOptions.head().maxCharsExpected_, 40u);
}

TEST(ParserWrapperTest, DateFormatsAndSeparators) {
    auto date = QZVDateParser::create();
    // Values are cut to their low 8 bits: 259 is 256 + 3 and counts as 3, so the three inputs
    // collapse into one set entry.
    date->setDateFormats({3, 3, 259});
    EXPECT_EQ(date->parser().settings_.dateFormats, std::set<cdc::DateFormat>{cdc::DateFormat::MonthDayShortYear});
    date->setDateFormats({15, 0});
    EXPECT_EQ(date->parser().settings_.dateFormats,
              (std::set<cdc::DateFormat>{cdc::DateFormat::DayMonthYear, cdc::DateFormat::ShortYear}));
    try {
        // 2 alone would be accepted, but 16 lies just past the highest format, 15. The two earlier
        // formats must survive, so the list has to be checked completely before the stored set is
        // replaced.
        date->setDateFormats({2, 16});
        ADD_FAILURE() << "format 16 accepted";
    } catch (const QZVException& e) {
        EXPECT_EQ(e.name(), kQZVInvalidArgumentException);
    }
    EXPECT_EQ(date->parser().settings_.dateFormats.size(), 2u);  // unchanged
    date->setDateFormats({});
    EXPECT_TRUE(date->parser().settings_.dateFormats.empty());

    struct Case {
        std::string separator;
        char16_t stored;
    };
    // A separator is reduced to its first UTF-16 unit: "/-" gives '/', the bytes C3 A9 give E9,
    // and the four-byte character becomes a surrogate pair of which the high half D83D is kept. An
    // empty string is not skipped but stored as 0.
    const Case cases[] = {{".", u'.'}, {"", 0}, {"/-", u'/'}, {"\xC3\xA9", 0xE9}, {"\xF0\x9F\x98\x80", 0xD83D}};
    for (const Case& c : cases) {
        date->setDateSeparatorChars({c.separator});
        ASSERT_EQ(date->parser().settings_.separatorChars.size(), 1u) << c.separator;
        EXPECT_EQ(*date->parser().settings_.separatorChars.begin(), c.stored) << c.separator;
    }
    date->setDateSeparatorChars({"/", ".", "/"});
    EXPECT_EQ(date->parser().settings_.separatorChars.size(), 2u);
    EXPECT_EQ(*date->parser().settings_.separatorChars.begin(), u'.');
}

TEST(ParserWrapperTest, EngineOptionsOfRawAndRegexParsers) {
    auto raw = QZVRawParser::create();
    auto deep = QZVDeepOcrEngineOptions::create();
    deep->setDeepOcrPostprocessorScoreThreshold(0.5);
    raw->setOcrEngineOptions(deep);
    deep->setDeepOcrPostprocessorScoreThreshold(0.75);  // the parser took a copy
    auto deepView = std::dynamic_pointer_cast<QZVDeepOcrEngineOptions>(raw->ocrEngineOptions());
    ASSERT_NE(deepView, nullptr);
    EXPECT_EQ(deepView->deepOcrPostprocessorScoreThreshold(), 0.5);

    // Nothing, or options without delegate, give the parser's defaults.
    raw->setOcrEngineOptions(nullptr);
    auto classic = classicView(raw->ocrEngineOptions());
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->maxCharsExpected(), 3000);
    EXPECT_EQ(classic->documentType(), 0);
    raw->setOcrEngineOptions(QZVBaseOcrEngineOptions::create());
    EXPECT_EQ(raw->ocrEngineOptions()->maxCharsExpected(), 3000);

    // A stale view of the other engine reads and writes nothing.
    raw->setOcrEngineOptions(QZVOcrEngineOptions::create());
    // deepView is attached to the parser, not to the deep options in place when it was obtained.
    // With the classic engine set, the getter gives null and the setter below returns without
    // throwing.
    EXPECT_EQ(deepView->deepOcrEngineOptions(), nullptr);
    deepView->setDeepOcrPostprocessorNmsThreshold(0.9);
    // 600 is the default of options created on their own. Seeing it instead of 3000 shows that the
    // parser took them as given, without laying its own defaults over them.
    EXPECT_EQ(raw->ocrEngineOptions()->maxCharsExpected(), 600);

    auto regex = QZVRegexParser::create("x");
    regex->ocrEngineOptions()->setMaxCharsExpected(40);
    EXPECT_EQ(regex->ocrEngineOptions()->maxCharsExpected(), 40);
    EXPECT_EQ(regex->parser().settings_.ocrEngineOptions.head().maxCharsExpected_, 40u);
}

// A view refers to options stored inside the parser, so without owning a reference it would point
// into freed memory. After raw.reset() the view is the last owner, and releasing it destroys the
// parser.
TEST(ParserWrapperTest, OptionsViewKeepsItsParserAlive) {
    auto raw = QZVRawParser::create();
    std::weak_ptr<QZVRawParser> weak = raw;
    auto view = classicView(raw->ocrEngineOptions());
    raw.reset();
    EXPECT_FALSE(weak.expired());
    view->setMaxCharsExpected(41);
    view->setMinimalLineHeight(20);
    EXPECT_EQ(view->maxCharsExpected(), 41);
    EXPECT_EQ(weak.lock()->parser().settings_.engineOptions.tarvic()->minimalLineHeight_, 20);
    view.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(ParserWrapperTest, RegexPatternsAndCopies) {
    auto regex = QZVRegexParser::create("[0-9]+");
    regex->setRegex("[A-Z]{2}\xF0\x9F\x98\x80");
    EXPECT_EQ(regex->regex(), "[A-Z]{2}\xF0\x9F\x98\x80");
    // The last character takes four bytes in UTF-8 but two units in UTF-16, so the native pattern
    // has 8 + 2 = 10 units.
    EXPECT_EQ(regex->parser().settings_.regex, std::u16string(u"[A-Z]{2}") + char16_t(0xD83D) + char16_t(0xDE00));
    regex->setStartWithWhitespace(true);
    regex->setRequired(false);

    auto copy = std::dynamic_pointer_cast<QZVRegexParser>(regex->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->regex(), regex->regex());
    EXPECT_EQ(copy->parser().settings_.regex, regex->parser().settings_.regex);
    EXPECT_TRUE(copy->startWithWhitespace());
    EXPECT_FALSE(copy->required());

    // The explicit length 5 puts the NUL inside the string; conversion ends there and drops "cd".
    EXPECT_EQ(QZVRegexParser::wstringFromString(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(QZVRegexParser::wstringFromString("\xC4\x8C\xE2\x82\xAC"), u"\u010C\u20AC");
}

// Copying must work on a parser in use and yield one that is not, so that the copy can be changed.
// The settings are written before putInUse() because the setters would throw after it.
TEST(ParserWrapperTest, CopiesTakeSettingsNeverResults) {
    auto amount = QZVAmountParser::create();
    amount->setAllowSpaceSeparators(true);
    amount->setArabicIndicMode(true);
    amount->parser().result_.state_ = RecognizerResultState::Valid;
    amount->parser().result_.amount_ = "12,50";
    putInUse(*amount);

    auto copy = std::dynamic_pointer_cast<QZVAmountParser>(amount->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->allowSpaceSeparators());
    EXPECT_TRUE(copy->arabicIndicMode());
    EXPECT_FALSE(copy->allowNegativeAmounts());
    EXPECT_EQ(copy->result()->resultState(), 0);
    EXPECT_EQ(copy->result()->amount(), "");
    EXPECT_FALSE(copy->parser().isInUse());

    auto topUp = QZVTopUpParser::create();
    // Both arguments are cut: the five-character prefix ends at its NUL, leaving "*99", and 2^32 +
    // 12 = 4294967308 keeps its low 32 bits, which is 12.
    topUp->setPrefix(std::string("*99\0*", 5), (int64_t(1) << 32) + 12);
    auto pair = std::get<qzx::TopUp::PrefixAndLength>(topUp->parser().settings_.prefixLengthPair);
    EXPECT_EQ(pair, qzx::TopUp::PrefixAndLength("*99", 12));
    auto topUpCopy = std::dynamic_pointer_cast<QZVTopUpParser>(topUp->copy());
    EXPECT_EQ(std::get<qzx::TopUp::PrefixAndLength>(topUpCopy->parser().settings_.prefixLengthPair), pair);

    // 258 is 256 + 2, so the low 8 bits select Preset2, which replaces the prefix pair in the
    // variant. The refused 4 leaves it in place. std::get would throw if the other alternative
    // were held.
    topUp->setTopUpPreset(258);
    EXPECT_EQ(std::get<qzx::TopUp::Preset>(topUp->parser().settings_.prefixLengthPair), qzx::TopUp::Preset::Preset2);
    EXPECT_THROW(topUp->setTopUpPreset(4), QZVException);
    EXPECT_EQ(std::get<qzx::TopUp::Preset>(topUp->parser().settings_.prefixLengthPair), qzx::TopUp::Preset::Preset2);
}

// A live result shows whatever the native one holds at the time of reading, while copy() freezes
// the values: state 2 and year 2021 stay in the snapshot as the live object moves to state 1 and
// 1999.
TEST(ParserWrapperTest, LiveResultsAndSnapshots) {
    auto date = QZVDateParser::create();
    auto live = date->result();
    // This reference points into the parser and must not be used after live.reset() below, which
    // destroys the parser.
    auto& native = date->parser().result_;
    native.state_ = RecognizerResultState::Valid;
    native.date_ = {5, 3, 2021, true, "05.03.2021"};
    auto snapshot = std::dynamic_pointer_cast<QZVDateParserResult>(live->copy());
    ASSERT_NE(snapshot, nullptr);

    native.state_ = RecognizerResultState::Uncertain;
    native.date_ = {1, 2, 1999, false, "1.2.1999"};
    EXPECT_EQ(live->resultState(), 1);
    EXPECT_EQ(live->date()->year(), 1999);
    EXPECT_EQ(live->description(), "1.2.1999");
    EXPECT_EQ(snapshot->resultState(), 2);
    EXPECT_EQ(snapshot->date()->day(), 5);
    EXPECT_EQ(snapshot->date()->month(), 3);
    EXPECT_EQ(snapshot->date()->year(), 2021);
    EXPECT_EQ(snapshot->description(), "05.03.2021");
    EXPECT_EQ(snapshot->parserResult_v2(), static_cast<const qzx::EntityResult*>(snapshot->parserResult()));

    // The live result keeps its parser alive; the snapshot lives by itself.
    std::weak_ptr<QZVDateParser> weak = date;
    date.reset();
    EXPECT_FALSE(weak.expired());
    live.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(snapshot->date()->originalDateString(), "05.03.2021");

    auto email = QZVEmailParser::create();
    email->parser().result_.email_ = "ana@example.org";
    EXPECT_EQ(email->result()->email(), "ana@example.org");
    auto plate = QZVLicensePlatesParser::create();
    plate->parser().result_.licensePlateString_ = "ZG 1234 AB";
    EXPECT_EQ(plate->result()->description(), "ZG 1234 AB");
    auto raw = QZVRawParser::create();
    raw->parser().result_.rawText_ = "Cena \xC4\x8D";
    EXPECT_EQ(raw->result()->rawText(), "Cena \xC4\x8D");
}

TEST(ParserWrapperTest, IbanCountryCodesAndCopies) {
    auto iban = QZVIbanParser::create();
    // Five codes give four: the second "HR" collapses, the code with a NUL ends as "AT", and "de"
    // stays apart from "DE" because case is kept. Sorting by character value puts lower case last.
    iban->setCountryCodeWhitelist({"HR", "DE", "HR", std::string("AT\0X", 4), "de"});
    EXPECT_EQ(iban->countryCodeWhitelist(), (std::vector<std::string>{"AT", "DE", "HR", "de"}));
    iban->setAlwaysReturnPrefix(true);
    iban->parser().settings_.extractorOptions.confusions_.push_back({0.5f, u"0", u"O"});
    iban->parser().settings_.emptyValidator = std::make_shared<ode::ElementEmptyValidator>();

    auto copy = std::dynamic_pointer_cast<QZVIbanParser>(iban->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->alwaysReturnPrefix());
    EXPECT_EQ(copy->countryCodeWhitelist(), iban->countryCodeWhitelist());
    EXPECT_EQ(copy->parser().settings_.extractorOptions, iban->parser().settings_.extractorOptions);
    // Comparing shared pointers compares addresses: the copy uses the same validator object, not a
    // duplicate.
    EXPECT_EQ(copy->parser().settings_.emptyValidator, iban->parser().settings_.emptyValidator);

    iban->setCountryCodeWhitelist({});
    EXPECT_TRUE(iban->countryCodeWhitelist().empty());

    auto vin = QZVVinParser::create();
    vin->parser().result_.vin_ = "1M8GDM9AXKP042788";
    auto snapshot = vin->result()->copy();
    vin->parser().result_.vin_.clear();
    EXPECT_EQ(snapshot->description(), "1M8GDM9AXKP042788");
    EXPECT_EQ(vin->result()->vin(), "");
}

TEST(ParserWrapperTest, ResultStates) {
    // Parsers have no state of their own for 3, unlike recognizers, so it falls back to 0 just as
    // 255 does. The cast to int makes failures print a number instead of a character.
    const std::pair<uint8_t, int64_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {255, 0}};
    for (auto [native, state] : cases) EXPECT_EQ(QZVParserResult::getParserResultStateFor(native), state) << int(native);
}

}  // namespace
