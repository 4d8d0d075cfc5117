/*
 * Steps regex candidates over short OCR texts by hand, without a parser around them, and checks
 * their state, score and value. A pattern is filled in, built, and then handed to createAtStart
 * with a text iterator; the advance calls that follow move the candidate through the text and
 * between Pending, Complete and Dead. The iterator is given the text's address, so the texts are
 * kept in local variables for the length of the walk.
 */
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "parsing/regex/RegexCandidate.h"
#include "tests/parsing/support/OcrLines.h"

namespace ode {
namespace {

using qzx::regex::CompiledPattern;
using qzx::testing::ocrLine;

// As the score table shows, an answer of 0 kills the candidate, 1 adds 200 to its score and 2
// changes nothing. When a rejected text is given, answer_ is not used: that text gets 0 and all
// others get 2.
class FixedValidator : public ValueValidator {
public:
    explicit FixedValidator(int answer, std::string rejected = "") : answer_(answer), rejected_(std::move(rejected)) {}
    int validate(const char* text, size_t length) override {
        if (!rejected_.empty()) return std::string(text, length) == rejected_ ? 0 : 2;
        return answer_;
    }

private:
    int answer_;
    std::string rejected_;
};

// Steps a candidate from the first character over the whole text (advancing
// once more at the end when `pastEnd`), stopping when it dies.
RegexCandidate walk(const CompiledPattern& pattern, const ocr::OcrResult& text, bool pastEnd = false) {
    RegexCandidate c = RegexCandidate::createAtStart(ocr::OcrResultCharIterator(&text), pattern);
    while (c.state_ != ElementState::Dead && (!c.position_.atEnd() || pastEnd)) {
        // Checked before advance, so the step that reaches the end does not use up the extra one;
        // clearing pastEnd limits the loop to a single step beyond the end.
        if (c.position_.atEnd()) pastEnd = false;
        c.advance();
    }
    return c;
}

TEST(RegexCandidateTest, ScoreTerms) {
    struct Case {
        const char* name;
        std::u16string text;
        uint8_t quality;
        std::function<void(CompiledPattern&)> configure;
        ElementState state;
        int32_t score;
    };
    // The first row is the base: 500 for a complete match, 200 x (1.0 - 0.7) = 60 for quality and
    // 10 for each of the ten digits. A dead candidate lacks the 500, so with all digits read it
    // has 160. A refused blank after five digits costs 10, giving 60 + 50 - 10 = 100, while a
    // refused x leaves 110.
    const Case cases[] = {
        {"ten certain characters", u"0123456789", 100, [](CompiledPattern&) {}, ElementState::Complete, 660},
        // (9.0 / 10 - 0.7) * 200 in single precision is 39.99..., truncated.
        {"quality 90", u"0123456789", 90, [](CompiledPattern&) {}, ElementState::Complete, 639},
        // -39.99... truncates toward zero.
        {"quality 50 below the reference", u"0123456789", 50, [](CompiledPattern&) {}, ElementState::Complete, 561},
        {"character bonus", u"0123456789", 100, [](CompiledPattern& p) { p.charBonuses[u'5'] = 7; },
         ElementState::Complete, 667},
        {"validator answers 1", u"0123456789", 100,
         [](CompiledPattern& p) { p.validator = std::make_shared<FixedValidator>(1); }, ElementState::Complete, 860},
        {"validator answers 2", u"0123456789", 100,
         [](CompiledPattern& p) { p.validator = std::make_shared<FixedValidator>(2); }, ElementState::Complete, 660},
        {"validator answers 0", u"0123456789", 100,
         [](CompiledPattern& p) { p.validator = std::make_shared<FixedValidator>(0); }, ElementState::Dead, 160},
        {"too few matched characters", u"0123456789", 100, [](CompiledPattern& p) { p.minMatchedChars = 11; },
         ElementState::Dead, 160},
        {"inner space allowed", u"01234 56789", 100, [](CompiledPattern& p) { p.maxInnerWhitespace = 1; },
         ElementState::Complete, 650},
        {"inner space refused", u"01234 56789", 100, [](CompiledPattern&) {}, ElementState::Dead, 100},
        {"skippable character", u"01234-56789", 100, [](CompiledPattern& p) { p.skippableChars[u'-'] = {1, -5}; },
         ElementState::Complete, 655},
        {"unlisted character", u"01234x56789", 100,
         [](CompiledPattern& p) {
             // One x is let through and its weight added: 660 - 30 = 630.
             p.maxUnlistedChars = 1;
             p.unlistedCharWeight = -30;
         },
         ElementState::Complete, 630},
        {"unlisted character refused", u"01234x56789", 100, [](CompiledPattern&) {}, ElementState::Dead, 110},
        {"leading and trailing whitespace", u" 0123456789 ", 100, [](CompiledPattern&) {}, ElementState::Complete,
         700},
        {"weights changed", u"0123456789", 100,
         [](CompiledPattern& p) {
             // 500 for the match, 3 x 10 for the digits and 100 x (1.0 - 0.5) for quality make
             // 580.
             p.charWeight = 3;
             p.confidenceWeight = 100;
             p.referenceConfidence = 0.5f;
         },
         ElementState::Complete, 580},
    };
    for (const Case& k : cases) {
        CompiledPattern p;
        p.regex = u"\\d{10}";
        // Has to come before build, so that the pattern is built with the row's settings.
        k.configure(p);
        p.build();
        const ocr::OcrResult text = ocrLine(k.text, k.quality);
        const RegexCandidate c = walk(p, text);
        EXPECT_EQ(c.state_, k.state) << k.name;
        EXPECT_EQ(c.score(), k.score) << k.name;
    }
}

TEST(RegexCandidateTest, UncertainCharactersAndClamp) {
    CompiledPattern p;
    p.regex = u"\\d{10}";
    p.build();
    const ocr::OcrResult uncertain = qzx::testing::ocrLines({{u"0123456789"}}, 100, true);
    // Certain digits give 660; being uncertain costs 10 for each of the ten.
    EXPECT_EQ(walk(p, uncertain).score(), 560);

    // 60 characters: the score clamps at 1000, the length-independent part
    // keeps 500 + 60.
    CompiledPattern long60;
    long60.regex = u"\\d{60}";
    long60.build();
    const ocr::OcrResult text = ocrLine(std::u16string(60, u'7'));
    const RegexCandidate c = walk(long60, text);
    EXPECT_EQ(c.state_, ElementState::Complete);
    // Without the clamp it would be 500 + 60 + 60 x 10 = 1160.
    EXPECT_EQ(c.score(), 1000);
    EXPECT_EQ(c.lengthIndependentScore(), 560);
}

TEST(RegexCandidateTest, WhitespaceBoundaries) {
    struct Case {
        const char* name;
        const char* text;  // laid out by the OCR result's own text layout
        std::function<void(CompiledPattern&)> configure;
        bool pastEnd;
        ElementState state;
    };
    // The text layout puts a space before the first line and a line feed at
    // the end of every line.
    const Case cases[] = {
        {"pending until a space", "abx d", [](CompiledPattern& p) {
             // The match "ab" stays Pending until whitespace follows. The limit of 1 lets the x be
             // passed over and the blank after it completes the match; the next row has no such
             // allowance, so the x kills the candidate.
             p.endWithWhitespace = true;
             p.maxUnlistedChars = 1;
         }, false, ElementState::Complete},
        {"skip limit kills the pending match", "abx d", [](CompiledPattern& p) { p.endWithWhitespace = true; },
         false, ElementState::Dead},
        {"line end completes", "ab", [](CompiledPattern& p) { p.endWithWhitespace = true; }, false,
         ElementState::Complete},
        {"start needs whitespace", "ab", [](CompiledPattern& p) { p.startWithWhitespace = true; }, false,
         ElementState::Complete},
        {"line break inside refused", "a\nb", [](CompiledPattern&) {}, false, ElementState::Dead},
        {"line break inside allowed", "a\nb", [](CompiledPattern& p) {
             // Inner whitespace is refused by default, as the score table shows, so its limit is
             // raised together with allowing the line break.
             p.allowLineBreaks = true;
             p.maxInnerWhitespace = 1;
         }, false, ElementState::Complete},
    };
    for (const Case& k : cases) {
        CompiledPattern p;
        p.regex = u"ab";
        k.configure(p);
        p.build();
        const ocr::OcrResult text(k.text);
        RegexCandidate c = RegexCandidate::createAtStart(ocr::OcrResultCharIterator(&text), p);
        ElementState last = c.state_;
        while (c.state_ != ElementState::Dead && !c.position_.atEnd()) {
            c.advance();
            last = c.state_;
            // Characters left in the text could still change the state, such as the d after the
            // blank in "abx d", so the walk ends at the first Complete.
            if (last == ElementState::Complete) break;
        }
        EXPECT_EQ(last, k.state) << k.name;
        if (k.state == ElementState::Complete) {
            // The value holds just the matched characters, without outer blanks or the x passed
            // over.
            EXPECT_EQ(c.valueUtf8(), "ab") << k.name;
        }
    }
    // Without whitespace before it, a candidate at the first character dies.
    CompiledPattern p;
    p.regex = u"ab";
    p.startWithWhitespace = true;
    p.build();
    // ocrLine gives the text without the space and line feed that the string constructor lays
    // around it.
    const ocr::OcrResult bare = ocrLine(u"ab");
    EXPECT_EQ(walk(p, bare).state_, ElementState::Dead);
    // A match at the very end of the text never completes with endWithWhitespace.
    CompiledPattern q;
    q.regex = u"ab";
    q.endWithWhitespace = true;
    q.build();
    RegexCandidate atEnd = walk(q, bare);
    // The text has run out with the match still waiting for whitespace; the end of the text does
    // not count as such, so one more step kills it.
    EXPECT_EQ(atEnd.state_, ElementState::Pending);
    atEnd.advance();
    EXPECT_EQ(atEnd.state_, ElementState::Dead);
}

TEST(RegexCandidateTest, PrefixValidatorRejectsAtItsLength) {
    CompiledPattern p;
    p.regex = u"[a-z]+";
    // The key is the match length at which the validator is asked. "abcd" is refused there, so the
    // walk ends with count_ at 4 and the e is not taken in; "abce" gets 2 and goes on to the end.
    p.prefixValidators[4] = std::make_shared<FixedValidator>(2, "abcd");
    p.build();
    const ocr::OcrResult rejected = ocrLine(u"abcdef");
    EXPECT_EQ(walk(p, rejected).state_, ElementState::Dead);
    EXPECT_EQ(walk(p, rejected).count_, 4);
    const ocr::OcrResult accepted = ocrLine(u"abceef");
    EXPECT_EQ(walk(p, accepted).state_, ElementState::Complete);
    EXPECT_EQ(walk(p, accepted).valueUtf8(), "abceef");
}

TEST(RegexCandidateTest, MissingAutomatonIsLoggedAndKillsTheCandidate) {
    CompiledPattern p;
    p.regex = u"(ab";
    p.build();
    // A pattern that cannot be compiled is reported through status_ and leaves dfa_ empty. A
    // candidate can still be created from it, with a null dfaState_, and dies on its first
    // advance.
    EXPECT_EQ(p.status_, 42u);
    EXPECT_FALSE(p.dfa_);
    const ocr::OcrResult text = ocrLine(u"ab");
    RegexCandidate c = RegexCandidate::createAtStart(ocr::OcrResultCharIterator(&text), p);
    EXPECT_EQ(c.dfaState_, nullptr);
    c.advance();
    EXPECT_EQ(c.state_, ElementState::Dead);
}

}  // namespace
}  // namespace ode
