/*
 * Compiles patterns to an NFA and on to a DFA, then checks what the DFA accepts, how refused
 * patterns are reported and how the automata are laid out. Many tests share one helper that runs
 * both stages and keeps the status, both machines and the cost of the conversion. Refusals are
 * checked by status and by the exact log message captured while the pattern compiles. Expected
 * results come from hand-written rows and from a table file read at run time. The layout tests
 * depend on the order in which states are created, so reordering the construction breaks them even
 * if the accepted texts stay the same.
 */
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/Unicode.h"
#include "parsing/regex/Dfa.h"
#include "parsing/regex/Nfa.h"
#include "tests/parsing/support/LogCapture.h"

namespace qzx::regex {
namespace {

// Patterns and texts are written as UTF-8 in the tests, while the compiler and accepts() work on
// UTF-16.
std::u16string u16(const std::string& s) {
    std::u16string out;
    return unicode::utf8ToUtf16(s.data(), s.data() + s.size(), out);
}

// A null dfa means that one of the two stages refused the pattern. spent keeps its defaults when
// the conversion did not run.
struct Compiled {
    uint32_t status = 0;
    std::unique_ptr<Nfa> nfa;
    std::unique_ptr<Dfa> dfa;
    DfaBuildStats spent;
};

Compiled compile(const std::string& pattern, const Alphabet& alphabet = {}) {
    Compiled c;
    c.nfa = compileNfa(u16(pattern), c.status, alphabet);
    // The conversion needs a machine and a zero status, and it writes to the same status, so
    // c.status holds the result of the last stage that ran. The cost must be filled in even on a
    // refusal, since the work bound test reads it then.
    if (c.nfa && c.status == 0) c.dfa = convertToDfa(*c.nfa, c.status, &c.spent);
    return c;
}

// Undoes the backslash escapes of one table field. A character without a special meaning stands
// for itself, so a doubled backslash gives a single one.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept, so a pattern may end in
        // one.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        // Stepping past the escaped character keeps it from being read again: two backslashes and
        // a t give a backslash and a t, not a tab.
        const char c = s[++i];
        out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'v' ? '\v' : c == 'f' ? '\f' : c);
    }
    return out;
}

// Pairs generated once with Python's re.fullmatch by make_fullmatch_table.py.
TEST(RegexCompilerTest, WholeTextAcceptanceAgreesWithPythonOverTheCommonDialect) {
    std::ifstream in(KELVATRI_SOURCE_DIR "/tests/parsing/regex/fullmatch_table.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    size_t rows = 0;
    while (std::getline(in, line)) {
        const size_t tab1 = line.find('\t');
        // Without a first tab, tab1 is npos and tab1 + 1 wraps to 0, so this search finds nothing
        // either, and the one assertion below covers both missing tabs.
        const size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        // The line is split before unescaping, so a tab inside a pattern or text has to be written
        // as an escape or it would count as a separator.
        const std::string pattern = unescape(line.substr(0, tab1));
        const std::string text = unescape(line.substr(tab1 + 1, tab2 - tab1 - 1));
        const bool expected = line.substr(tab2 + 1) == "1";
        const Compiled c = compile(pattern);
        ASSERT_EQ(c.status, 0u) << pattern;
        ASSERT_TRUE(c.dfa) << pattern;
        EXPECT_EQ(c.dfa->accepts(u16(text)), expected) << "pattern " << pattern << " text '" << text << "'";
        ++rows;
    }
    // An empty or cut-off table would pass the loop unnoticed; the row count catches that.
    EXPECT_GE(rows, 500u);
}

// Where the dialect means something else than Python's re.
TEST(RegexCompilerTest, DialectMeaningsThatDifferFromPython) {
    // The line feed is a member, so '.' accepts it; x is not, so both '.' and [^a] refuse it.
    const Alphabet abc = {u'a', u'b', u'c', u'\n'};
    struct Case {
        const char* pattern;
        bool withAlphabet;
        const char* text;
        bool accepts;
        const char* python;
    };
    // \w stands for a run of one or more word characters, which is why \w{2} takes "abc". Inside
    // brackets \d is just the letter d, and a hyphen between two escapes is literal: [\n-\r] holds
    // a line feed, a carriage return and '-', but not the vertical tab that lies between the two.
    const Case cases[] = {
        {"\\w", false, "ab_9", true, "one word character only"},
        {"\\w{2}", false, "abc", true, "exactly two word characters"},
        {"\\w\\w", false, "ab", true, "the first run may not swallow the second's character"},
        {"x\\w", false, "x", false, "same"},
        {"[\\d]", false, "d", true, "a digit"},
        {"[\\d]", false, "5", false, "a digit"},
        {".", true, "\n", true, "'.' refuses a line feed"},
        {".", true, "x", false, "any character but a line feed"},
        {"[^a]", true, "b", true, "same"},
        {"[^a]", true, "x", false, "anything but a, x included"},
        {"[c-a]", false, "b", true, "a reversed range is an error"},
        {"x{}", false, "", true, "the literal text x{}"},
        {"x{0}", false, "", true, "same"},
        {"[\\n-\\r]", false, "-", true, "10 to 13"},
        {"[\\n-\\r]", false, "\v", false, "10 to 13"},
        {"\\q", false, "q", true, "an error"},
        {"ab\\", false, "ab", true, "an error"},
    };
    for (const Case& k : cases) {
        const Compiled c = compile(k.pattern, k.withAlphabet ? abc : Alphabet{});
        ASSERT_TRUE(c.dfa) << k.pattern;
        EXPECT_EQ(c.dfa->accepts(u16(k.text)), k.accepts) << k.pattern << " on '" << k.text << "' (Python: " << k.python
                                                          << ")";
    }
}

TEST(RegexCompilerTest, RefusedPatternsGiveTheirStatusAndMessage) {
    struct Case {
        const char* pattern;
        bool withAlphabet;
        uint32_t status;
        // Null marks a pattern that must compile.
        const char* message;
    };
    // Positions count from 0. A missing operand is reported where it was expected: at the ')' at 3
    // in "(a|)b", and at 2, one past the end, in "a|". Interval size errors point at the '{', so
    // "(x{1000}){1000}" gives 9, its second one. Status 43 marks the two constructs that need an
    // alphabet, 42 the other refusals.
    const Case cases[] = {
        {"^a", false, 42, "'^' currently not supported."},
        {"a$", false, 42, "'$' currently not supported."},
        {"(ab", false, 42, "Unbalanced parenthesis, less ) than ( at the end of string"},
        {"ab)", false, 42, "Unbalanced parenthesis, char pos: 2"},
        {")", false, 42, "Unbalanced parenthesis, char pos: 0"},
        {"a(*b)", false, 42, "Unable to apply * operator at pos: 2"},
        {"+", false, 42, "Unable to apply + operator at pos: 0"},
        {"a|(?)", false, 42, "Unable to apply ? operator at pos: 3"},
        {"|a", false, 42, "Unable to apply | operator at pos: 0"},
        {"(|a)", false, 42, "Unable to apply | operator at pos: 1"},
        {"a||b", false, 42, "Unable to apply | operator at pos: 2"},
        {"(a|)b", false, 42, "Unable to apply | operator at pos: 3"},
        {"a|", false, 42, "Unable to apply | operator at pos: 2"},
        {"()", false, 42, "Empty group at pos: 1"},
        {"{2}", false, 42, "Invalid position for '{' at 0"},
        {"a|{2}", false, 42, "Invalid position for '{' at 2"},
        {"(x{2})", false, 0, nullptr},
        {"x{1,2,3}", false, 42, "Double ',' in interval specification!"},
        {"x{1a}", false, 42, "Invalid character in interval specification!"},
        {"x{12", false, 42, "Unterminated '{'"},
        {"x{3,2}", false, 42, "Interval maximum below its minimum at pos: 1"},
        {"ab}", false, 42, "Invalid position for '}' at 2"},
        {"ab]", false, 42, "Unbalanced brackets at pos: 2"},
        {"a[bc", false, 42, "Unterminated '[' at pos: 1"},
        {"[^a]", false, 43, "Character negation currently not supported with empty (default) alphabet."},
        {"a.", false, 43,
         "'.' currently not supported on empty (default) alphabet. Please define alphabet if you want to use '.' "
         "metacharacter."},
        {"x{1001}", false, 42, "Interval count above 1000 at pos: 1"},
        {"x{100000}", false, 42, "Interval count above 1000 at pos: 1"},
        {"x{2,1001}", false, 42, "Interval count above 1000 at pos: 1"},
        {"(x{1000}){1000}", false, 42, "Pattern too large for the automaton limits at pos: 9"},
    };
    for (const Case& k : cases) {
        // One capture per row, so a message logged for an earlier pattern cannot satisfy this one.
        testing::LogCapture log;
        uint32_t status = 0;
        const auto nfa = compileNfa(u16(k.pattern), status, k.withAlphabet ? Alphabet{u'a'} : Alphabet{});
        EXPECT_EQ(status, k.status) << k.pattern;
        if (!k.message) {
            EXPECT_TRUE(nfa) << k.pattern;
            continue;
        }
        EXPECT_FALSE(nfa) << k.pattern;
        EXPECT_TRUE(log.contains(kLogError, k.message)) << k.pattern << " logged "
                                                         << (log.lines.empty() ? "" : log.lines.front().second);
    }
}

// An empty class and a lone backslash leave no machine to return, which gives null with status 1
// instead of 42. The empty pattern is a different case: it compiles to a single accepting state.
TEST(RegexCompilerTest, NothingToCompileYieldsStatusOneAtLevelFive) {
    for (const char* pattern : {"[]", "\\"}) {
        testing::LogCapture log;
        uint32_t status = 0;
        EXPECT_FALSE(compileNfa(u16(pattern), status, {})) << pattern;
        EXPECT_EQ(status, 1u) << pattern;
        EXPECT_TRUE(log.contains(kLogWtf, "We do not have a machine on stack?!?")) << pattern;
    }
}

TEST(RegexCompilerTest, AutomatonBoundsRefuseExplodingPatterns) {
    testing::LogCapture log;
    // A text matches when its 25th character from the end is 'a', so a DFA has to remember the
    // last 25 characters. That takes 2^25 subsets, about 33 million, for a pattern of 16
    // characters.
    const Compiled c = compile("(a|b)*a(a|b){24}");
    EXPECT_EQ(c.status, 42u);
    EXPECT_FALSE(c.dfa);
    EXPECT_TRUE(log.contains(kLogError, "Pattern too large for the automaton limits (10000 states at most)"));
    // The largest interval is still accepted.
    const Compiled big = compile("x{1000}");
    ASSERT_TRUE(big.dfa);
    // One state for each number of x read so far, from 0 to 1000.
    EXPECT_EQ(big.dfa->states_.size(), 1001u);
    EXPECT_TRUE(big.dfa->accepts(std::u16string(1000, u'x')));
    EXPECT_FALSE(big.dfa->accepts(std::u16string(999, u'x')));
}

// The conversion counts its set work as it goes and stops at the bound, so a
// pattern whose subsets explode is refused before it has built them all,
// however large its interval.
TEST(RegexCompilerTest, WorkBoundRefusesWhileTheSubsetsGrow) {
    struct Case {
        const char* pattern;
        const char* why;
    };
    // Since \w is itself a run, a text of n characters may have reached any of the first n runs of
    // \w{k}, up to k. The subset therefore gains a run with each character, and the work grows
    // much faster than the number of states.
    const Case refused[] = {
        {"\\w{722}[a-z]", "word runs: every subset holds all the runs begun so far"},
        {"(\\w|\\d){300}\\s", "alternatives of runs"},
        {"\\w{64}", "the first run count past the bound"},
        {"(a?){1000}", "long chains of empty moves: the closures alone pass the bound"},
    };
    for (const Case& c : refused) {
        testing::LogCapture log;
        const Compiled compiled = compile(c.pattern);
        EXPECT_EQ(compiled.status, 42u) << c.pattern << ": " << c.why;
        EXPECT_FALSE(compiled.dfa) << c.pattern;
        EXPECT_TRUE(log.contains(kLogError, "Pattern too large for the automaton limits (10000 states at most)"))
            << c.pattern;
        // Stopped at the bound (one subset's worth past it at most), long before
        // the state bound.
        EXPECT_GT(compiled.spent.work, kMaxDfaWork) << c.pattern;
        // A subset cannot have more members than the NFA has states, so the permitted overshoot is
        // measured in kMaxNfaStates.
        EXPECT_LE(compiled.spent.work, kMaxDfaWork + 2 * kMaxNfaStates) << c.pattern;
        // The logged text names the state limit even here, so the low state count is what shows
        // that the work bound stopped the conversion.
        EXPECT_LT(compiled.spent.states, 100u) << c.pattern;
    }
    // Just inside the bound: 63 runs of word characters still compile, and the
    // work is counted exactly (closure members, copied transitions, subset
    // members kept and looked up).
    const Compiled inside = compile("\\w{63}");
    ASSERT_TRUE(inside.dfa);
    EXPECT_EQ(inside.status, 0u);
    // This figure is exact: a change in what the conversion counts, or in how the NFA is built,
    // can move it even if the resulting DFA stays the same.
    EXPECT_EQ(inside.spent.work, 397027u);
    EXPECT_EQ(inside.dfa->states_.size(), 64u);
    // There are 64 states, one for each number of runs begun from 0 to 63, and 63 word characters
    // (26 + 26 letters, 10 digits and '_'), so 64 * 63 = 4032. The last state loops to itself and
    // thus has as many transitions as the others.
    EXPECT_EQ(inside.spent.transitions, 4032u);
    EXPECT_TRUE(inside.dfa->accepts(std::u16string(63, u'a')));
    EXPECT_FALSE(inside.dfa->accepts(std::u16string(62, u'a')));
    const Compiled small = compile("ab|ac");
    EXPECT_EQ(small.spent.work, 28u);
    EXPECT_EQ(small.spent.states, 4u);
}

// Transitions of one automaton state as (code unit, target index, target accepting).
std::set<std::tuple<char16_t, uint32_t, bool>> edges(const DfaState& s) {
    // A set makes the comparison independent of the order in which the transitions are stored.
    std::set<std::tuple<char16_t, uint32_t, bool>> out;
    for (const auto& [c, t] : s.transitions_) out.insert({c, t->index_, t->accepting_});
    return out;
}

TEST(RegexCompilerTest, AutomatonShapes) {
    {
        const Compiled c = compile("");
        ASSERT_TRUE(c.dfa);
        ASSERT_EQ(c.dfa->states_.size(), 1u);
        EXPECT_TRUE(c.dfa->states_[0]->accepting_);
        EXPECT_TRUE(c.dfa->states_[0]->transitions_.empty());
        EXPECT_EQ(c.nfa->states_.size(), 1u);  // the final state was pruned
    }
    {
        const Compiled c = compile("ab|ac");
        ASSERT_TRUE(c.dfa);
        ASSERT_EQ(c.dfa->states_.size(), 4u);
        using E = std::set<std::tuple<char16_t, uint32_t, bool>>;
        EXPECT_EQ(edges(*c.dfa->states_[0]), (E{{u'a', 1, false}}));
        // States 2 and 3 both accept and lead nowhere, yet they stay separate: the conversion does
        // not merge equivalent states.
        EXPECT_EQ(edges(*c.dfa->states_[1]), (E{{u'b', 2, true}, {u'c', 3, true}}));
        EXPECT_FALSE(c.dfa->states_[0]->accepting_);
        EXPECT_TRUE(c.dfa->states_[2]->transitions_.empty());
        EXPECT_TRUE(c.dfa->states_[3]->transitions_.empty());
    }
    {
        const Compiled c = compile("a*");
        ASSERT_TRUE(c.dfa);
        // State 0 has read nothing and state 1 at least one 'a'. They behave alike but come from
        // different NFA subsets, so both remain.
        ASSERT_EQ(c.dfa->states_.size(), 2u);
        using E = std::set<std::tuple<char16_t, uint32_t, bool>>;
        EXPECT_TRUE(c.dfa->states_[0]->accepting_);
        EXPECT_EQ(edges(*c.dfa->states_[0]), (E{{u'a', 1, true}}));
        EXPECT_EQ(edges(*c.dfa->states_[1]), (E{{u'a', 1, true}}));
    }
    {
        const Compiled c = compile("a?");
        ASSERT_TRUE(c.dfa);
        ASSERT_EQ(c.dfa->states_.size(), 2u);
        using E = std::set<std::tuple<char16_t, uint32_t, bool>>;
        EXPECT_TRUE(c.dfa->states_[0]->accepting_);
        EXPECT_EQ(edges(*c.dfa->states_[0]), (E{{u'a', 1, true}}));
        // With no way on from state 1, a second 'a' is refused; this is where the shape differs
        // from that of a*.
        EXPECT_TRUE(c.dfa->states_[1]->transitions_.empty());
    }
}

// The machines keep their states in creation order: the tree of building
// blocks can be read off the start state's empty moves.
TEST(RegexCompilerTest, AlternationAndQuantifierPrecedence) {
    // Finds a state's creation number by comparing addresses; -1 means that the machine does not
    // own the state.
    auto index = [](const Nfa& nfa, const NfaState* s) {
        for (size_t i = 0; i < nfa.states_.size(); ++i) {
            if (nfa.states_[i].get() == s) return static_cast<int>(i);
        }
        return -1;
    };
    uint32_t status = 0;
    // alternate(alternate(a, b), c): a 0-1, b 2-3, inner 4-5, c 6-7, outer 8-9.
    auto abc = compileNfa(u"a|b|c", status, {});
    ASSERT_TRUE(abc);
    // Each letter and each alternation adds two states: 3 * 2 + 2 * 2 = 10. The first branch of
    // the outer alternation is the inner one, so '|' groups from the left.
    ASSERT_EQ(abc->states_.size(), 10u);
    EXPECT_EQ(index(*abc, abc->start_), 8);
    ASSERT_EQ(abc->start_->epsilon_.size(), 2u);
    EXPECT_EQ(index(*abc, abc->start_->epsilon_[0]), 4);
    EXPECT_EQ(index(*abc, abc->start_->epsilon_[1]), 6);
    EXPECT_EQ(index(*abc, abc->states_[4]->epsilon_[0]), 0);
    EXPECT_EQ(index(*abc, abc->states_[4]->epsilon_[1]), 2);
    // alternate(star(a), b): a 0-1, star 2-3, b 4-5, alternation 6-7.
    auto starA = compileNfa(u"a|*b", status, {});
    ASSERT_TRUE(starA);
    // The '*' after '|' applies to the piece already finished, a, and b then becomes the second
    // branch. Two letters, a star and an alternation give 4 * 2 = 8 states.
    ASSERT_EQ(starA->states_.size(), 8u);
    EXPECT_EQ(index(*starA, starA->start_->epsilon_[0]), 2);
    EXPECT_EQ(index(*starA, starA->start_->epsilon_[1]), 4);
    // alternate(ab, star(c)).
    auto worked = compileNfa(u"ab|c*", status, {});
    ASSERT_TRUE(worked);
    auto dfa = convertToDfa(*worked, status);
    ASSERT_TRUE(dfa);
    for (const char16_t* text : {u"ab", u"", u"ccc"}) EXPECT_TRUE(dfa->accepts(text));
    // Refusing "abc" and "abab" rules out the reading (ab|c)*, and refusing "a" rules out a(b|c*).
    for (const char16_t* text : {u"abc", u"a", u"abab"}) EXPECT_FALSE(dfa->accepts(text));
}

TEST(RegexCompilerTest, ClassMembers) {
    struct Case {
        const char* pattern;
        std::u16string members;
    };
    // After a finished range a hyphen is literal: [a-c-e] holds a to c, '-' and e, but not d. The
    // same goes for a hyphen that comes first, last or after a backslash. [\] compiles to a class
    // without members, unlike [], which is refused.
    const Case cases[] = {
        {"[0-9-.]", u"-.0123456789"},
        {"[-a]", u"-a"},
        {"[a-]", u"-a"},
        {"[\\n-\\r]", u"\n\r-"},
        {"[\\]", u""},
        {"[a\\-c]", u"-ac"},
        {"[a-c-e]", u"-abce"},
        {"\\d", u"0123456789"},
        {"\\s", u" \t\n\r\v\f\u2028\u2029"},
    };
    for (const Case& k : cases) {
        const Compiled c = compile(k.pattern);
        ASSERT_TRUE(c.dfa) << k.pattern;
        std::set<char16_t> got;
        // Each pattern is a single class or escape, so the characters leading out of the start
        // state are exactly its members.
        for (const auto& [unit, target] : c.dfa->states_[0]->transitions_) got.insert(unit);
        EXPECT_EQ(got, std::set<char16_t>(k.members.begin(), k.members.end())) << k.pattern;
    }
}

TEST(RegexCompilerTest, IntervalsAndWordRuns) {
    struct Case {
        const char* pattern;
        const char16_t* text;
        bool accepts;
    };
    // Each \w needs at least one character, so \w{2} refuses "a" but can split "a_9Z" into two
    // runs. An interval may leave out its limits, as in x{,}, which takes four x.
    const Case cases[] = {
        {"x{0}", u"", true},       {"x{0}", u"x", false},      {"x{1}", u"x", true},     {"x{1}", u"xx", false},
        {"x{3}", u"xxx", true},    {"x{3}", u"xx", false},     {"x{2,}", u"xx", true},   {"x{2,}", u"xxxxx", true},
        {"x{2,}", u"x", false},    {"x{0,2}", u"", true},      {"x{0,2}", u"xx", true},  {"x{0,2}", u"xxx", false},
        {"x{2,2}", u"xx", true},   {"x{2,2}", u"xxx", false},  {"x{,}", u"xxxx", true},  {"(ab){2}", u"abab", true},
        {"\\w", u"abc", true},     {"\\w", u"", false},        {"\\w{2}", u"ab", true},  {"\\w{2}", u"a", false},
        {"\\w{2}", u"a_9Z", true}, {"\\w", u"a-b", false},
    };
    for (const Case& k : cases) {
        const Compiled c = compile(k.pattern);
        ASSERT_TRUE(c.dfa) << k.pattern;
        EXPECT_EQ(c.dfa->accepts(k.text), k.accepts) << k.pattern;
    }
    // Negated classes and '.' take their members from the alphabet.
    const Compiled negated = compile("[^a]", {u'a', u'b', u'c'});
    ASSERT_TRUE(negated.dfa);
    EXPECT_TRUE(negated.dfa->accepts(u"b"));
    EXPECT_TRUE(negated.dfa->accepts(u"c"));
    EXPECT_FALSE(negated.dfa->accepts(u"a"));
}

}  // namespace
}  // namespace qzx::regex
