/*
 * Exercises Reed-Solomon correction over the integers modulo 929, from field arithmetic and
 * polynomials up to whole words. Most decoding tests build a valid word with an encoder that uses
 * none of the tested classes, damage it at chosen positions, and compare what decode leaves behind
 * with the original. Decoding works in place, so the tests keep a copy of the word before they
 * call it. Random choices come from fixed seeds, so a failure can be repeated. The last test
 * starts from libzint's words, which would expose an error shared by the local encoder and the
 * corrector.
 */
#include "barcode/pdf417/Pdf417ErrorCorrector.h"
#include "barcode/pdf417/Pdf417Field.h"
#include "tests/barcode/pdf417/Pdf417EncodedSymbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace qzx::barcode;

namespace {

// Systematic encoder written on plain integers: the check codewords are the
// negated remainder of data * x^nEC modulo prod (x - 3^j), j = 1 .. nEC.
std::vector<int32_t> encode(std::vector<int32_t> data, int nEC) {
    // Generator coefficients, highest power first, grown by one factor per pass. For nEC = 2 the
    // roots are 3 and 9, so g goes from {1} to {1, 926} to {1, 917, 27}, which is x^2 - 12x + 27.
    std::vector<int64_t> g = {1};
    int64_t root = 1;
    for (int j = 1; j <= nEC; ++j) {
        root = root * 3 % 929;
        std::vector<int64_t> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] = (next[k] + g[k]) % 929;
            // The constant term of the factor moves each product one place down. Adding 929 before
            // the final remainder keeps the value non-negative, since % in C++ keeps the sign of
            // its left operand.
            next[k + 1] = (next[k + 1] + 929 - g[k] * root % 929) % 929;
        }
        g = next;
    }
    std::vector<int64_t> rem(data.begin(), data.end());
    // The appended zeros multiply the data by x^nEC and leave room for the remainder.
    rem.resize(data.size() + static_cast<size_t>(nEC), 0);
    for (size_t i = 0; i < data.size(); ++i) {
        const int64_t c = rem[i];
        // One step of long division. g[0] is 1, so k = 0 clears rem[i], which is why its value was
        // saved in c first. 929 * 929 is a multiple of the modulus and larger than the greatest
        // product, 928 * 928, so no term goes negative.
        for (size_t k = 0; k < g.size(); ++k) rem[i + k] = (rem[i + k] + 929 * 929 - c * g[k]) % 929;
    }
    // Negating the remainder makes the whole word divisible by g, hence zero syndromes. The outer
    // % turns 929 back into 0 when a remainder digit is 0.
    for (size_t k = data.size(); k < rem.size(); ++k) data.push_back(static_cast<int32_t>((929 - rem[k]) % 929));
    return data;
}

// n counts the whole word including its nEC check codewords, so it must not be less than nEC.
std::vector<int32_t> randomWord(std::mt19937& rng, int n, int nEC) {
    std::uniform_int_distribution<int32_t> value(0, 928);
    std::vector<int32_t> data(static_cast<size_t>(n - nEC));
    for (auto& d : data) d = value(rng);
    return encode(data, nEC);
}

// Taking the front of a shuffled list gives distinct positions. A repeated one could be changed
// twice and leave fewer errors than the test counts on. count must not exceed n.
std::vector<int32_t> pickPositions(std::mt19937& rng, int n, int count) {
    std::vector<int32_t> p(static_cast<size_t>(n));
    std::iota(p.begin(), p.end(), 0);
    std::shuffle(p.begin(), p.end(), rng);
    p.resize(static_cast<size_t>(count));
    return p;
}

void corrupt(std::vector<int32_t>& word, const std::vector<int32_t>& positions, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> delta(1, 928);
    // A delta of 1 to 928 is never 0 modulo 929, so each position really ends up with a different
    // value.
    for (const int32_t p : positions) word[static_cast<size_t>(p)] = (word[static_cast<size_t>(p)] + delta(rng)) % 929;
}

}  // namespace

TEST(Pdf417Field, TablesAndArithmetic) {
    const int32_t first[] = {1, 3, 9, 27, 81, 243, 729, 329, 58, 174};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Pdf417Field::exp(i), first[i]) << i;
    // 3 has order 928, so half way round, at 464, its power is -1, which is 928.
    EXPECT_EQ(Pdf417Field::exp(464), 928);
    EXPECT_EQ(Pdf417Field::exp(928), 1);
    EXPECT_EQ(Pdf417Field::log(928), 464);
    EXPECT_EQ(Pdf417Field::log(3), 1);
    // 3 * 310 = 930, which is 1 modulo 929; likewise 2 * 465 below.
    EXPECT_EQ(Pdf417Field::inverse(3), 310);
    EXPECT_EQ(Pdf417Field::multiply(2, 465), 1);
    EXPECT_EQ(Pdf417Field::multiply(0, 465), 0);
    EXPECT_EQ(Pdf417Field::add(900, 100), 71);
    EXPECT_EQ(Pdf417Field::subtract(5, 7), 927);
    // Zero must stay 0: a plain 929 - 0 would give 929, which is outside the field.
    EXPECT_EQ(Pdf417Field::negate(0), 0);
    EXPECT_EQ(Pdf417Field::negate(1), 928);
}

TEST(Pdf417Polynomial, Operations) {
    // Coefficients run from the highest power down, and leading zeros are dropped, so degree and
    // equality do not depend on padding.
    const auto p = Pdf417Polynomial::create({0, 0, 2, 0, 5}).value();  // 2x^2 + 5
    EXPECT_EQ(p.coefficients(), (std::vector<int32_t>{2, 0, 5}));
    EXPECT_EQ(p.valueAt(0), 5);
    EXPECT_EQ(p.valueAt(1), 7);
    EXPECT_EQ(p.valueAt(30), (2 * 900 + 5) % 929);
    EXPECT_TRUE(Pdf417Polynomial::create({0, 0}).value().isZero());
    // No coefficients at all is an error, whereas a list of zeros is the valid zero polynomial.
    EXPECT_FALSE(Pdf417Polynomial::create({}).ok());
    EXPECT_FALSE(Pdf417Polynomial::monomial(-1, 3).ok());
    EXPECT_EQ(Pdf417Polynomial::monomial(2, 7).value().coefficients(), (std::vector<int32_t>{7, 0, 0}));

    const auto q = Pdf417Polynomial::create({928, 3}).value();  // -x + 3
    EXPECT_EQ(p.add(q).coefficients(), (std::vector<int32_t>{2, 928, 8}));
    EXPECT_EQ(p.subtract(q).coefficients(), (std::vector<int32_t>{2, 1, 2}));
    EXPECT_EQ(q.negative().coefficients(), (std::vector<int32_t>{1, 926}));
    // (2x^2 + 5)(-x + 3) = -2x^3 + 6x^2 - 5x + 15
    EXPECT_EQ(p.multiply(q).coefficients(), (std::vector<int32_t>{927, 6, 924, 15}));
    // 465 is the inverse of 2, so this scaling makes the leading coefficient 1.
    EXPECT_EQ(p.multiplyByScalar(465).coefficients(), (std::vector<int32_t>{1, 0, Pdf417Field::multiply(5, 465)}));
    EXPECT_EQ(p.multiplyByMonomial(1, 2).value().coefficients(), (std::vector<int32_t>{4, 0, 10, 0}));
    EXPECT_EQ(p.derivative().coefficients(), (std::vector<int32_t>{4, 0}));
    EXPECT_TRUE(p.add(p.negative()).isZero());
}

TEST(Pdf417ErrorCorrector, CodewordIsUnchanged) {
    std::vector<int32_t> word = encode({5, 453, 178, 121, 239}, 8);
    const std::vector<int32_t> syndromes = Pdf417ErrorCorrector::syndromes(word, 8);
    EXPECT_TRUE(std::all_of(syndromes.begin(), syndromes.end(), [](int32_t v) { return v == 0; }));
    const auto before = word;
    // Starting at -1 shows that decode really writes the count, even when nothing needs
    // correcting.
    int32_t corrected = -1;
    ASSERT_TRUE(Pdf417ErrorCorrector::decode(word, 8, {}, &corrected).ok());
    EXPECT_EQ(word, before);
    EXPECT_EQ(corrected, 0);
}

// An error costs two check codewords and an erasure one. At level 2, with 8 checks, the three
// trials use 4 errors, then 2 errors with 4 erasures, then 8 erasures.
TEST(Pdf417ErrorCorrector, CorrectsUpToCapacityAtEveryLevel) {
    std::mt19937 rng(417);
    for (int level = 0; level <= 8; ++level) {
        const int nEC = 2 << level;
        const int n = std::min(928, nEC + 40 + 37 * level);
        for (int trial = 0; trial < 3; ++trial) {
            // errors only, errors with erasures, erasures only
            const int erasures[] = {0, nEC / 2, nEC};
            const int f = erasures[trial];
            const int errors = (nEC - f) / 2;
            const auto original = randomWord(rng, n, nEC);
            auto word = original;
            const auto positions = pickPositions(rng, n, errors + f);
            corrupt(word, positions, rng);
            // The first positions stay unannounced and act as errors; the rest are passed to
            // decode as erasures.
            std::vector<int32_t> erased(positions.begin() + errors, positions.end());
            for (const int32_t p : erased) word[static_cast<size_t>(p)] = 0;  // unreadable codewords enter as 0
            int32_t corrected = 0;
            ASSERT_TRUE(Pdf417ErrorCorrector::decode(word, nEC, erased, &corrected).ok())
                << "level " << level << " errors " << errors << " erasures " << f;
            EXPECT_EQ(word, original) << "level " << level;
            // An erased codeword whose true value is 0 already holds the right value, so the count
            // may fall below errors + f. The unannounced ones all differ from the original and
            // must all be counted.
            EXPECT_LE(corrected, errors + f);
            EXPECT_GE(corrected, errors);
        }
    }
}

TEST(Pdf417ErrorCorrector, ErasureWithoutPositionCountsAsError) {
    // Level 0: one zeroed codeword is found like any error; two are too many.
    std::mt19937 rng(5);
    const auto original = randomWord(rng, 30, 2);
    auto word = original;
    word[17] = 0;
    ASSERT_TRUE(Pdf417ErrorCorrector::decode(word, 2).ok());
    EXPECT_EQ(word, original);
    // Known positions double the capacity: two erasures at level 0.
    word = original;
    word[3] = word[20] = 0;
    // The list is unsorted and names 3 twice. Repeats must count once, or three erasures would
    // exceed the two check codewords.
    ASSERT_TRUE(Pdf417ErrorCorrector::decode(word, 2, {20, 3, 3}).ok());
    EXPECT_EQ(word, original);
}

TEST(Pdf417ErrorCorrector, BeyondCapacityNeverClaimsTheWrongWord) {
    std::mt19937 rng(929);
    for (int level = 0; level <= 8; ++level) {
        const int nEC = 2 << level;
        const int n = std::min(928, nEC + 60);
        for (int trial = 0; trial < 4; ++trial) {
            const auto original = randomWord(rng, n, nEC);
            auto word = original;
            // One error more than the nEC / 2 that can be corrected without known positions.
            corrupt(word, pickPositions(rng, n, nEC / 2 + 1), rng);
            const auto received = word;
            int32_t corrected = 0;
            const bool ok = Pdf417ErrorCorrector::decode(word, nEC, {}, &corrected).ok();
            if (!ok) {
                EXPECT_EQ(word, received) << "a failed correction leaves the word unchanged";
                continue;
            }
            // A success is a genuine codeword within the capacity of the
            // received word, so never the original (which lies beyond it).
            EXPECT_NE(word, original);
            EXPECT_LE(corrected, nEC / 2);
            const auto s = Pdf417ErrorCorrector::syndromes(word, nEC);
            EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int32_t v) { return v == 0; }));
            // With eight or more check codewords a miscorrection is beyond
            // reach of these trials.
            EXPECT_LT(level, 2) << "unexpected miscorrection at level " << level;
        }
    }
}

TEST(Pdf417ErrorCorrector, RefusesMalformedInput) {
    std::mt19937 rng(1);
    // A valid word, so that the cases built on it each break a single rule. Its positions run from
    // 0 to 19, which puts erasure 20 just past the end.
    const auto good = randomWord(rng, 20, 4);
    struct Case {
        const char* name;
        std::vector<int32_t> word;
        int32_t nEC;
        std::vector<int32_t> erasures;
    };
    std::vector<int32_t> outOfField = good;
    outOfField[2] = 929;
    const Case cases[] = {
        {"empty", {}, 2, {}},
        {"value outside the field", outOfField, 4, {}},
        {"no check codewords", good, 0, {}},
        {"all check codewords", good, 20, {}},
        {"erasure outside the word", good, 4, {20}},
        {"negative erasure", good, 4, {-1}},
        {"more erasures than checks", good, 4, {0, 1, 2, 3, 4}},
        {"longer than the code", std::vector<int32_t>(929, 0), 4, {}},
    };
    for (const Case& c : cases) {
        auto word = c.word;
        EXPECT_FALSE(Pdf417ErrorCorrector::decode(word, c.nEC, c.erasures).ok()) << c.name;
        // A refusal must leave the caller's word as it was.
        EXPECT_EQ(word, c.word) << c.name;
    }
}

TEST(Pdf417ErrorCorrector, LocatorWithoutEnoughRootsFails) {
    // x^2 - 3 has no root: 3 generates the field, so it is not a square.
    const auto sigma = Pdf417Polynomial::create({1, 0, 926}).value();
    // Failing here matters because a locator with too few roots does not describe a real set of
    // error positions.
    EXPECT_FALSE(Pdf417ErrorCorrector::locateErrors(sigma).ok());
    const auto linear = Pdf417Polynomial::create({3, 928}).value();  // 3x - 1: root 310, location 3
    const auto found = Pdf417ErrorCorrector::locateErrors(linear);
    ASSERT_TRUE(found.ok());
    // A location is the inverse of its root: 310 * 3 = 930, which is 1 modulo 929.
    EXPECT_EQ(found.value(), std::vector<int32_t>{3});
    // With no locations there is nothing to compute a magnitude for, and that is reported as a
    // failure.
    EXPECT_FALSE(Pdf417ErrorCorrector::computeErrorMagnitudes(Pdf417Polynomial::one(), Pdf417Polynomial::one(), {}).ok());
}

TEST(Pdf417ErrorCorrector, CorrectsSymbolsEncodedByLibzint) {
    std::mt19937 rng(15438);
    for (const auto& symbol : pdf417_test::encodedSymbols()) {
        const int nEC = 2 << symbol.level;
        // Zero syndromes on untouched words show that libzint and the corrector agree on the
        // generator's roots and the codeword order.
        const auto s = Pdf417ErrorCorrector::syndromes(symbol.codewords, nEC);
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int32_t v) { return v == 0; })) << symbol.name;
        auto word = symbol.codewords;
        corrupt(word, pickPositions(rng, static_cast<int>(word.size()), nEC / 2), rng);
        ASSERT_TRUE(Pdf417ErrorCorrector::decode(word, nEC).ok()) << symbol.name;
        EXPECT_EQ(word, symbol.codewords) << symbol.name;
    }
}
