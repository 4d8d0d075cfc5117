/*
 * Tests the Galois field arithmetic, the polynomials over those fields and the Reed-Solomon
 * corrector. A small encoder, built here from the field's exp, multiply and generatorBase alone,
 * makes the codewords: it is compared with published symbols, then its output is damaged and
 * handed to the corrector. decode works in place, so the tests keep a copy of the clean or
 * received block to compare with. The random test takes its block shapes from codes(), whose check
 * counts decide how many errors are within reach.
 */
#include "barcode/common/ReedSolomonCorrector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

using namespace qzx::barcode;

namespace {

// Systematic encoder: data followed by the remainder of data * x^twoS modulo
// the generator prod (x - alpha^(i + base)), i = 0 .. twoS - 1.
std::vector<int32_t> encode(const GaloisField& f, std::vector<int32_t> data, int twoS) {
    // Coefficients run from the highest power down, so g starts as the constant 1. Each pass
    // multiplies it by (x - root): next[k] takes the product with x, next[k + 1] the product with
    // root, and minus is the same XOR as plus. After twoS passes g has twoS + 1 coefficients, the
    // first still 1.
    std::vector<int32_t> g = {1};
    for (int i = 0; i < twoS; ++i) {
        const int32_t root = f.exp(i + f.generatorBase());
        std::vector<int32_t> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= f.multiply(g[k], root);
        }
        g = next;
    }
    // Long division in place: the zeros appended here stand for the factor x^twoS, and the last
    // twoS entries end up holding the remainder.
    std::vector<int32_t> remainder(data);
    remainder.resize(data.size() + static_cast<size_t>(twoS), 0);
    for (size_t i = 0; i < data.size(); ++i) {
        const int32_t c = remainder[i];
        if (c == 0) continue;
        // g[0] is 1, so k = 0 cancels remainder[i] and the rest folds into the twoS places after
        // it. With twoS = 1, base 0 and data {5}, g is {1, 1}: {5, 0} becomes {0, 5} and the block
        // returned is {5, 5}.
        for (size_t k = 0; k < g.size(); ++k) remainder[i + k] ^= f.multiply(g[k], c);
    }
    data.insert(data.end(), remainder.end() - twoS, remainder.end());
    return data;
}

// A block shape: n symbols in all, twoS of them check symbols, leaving n - twoS for data. The
// field is borrowed and must outlive the entry.
struct Code {
    const char* name;
    const GaloisField* field;
    int n;
    int twoS;
};

// Each n stays below the size of its field, as the corrector refuses longer blocks. Odd counts are
// included: twoS = 5 gives t = 2 and twoS = 13 gives t = 6, with one check symbol to spare.
std::vector<Code> codes() {
    return {
        {"QR Code", &GaloisField::qrCode(), 26, 10},
        {"Data Matrix", &GaloisField::dataMatrix(), 80, 28},
        {"Aztec mode", &GaloisField::aztecParameter(), 7, 5},
        {"Aztec mode", &GaloisField::aztecParameter(), 10, 6},
        {"Aztec 6-bit", &GaloisField::aztecData6(), 40, 13},
        {"Aztec 10-bit", &GaloisField::aztecData10(), 230, 24},
        {"Aztec 12-bit", &GaloisField::aztecData12(), 400, 24},
    };
}

TEST(GaloisFieldTest, SixFieldsArePrimitiveAndConsistent) {
    struct Expected {
        const GaloisField* field;
        int32_t primitive, size, base;
    };
    for (const Expected& e : {Expected{&GaloisField::qrCode(), 0x11D, 256, 0},
                              Expected{&GaloisField::dataMatrix(), 0x12D, 256, 1},
                              Expected{&GaloisField::aztecParameter(), 0x13, 16, 1},
                              Expected{&GaloisField::aztecData6(), 0x43, 64, 1},
                              Expected{&GaloisField::aztecData10(), 0x409, 1024, 1},
                              Expected{&GaloisField::aztecData12(), 0x1069, 4096, 1}}) {
        const GaloisField& f = *e.field;
        EXPECT_EQ(f.primitive(), e.primitive);
        EXPECT_EQ(f.size(), e.size);
        EXPECT_EQ(f.generatorBase(), e.base);
        std::set<int32_t> seen;
        // The powers alpha^0 .. alpha^(size - 2) must all differ and miss 0. An irreducible but
        // not primitive polynomial would repeat early and leave the set too small.
        for (int i = 0; i < f.size() - 1; ++i) seen.insert(f.exp(i));
        EXPECT_EQ(static_cast<int>(seen.size()), f.size() - 1) << e.primitive;  // alpha generates the group
        EXPECT_EQ(seen.count(0), 0u);
        for (int32_t a = 1; a < f.size(); ++a) {
            // ASSERT stops at the first bad element; with EXPECT a broken field could print
            // thousands of failures.
            ASSERT_EQ(f.multiply(a, f.inverse(a).value()), 1) << e.primitive << " " << a;
            ASSERT_EQ(f.exp(f.log(a).value()), a);
        }
        // Zero has neither inverse nor logarithm, and size itself is the first value past the
        // field, so these come back as failures instead of numbers.
        EXPECT_FALSE(f.inverse(0).ok());
        EXPECT_FALSE(f.inverse(f.size()).ok());
        EXPECT_FALSE(f.log(0).ok());
        EXPECT_EQ(f.multiply(0, 7), 0);
    }
    // Compares addresses: both names must give the same object, not just equal fields.
    EXPECT_EQ(&GaloisField::aztecData8(), &GaloisField::dataMatrix());
    const GaloisField& qr = GaloisField::qrCode();
    // alpha^8 is 0x100, which 0x11D reduces to 0x1D = 29; 2 * 128 reaches the same overflow
    // through multiply.
    EXPECT_EQ(qr.exp(8), 29);
    EXPECT_EQ(qr.inverse(1).value(), 1);
    EXPECT_EQ(qr.multiply(2, 128), 29);
}

TEST(GaloisPolynomialTest, NormalFormAndFieldChecks) {
    const GaloisField& f = GaloisField::qrCode();
    const GaloisField& g = GaloisField::dataMatrix();
    EXPECT_FALSE(GaloisPolynomial::create(f, {}).ok());
    // Highest power first: this is 3x^2 + 7 once the leading zeros are stripped, so coefficient(0)
    // is the last entry. The inner zero has to stay, or the 3 would slide down to x^1.
    const GaloisPolynomial p = GaloisPolynomial::create(f, {0, 0, 3, 0, 7}).value();
    EXPECT_EQ(p.coefficients(), (std::vector<int32_t>{3, 0, 7}));
    EXPECT_EQ(p.degree(), 2);
    EXPECT_EQ(p.coefficient(0), 7);
    EXPECT_EQ(p.coefficient(2), 3);
    EXPECT_EQ(p.valueAt(0), 7);
    EXPECT_EQ(p.valueAt(1), 3 ^ 7);
    // 2 * (2 * 3) = 12, then 12 ^ 7 = 11; the values are too small to need reduction.
    EXPECT_EQ(p.valueAt(2), f.multiply(2, f.multiply(2, 3)) ^ 7);
    EXPECT_TRUE(GaloisPolynomial::create(f, {0, 0, 0}).value().isZero());
    // The zero polynomial keeps a single 0 instead of shrinking to an empty list, which create
    // refuses.
    EXPECT_EQ(GaloisPolynomial::create(f, {0, 0, 0}).value().coefficients(), (std::vector<int32_t>{0}));

    EXPECT_FALSE(f.buildMonomial(-1, 5).ok());
    EXPECT_TRUE(f.buildMonomial(4, 0).value().isZero());
    EXPECT_EQ(f.buildMonomial(2, 5).value().coefficients(), (std::vector<int32_t>{5, 0, 0}));
    EXPECT_TRUE(f.getZero().isZero());

    const GaloisPolynomial q = GaloisPolynomial::create(g, {1, 1}).value();
    EXPECT_FALSE(p.addOrSubtract(q).ok());  // different fields
    EXPECT_FALSE(p.multiply(q).ok());
    EXPECT_EQ(p.addOrSubtract(p).value().coefficients(), (std::vector<int32_t>{0}));
    EXPECT_EQ(p.addOrSubtract(f.getZero()).value().coefficients(), p.coefficients());
    // (x + 1)(x + 1) = x^2 + 1 in characteristic 2.
    const GaloisPolynomial x1 = GaloisPolynomial::create(f, {1, 1}).value();
    EXPECT_EQ(x1.multiply(x1).value().coefficients(), (std::vector<int32_t>{1, 0, 1}));
    // 3x^2 times (x + 1) is 3x^3 + 3x^2, hence two zeros at the low end.
    EXPECT_EQ(x1.multiplyByMonomial(2, 3).value().coefficients(), (std::vector<int32_t>{3, 3, 0, 0}));
    EXPECT_FALSE(x1.multiplyByMonomial(-1, 3).ok());
    EXPECT_TRUE(x1.multiplyByScalar(0).isZero());
}

TEST(ReedSolomonTest, EncoderMatchesPublishedSymbols) {
    // Version 1-M QR Code of "01234567" and the 10 x 10 Data Matrix of
    // "123456": the codewords printed in the symbology standards.
    const std::vector<int32_t> qr = encode(GaloisField::qrCode(),
                                           {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11,
                                            0xEC, 0x11, 0xEC, 0x11},
                                           10);
    // encode returns the 16 data codewords unchanged in front, so only the check codewords are
    // compared. The two symbols cover both generator bases, 0 here and 1 for Data Matrix.
    EXPECT_EQ(std::vector<int32_t>(qr.begin() + 16, qr.end()),
              (std::vector<int32_t>{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
    const std::vector<int32_t> dm = encode(GaloisField::dataMatrix(), {142, 164, 186}, 5);
    EXPECT_EQ(std::vector<int32_t>(dm.begin() + 3, dm.end()), (std::vector<int32_t>{114, 25, 5, 88, 102}));
}

TEST(ReedSolomonTest, CorrectsUpToCapacityAndLeavesCleanBlocksAlone) {
    // QR Code block of 26 codewords, 10 for error correction: five wrong
    // codewords anywhere are corrected.
    const GaloisField& f = GaloisField::qrCode();
    const std::vector<int32_t> clean = encode(f, {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC,
                                                  0x11, 0xEC, 0x11, 0xEC, 0x11},
                                              10);
    ReedSolomonCorrector rs(f);
    std::vector<int32_t> block = clean;
    // Positions 0, 7 and 15 are data, 16 and 25 check codewords. XOR with a nonzero value is sure
    // to change each one.
    for (int p : {0, 7, 15, 16, 25}) block[static_cast<size_t>(p)] ^= 0x5A;
    int32_t corrected = 0;
    ASSERT_TRUE(rs.decode(block, 10, &corrected).ok());
    EXPECT_EQ(block, clean);
    EXPECT_EQ(corrected, 5);

    block = clean;
    // The corrector and the counter are used again: the 5 left by the previous call must be
    // overwritten.
    ASSERT_TRUE(rs.decode(block, 10, &corrected).ok());  // all syndromes zero
    EXPECT_EQ(corrected, 0);
    EXPECT_EQ(block, clean);

    // No error correction: succeeds without looking at the data.
    std::vector<int32_t> anything = {1, 2, 999};
    // 999 is no element of this field, and would be refused if there were check codewords.
    EXPECT_TRUE(rs.decode(anything, 0).ok());
    EXPECT_EQ(anything, (std::vector<int32_t>{1, 2, 999}));

    // Aztec mode message (compact): two data nibbles, five check nibbles,
    // syndromes at alpha^1 .. alpha^5; one corrupted nibble is corrected.
    const GaloisField& p = GaloisField::aztecParameter();
    const std::vector<int32_t> mode = encode(p, {0x5, 0xB}, 5);
    for (int pos = 0; pos < 7; ++pos) {
        std::vector<int32_t> m = mode;
        m[static_cast<size_t>(pos)] ^= 0x9;
        ASSERT_TRUE(ReedSolomonCorrector(p).decode(m, 5).ok()) << pos;
        EXPECT_EQ(m, mode) << pos;
    }
}

TEST(ReedSolomonTest, RefusesUnsafeInputAndLeavesItUnchanged) {
    const GaloisField& f = GaloisField::qrCode();
    ReedSolomonCorrector rs(f);
    const std::vector<int32_t> clean = encode(f, {1, 2, 3, 4, 5, 6}, 6);
    struct Case {
        const char* what;
        std::vector<int32_t> block;
        int twoS;
    };
    std::vector<int32_t> outOfField = clean;
    outOfField[2] = 256;
    std::vector<int32_t> negative = clean;
    negative[5] = -1;
    std::vector<int32_t> tooMany = clean;
    // Six check codewords correct three errors, and this makes five. A pattern beyond capacity can
    // also decode to another codeword, so a refusal is expected for these values, not for every
    // choice of five.
    for (int p : {0, 1, 2, 3, 4}) tooMany[static_cast<size_t>(p)] ^= 0x33;
    // The 256 zeros are a codeword by content, so only their number can cause the refusal: a field
    // of 256 has 255 nonzero elements to tell positions apart.
    const Case cases[] = {
        {"empty", {}, 4},
        {"negative twoS", clean, -1},
        {"value outside the field", outOfField, 6},
        {"negative value", negative, 6},
        {"longer than the code", std::vector<int32_t>(256, 0), 4},
        {"more errors than capacity", tooMany, 6},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> block = c.block;
        EXPECT_FALSE(rs.decode(block, c.twoS).ok()) << c.what;
        EXPECT_EQ(block, c.block) << c.what;
    }
}

// Every pattern of up to t random errors is corrected; with t + 1 errors a
// success must still be a codeword within t of what was received (a
// different codeword: a miscorrection), and the rate of those is reported.
TEST(ReedSolomonTest, RandomErrorPatternsOverAllSixFields) {
    // The fixed seed repeats a run with the same standard library; another one may draw
    // differently from the same engine.
    std::mt19937 rng(20240611);
    for (const Code& code : codes()) {
        const GaloisField& f = *code.field;
        ReedSolomonCorrector rs(f);
        const int t = code.twoS / 2;
        std::uniform_int_distribution<int32_t> symbol(0, f.size() - 1);
        // Zero is left out, since XOR with it would leave the symbol right and the pattern one
        // error short.
        std::uniform_int_distribution<int32_t> nonzero(1, f.size() - 1);
        std::vector<int> positions(static_cast<size_t>(code.n));

        int miscorrected = 0;
        const int trials = 1000;
        for (int trial = 0; trial < trials; ++trial) {
            std::vector<int32_t> data(static_cast<size_t>(code.n - code.twoS));
            for (int32_t& d : data) d = symbol(rng);
            const std::vector<int32_t> clean = encode(f, data, code.twoS);

            for (int i = 0; i < code.n; ++i) positions[static_cast<size_t>(i)] = i;
            // The first entries after the shuffle are distinct positions, so no symbol is hit
            // twice.
            std::shuffle(positions.begin(), positions.end(), rng);

            // Within capacity: 1 .. t errors.
            std::vector<int32_t> received = clean;
            // With t = 5, trials 0 to 4 make 1 to 5 errors and trial 5 starts again at 1.
            const int errors = 1 + trial % t;
            for (int e = 0; e < errors; ++e) received[static_cast<size_t>(positions[e])] ^= nonzero(rng);
            ASSERT_TRUE(rs.decode(received, code.twoS).ok()) << code.name << " trial " << trial;
            ASSERT_EQ(received, clean) << code.name << " trial " << trial;

            // One beyond capacity.
            received = clean;
            for (int e = 0; e <= t; ++e) received[static_cast<size_t>(positions[e])] ^= nonzero(rng);
            const std::vector<int32_t> sent = received;
            if (rs.decode(received, code.twoS).ok()) {
                ++miscorrected;
                int changed = 0;
                for (int i = 0; i < code.n; ++i) changed += received[i] != sent[i];
                ASSERT_LE(changed, t) << code.name;
                // clean is t + 1 symbols away from sent, so a correction of at most t symbols
                // cannot arrive there.
                ASSERT_NE(received, clean) << code.name;
                std::vector<int32_t> recheck = received;
                // Starts at -1 so that a 0 afterwards shows that decode wrote it.
                int32_t again = -1;
                ASSERT_TRUE(rs.decode(recheck, code.twoS, &again).ok());
                ASSERT_EQ(again, 0) << code.name << ": reported success on a non-codeword";
            } else {
                ASSERT_EQ(received, sent) << code.name << ": a failed block was modified";
            }
        }
        // The rate is printed for information only; no limit is checked.
        std::printf("[ RS t+1   ] %-12s n=%-4d twoS=%-3d t=%-3d miscorrected %d of %d (%.2f%%)\n", code.name, code.n,
                    code.twoS, t, miscorrected, trials, 100.0 * miscorrected / trials);
    }
}

}  // namespace
