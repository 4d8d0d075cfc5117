/*
 * Runs regular expressions over OCR text and checks the best candidate found, with its cost, score
 * and the way the search ended. A pattern is filled first, then built, then searched; the
 * confusions in it let a character be read as another at a cost. Further tests take the parts one
 * by one: the lookup of confusions at a text position, the characters and boxes an element
 * gathers, the blanking of matched text, and the vote over earlier reads. The last test covers how
 * a generic element scores itself and when it counts as empty.
 */
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parsing/extraction/CandidateCollector.h"
#include "parsing/extraction/ConfusionTable.h"
#include "parsing/extraction/ExtractCandidates.h"
#include "parsing/extraction/GenericElement.h"
#include "tests/parsing/support/LogCapture.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::regex {
namespace {

using ode::ElementState;
using ode::RegexCandidate;
using testing::ocrLine;
using testing::ocrLines;

struct Search {
    RegexCandidate best;
    bool nothingConsumed;
    uint32_t status;
    ExtractionEnd end;
};

// Presets status to 7 and nothingConsumed to false before the run. A finished run writes status 0
// and its own verdict, so presets that are still there afterwards show that the outputs were not
// written. The default empty region sets no limit on where a match may lie.
Search search(const CompiledPattern& p, const ocr::OcrResult* text, bool cancelled = false,
              const ocr::Box& region = ocr::Box::empty(), ExtractionLimits limits = {}) {
    std::atomic<bool> cancel{cancelled};
    Search s{RegexCandidate::createAtStart(ocr::OcrResultCharIterator(), p), false, 7, ExtractionEnd::Finished};
    s.end = extractCandidates(s.best, p, text, s.nothingConsumed, cancel, s.status, region, limits);
    return s;
}

TEST(ExtractionTest, ConfusionReadsLetterOAsZeroAtItsCost) {
    // Reading O as 0 costs 1.0, which fits under the limit of 3.0 but not under 0.5. The pattern
    // is built anew for each limit.
    for (float maxCost : {3.0f, 0.5f}) {
        CompiledPattern p;
        p.regex = u"\\d\\d";
        p.substitutions = {{1.0f, u"O", u"0"}};
        p.maxSubstitutionCost = maxCost;
        p.build();
        // The text layout adds a space before and a line feed after the line;
        // a read text does not apply at the last character of a block.
        const ocr::OcrResult text("1O");
        const Search s = search(p, &text);
        EXPECT_EQ(s.end, ExtractionEnd::Finished);
        EXPECT_FALSE(s.nothingConsumed);
        EXPECT_EQ(s.status, 0u);
        if (maxCost > 1.0f) {
            EXPECT_EQ(s.best.state_, ElementState::Complete);
            EXPECT_EQ(s.best.valueUtf8(), "10");
            EXPECT_FLOAT_EQ(s.best.cost_, 1.0f);
            // Complete, quality, cost, two characters, leading and trailing whitespace.
            EXPECT_EQ(s.best.score(), 500 + 60 - 100 + 20 + 20 + 20);
        } else {
            // With the reading refused there is no second digit, so the pattern cannot complete.
            EXPECT_NE(s.best.state_, ElementState::Complete);
        }
    }
}

TEST(ExtractionTest, EmptyReplacementPassesOverItsCharacters) {
    CompiledPattern p;
    p.regex = u"ab";
    p.substitutions = {{0.5f, u"x", u""}};
    p.build();
    const ocr::OcrResult text = ocrLine(u"axb");
    const Search s = search(p, &text);
    EXPECT_EQ(s.best.state_, ElementState::Complete);
    EXPECT_EQ(s.best.valueUtf8(), "ab");
    // The x is left out of the value, yet its cost of 0.5 is still charged.
    EXPECT_FLOAT_EQ(s.best.cost_, 0.5f);
}

TEST(ExtractionTest, OfEqualMatchesTheLaterWins) {
    CompiledPattern p;
    p.regex = u"\\d\\d";
    p.build();
    const ocr::OcrResult text = ocrLine(u"12x34");
    const Search s = search(p, &text);
    EXPECT_EQ(s.best.state_, ElementState::Complete);
    // 500 for a complete match, 60 for quality and 20 for two characters. Both "12" and "34" reach
    // this, so the order in the text decides.
    EXPECT_EQ(s.best.score(), 580);
    EXPECT_EQ(s.best.valueUtf8(), "34");
}

TEST(ExtractionTest, AbsentOrEmptyTextAndNoStart) {
    CompiledPattern p;
    p.regex = u"\\d";
    p.build();
    const ocr::OcrResult empty;
    // A null text and a text without characters end alike: the run finishes normally and still
    // writes its outputs.
    for (const ocr::OcrResult* text : {static_cast<const ocr::OcrResult*>(nullptr), &empty}) {
        const Search s = search(p, text);
        EXPECT_EQ(s.end, ExtractionEnd::Finished);
        EXPECT_TRUE(s.nothingConsumed);
        EXPECT_EQ(s.status, 0u);
        EXPECT_EQ(s.best.count_, 0);
        EXPECT_EQ(s.best.score(), 0);
    }
    // There is text here, but no digit at which a match could start.
    const ocr::OcrResult letters = ocrLine(u"abc def");
    EXPECT_TRUE(search(p, &letters).nothingConsumed);
}

TEST(ExtractionTest, PresetCancelStopsAtTheHundredthStep) {
    CompiledPattern p;
    p.regex = u"\\d\\d";
    p.build();
    // Each letter is one step (its seed dies at once); "12" takes three.
    const ocr::OcrResult text = ocrLine(u"12" + std::u16string(300, u'x'));
    testing::LogCapture log;
    // The flag is set from the start but takes effect only at the hundredth step: three steps for
    // "12" and 97 letters. The 302 characters are enough to get there.
    const Search s = search(p, &text, true);
    EXPECT_EQ(s.end, ExtractionEnd::Cancelled);
    EXPECT_TRUE(log.contains(kLogError, "Aborting extraction because user has cancelled!"));
    EXPECT_EQ(s.best.valueUtf8(), "12");  // the steps before the hundredth ran
    EXPECT_FALSE(s.nothingConsumed);      // not written
    EXPECT_EQ(s.status, 7u);
}

TEST(ExtractionTest, StepBudgetKeepsTheBestCandidateFound) {
    CompiledPattern p;
    p.regex = u"[0O]+";
    // Zero-cost confusions double the readings at every character.
    p.substitutions = {{0.0f, u"O", u"0"}, {0.0f, u"O", u"O"}};
    p.build();
    const ocr::OcrResult text = ocrLine(std::u16string(40, u'O'));
    testing::LogCapture log;
    // The first limit is the number of steps named in the warning. Readings that double over 40
    // characters would come to about 2^40, or 10^12, and at zero cost no cost limit would thin
    // them out.
    const Search s = search(p, &text, false, ocr::Box::empty(), ExtractionLimits{10000, 100000});
    EXPECT_EQ(s.end, ExtractionEnd::OverBudget);
    EXPECT_TRUE(log.contains(kLogWarning, "Extraction stopped after 10000 steps; keeping the best candidate found"));
    // Running over budget is not a failure for the caller: a complete match found before the stop
    // is still delivered.
    EXPECT_EQ(s.best.state_, ElementState::Complete);
    EXPECT_GT(s.best.count_, 0);
}

TEST(ExtractionTest, CandidatesOutsideTheRegionAreNotKept) {
    CompiledPattern p;
    p.regex = u"\\d+";
    p.build();
    // Digits at x 0..29 and 40..59.
    const ocr::OcrResult text = ocrLine(u"123x45");
    // The box spans x 35 to 74, so it takes in the digits from 40 on and leaves out "123", though
    // that is the longer match.
    const Search inside = search(p, &text, false, ocr::Box{35, 0, 40, 20});
    EXPECT_EQ(inside.best.valueUtf8(), "45");
    EXPECT_FALSE(inside.nothingConsumed);
    // Nothing lies at x 100 to 109. Matches outside the region count for nothing, and the run
    // reports the same as for a text without a start.
    const Search none = search(p, &text, false, ocr::Box{100, 0, 10, 20});
    EXPECT_EQ(none.best.count_, 0);
    EXPECT_TRUE(none.nothingConsumed);
}

TEST(ExtractionTest, LookupOrderWindowAndBlockEnd) {
    ode::ConfusionTable table;
    table.add(u"rn", u"m", 0.5f);
    table.add(u"r", u"t", 1.0f);
    table.add(u"r", u"f", 2.0f);
    table.add(u"n\n", u"h", 1.0f);
    table.add(u"n", u"u", 1.0f);
    // The longest source text has two characters, which sets the size of the window compared at
    // each position.
    EXPECT_EQ(table.maxFromLength_, 2);
    const ocr::OcrResult text = ocrLines({{u"arnx"}, {u"rn"}});
    ocr::OcrResultCharIterator it(&text);
    ode::stepIterator(it);  // on 'r'
    ode::AlternativeList list;
    table.lookup(it, list);
    // Shorter sources come first, and equal ones keep the order in which they were added: "r"
    // gives t and f, then "rn" gives m, although "rn" was added before them.
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[0]->to, u"t");
    EXPECT_EQ(list.items[1]->to, u"f");
    EXPECT_EQ(list.items[2]->to, u"m");
    ode::stepIterator(it);  // on 'n'
    // The window is now "nx", so only the single "n" matches.
    table.lookup(it, list);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.items[0]->to, u"u");
    // The three steps go over x and r to n. The border between the blocks takes no step of its
    // own; its line feed only shows up in the window.
    for (int i = 0; i < 3; ++i) ode::stepIterator(it);  // on the last 'n' of its block: the window is "n\n"
    table.lookup(it, list);
    // The plain "n" to u is not offered here, because a single character's confusion does not
    // apply at the end of a block. Only the source that includes the line feed does.
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.items[0]->to, u"h");
    // More than 16 alternatives: the surplus is dropped.
    for (int i = 0; i < 20; ++i) table.add(u"r", u"x", 1.0f);
    // No source begins with a, and the list still holds one item from the last call. The count of
    // 0 shows that lookup clears the list first.
    table.lookup(ocr::OcrResultCharIterator(&text), list);  // from 'a'
    EXPECT_EQ(list.count, 0u);
    it = ocr::OcrResultCharIterator(&text);
    ode::stepIterator(it);
    table.lookup(it, list);
    // At r there are now 22 readings for "r" and one for "rn", 23 in all, so the list fills up to
    // its limit.
    EXPECT_EQ(list.count, ode::AlternativeList::kMaxAlternatives);
}

// Takes in every character it is given, without matching anything, and returns a score that the
// test sets. This leaves the operations of the base class to be checked on their own.
class TestElement : public ode::Element {
public:
    using Element::Element;
    void step(const ocr::OcrChar* c) override {
        if (c) addChar(*c);
    }
    int32_t score() const override { return fixedScore; }
    int32_t fixedScore = 0;
};

TEST(ExtractionTest, ElementOperations) {
    const ocr::OcrResult text = ocrLine(u"abcabd");
    TestElement e(ocr::OcrResultCharIterator(&text), nullptr);
    // Adds three characters that were not read from the text. Each counts with quality 100, hence
    // the sum of 300, and the last argument moves the position on by two, from a to c.
    e.addSyntheticRun(u"xyz", 3, ocr::Box{10, 5, 31, 20}, 2);
    EXPECT_EQ(e.valueUtf8(), "xyz");
    EXPECT_EQ(e.box_, (ocr::Box{10, 5, 30, 20}));  // width 31 / 3 = 10 per character
    EXPECT_EQ(e.qualitySum_, 300u);
    EXPECT_EQ(e.position_.current().value, u'c');
    // skipTo finds the next occurrence after the current position.
    e.skipTo(u"ab", 2);
    EXPECT_EQ(e.position_.current().value, u'a');
    e.advance();
    e.advance();
    // Skipping adds nothing to the value; a and b come from the two advances after it.
    EXPECT_EQ(e.valueUtf8(), "xyzab");
    // "zz" does not occur, so the position runs to the end of the text.
    e.skipTo(u"zz", 2);
    EXPECT_TRUE(e.position_.atEnd());
    EXPECT_EQ(e.value_.back(), u'\0');  // the end steps a character 0
    e.advance();
    EXPECT_EQ(e.state_, ElementState::Dead);

    TestElement v(ocr::OcrResultCharIterator(&text), nullptr);
    v.value_ = u"a\U0001F600b";
    v.count_ = 3;
    // count_ counts UTF-16 units, not whole characters. The value has four units, a, two
    // surrogates and b, so a count of 3 cuts off the b.
    EXPECT_EQ(v.valueUtf16(), u"a\xD83D\xDE00");
    EXPECT_EQ(v.valueUtf8(), "a\xED\xA0\xBD\xED\xB8\x80");  // each surrogate on its own

    TestElement a(ocr::OcrResultCharIterator(&text), nullptr);
    TestElement b(ocr::OcrResultCharIterator(&text), nullptr);
    a.fixedScore = b.fixedScore = 600;
    // On equal scores each side answers -1, so compare never reports a tie and cannot serve as the
    // ordering of a sort.
    EXPECT_EQ(a.compare(b), -1);
    EXPECT_EQ(b.compare(a), -1);
    b.state_ = ElementState::Dead;
    // A dead element loses whatever its score; both still score 600.
    EXPECT_EQ(a.compare(b), 1);
    EXPECT_EQ(b.compare(a), -1);

    // Without characters an element is empty. With some, it is empty only if a region is given and
    // its box lies outside it, as the single a at the left edge does for x 50.
    EXPECT_TRUE(a.isEmpty(ocr::Box::empty()));
    a.advance();
    EXPECT_FALSE(a.isEmpty(ocr::Box::empty()));
    EXPECT_FALSE(a.isEmpty(ocr::Box{0, 0, 100, 20}));
    EXPECT_TRUE(a.isEmpty(ocr::Box{50, 0, 10, 20}));
}

TEST(ExtractionTest, BlankOutClearsACompleteMatch) {
    ocr::OcrResult text = ocrLine(u"ab\tcd");
    TestElement e(ocr::OcrResultCharIterator(&text), nullptr);
    // Four advances take a, b, the tab and c, but not d.
    for (int i = 0; i < 4; ++i) e.advance();
    e.blankOut();  // Running: nothing changes
    EXPECT_EQ(text.text(), "ab\tcd\n");
    e.state_ = ElementState::Complete;
    e.blankOut();
    // The matched letters become spaces in the text itself, which is why it is not const here. The
    // tab stays, and so does the d after the match.
    EXPECT_EQ(text.text(), "  \t d\n");
}

ode::ElementValue record(const std::string& value, int32_t confidence, const std::string& name = "field") {
    ode::ElementValue r;
    r.value_ = value;
    r.confidence_ = confidence;
    r.name_ = name;
    return r;
}

TEST(ExtractionTest, CollectorVote) {
    struct Case {
        std::vector<ode::ElementValue> history;
        std::string value;
        int32_t confidence;
    };
    // Reads of the same value strengthen each other: two at 500 give 550, and 900 with 800 gives
    // 990, a tenth above the better one. More repeats add less, and the result stops at 1000. A
    // single read can still win, as 1000 beats 990, and on a tie the later value wins. Reads below
    // 500 do not take part: two at 499 lose to B at 700. If no read qualifies, the last value is
    // returned with confidence 0.
    const Case cases[] = {
        {{}, "", 0},
        {{record("A", 600), record("B", 600)}, "B", 600},
        {{record("A", 900), record("A", 800), record("B", 950)}, "A", 990},
        {{record("A", 900), record("A", 800), record("B", 1000)}, "B", 1000},
        {{record("A", 500), record("A", 500)}, "A", 550},
        {{record("A", 500), record("A", 500), record("A", 500)}, "A", 576},
        {{record("A", 500), record("A", 500), record("A", 500), record("A", 500)}, "A", 604},
        {{record("A", 900), record("A", 900), record("A", 900)}, "A", 1000},
        {{record("A", 499), record("A", 499), record("B", 100)}, "B", 0},
        {{record("B", 700), record("A", 499), record("A", 499)}, "B", 700},
    };
    const ode::CandidateCollector collector;
    for (const Case& k : cases) {
        const ode::ElementValue out = collector.selectResult(k.history, false);
        EXPECT_EQ(out.value_, k.value) << k.history.size();
        EXPECT_EQ(out.confidence_, k.confidence) << k.value;
        EXPECT_FALSE(out.empty_);
        EXPECT_EQ(out.name_, k.history.empty() ? "" : "field");
        EXPECT_TRUE(out.position_.isEmpty());
    }
}

TEST(ExtractionTest, CollectorEmptyField) {
    auto validator = std::make_shared<ode::ElementEmptyValidator>();
    validator->emptyIsValid = true;
    const ode::CandidateCollector collector(validator);
    const std::vector<ode::ElementValue> history = {record("", 0), record("", 0)};
    // Three things are needed for an empty field: a validator that accepts it, true as the second
    // argument, and a history with entries. Each line below takes one of them away.
    EXPECT_TRUE(collector.selectResult(history, true).empty_);
    EXPECT_FALSE(collector.selectResult(history, false).empty_);
    EXPECT_FALSE(collector.selectResult({}, true).empty_);
    EXPECT_FALSE(ode::CandidateCollector().selectResult(history, true).empty_);
}

}  // namespace
}  // namespace qzx::regex

namespace ode {
namespace {

// Adds characters like TestElement but leaves score, value and emptiness to GenericElement, which
// are tested here.
class ReadingElement : public GenericElement {
public:
    using GenericElement::GenericElement;
    void step(const ocr::OcrChar* c) override {
        if (c) addChar(*c);
    }
};

TEST(GenericElementTest, ScoreValueAndEmptiness) {
    struct Case {
        const char* name;
        uint8_t quality;
        bool uncertain;
        float cost;
        bool startedAtSpace;
        bool spaceAfter;
        ElementState state;
        int32_t score;
    };
    // A complete element gets 500, plus 300 and its statistics: 80 makes 880. One whitespace flag
    // adds 80, as the running row shows with 160, so two would make 240, cut to 200. The uncertain
    // row is 800 - 80 - 87 = 633. At -480 the part beside the 500 would be negative and stops at
    // 0.
    const Case cases[] = {
        // q = 100: 100 x 8 - 720 = 80.
        {"certain, complete", 100, false, 0.0f, false, false, ElementState::Complete, 880},
        {"both whitespace flags clamp at 200", 100, false, 0.0f, true, true, ElementState::Complete, 1000},
        {"running", 100, false, 0.0f, true, false, ElementState::Running, 160},
        // 90 x 8 - 720 = 0; -80 for all uncertain; 2.5 x -35 = -87.5 -> -87.
        {"uncertain with cost", 90, true, 2.5f, false, false, ElementState::Complete, 633},
        // 40 x 8 - 720 = -400, -80: -480; complete keeps 500, running 0.
        {"bad statistics, complete", 40, true, 0.0f, false, false, ElementState::Complete, 500},
        {"bad statistics, running", 40, true, 0.0f, false, false, ElementState::Running, 0},
    };
    GenericExtractor extractor;
    for (const Case& k : cases) {
        const ocr::OcrResult text = qzx::testing::ocrLines({{u"DE89"}}, k.quality, k.uncertain);
        ReadingElement e(ocr::OcrResultCharIterator(&text), &extractor);
        for (int i = 0; i < 4; ++i) e.advance();
        // Set after the advances, so that reading the characters cannot change the values of the
        // case.
        e.cost_ = k.cost;
        e.startedAtSpace_ = k.startedAtSpace;
        e.spaceAfterComplete_ = k.spaceAfter;
        e.state_ = k.state;
        EXPECT_EQ(e.score(), k.score) << k.name;
    }
    const ocr::OcrResult text = qzx::testing::ocrLine(u"1234");
    ReadingElement e(ocr::OcrResultCharIterator(&text), &extractor);
    e.advance();
    e.advance();
    // Two characters still count as empty and three do not, whereas TestElement needs only one.
    EXPECT_TRUE(e.isEmpty(ocr::Box::empty()));
    e.advance();
    EXPECT_FALSE(e.isEmpty(ocr::Box::empty()));
    e.prefix_ = "PL";
    EXPECT_EQ(e.valueUtf8(), "123");
    // The prefix is kept apart from the characters read. The switch is looked up when the value is
    // asked for, so it also affects an element that already exists.
    extractor.alwaysReturnPrefix = true;
    EXPECT_EQ(e.valueUtf8(), "PL123");
    EXPECT_STREQ(e.name(), "Generic element");
}

}  // namespace
}  // namespace ode
