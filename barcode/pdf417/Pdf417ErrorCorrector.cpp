/*
 * Repairs a PDF417 codeword matrix in place with Reed-Solomon arithmetic modulo 929, given the
 * positions already known to be unread. The decoding runs on a copy in which those positions are
 * zeroed, and its stages feed one another: syndromes, a locator, the positions, the magnitudes.
 * Known erasures enter the locator before the Euclidean loop, so one root search yields them
 * together with the unknown errors. The caller's word is replaced only after the repaired copy
 * gives zero syndromes, or when the zeroed copy has them from the start. Field elements must lie
 * in 0 .. 928, because arithmetic indexes tables with them.
 */
#include "barcode/pdf417/Pdf417ErrorCorrector.h"

#include <algorithm>

namespace qzx::barcode {

using F = Pdf417Field;

// Each syndrome is the word evaluated by Horner's rule, so the first codeword has the power n - 1
// and the last the power 0. The locator factors and the position lookup in decode depend on the
// same numbering. A zero or negative nEC gives an empty list.
std::vector<int32_t> Pdf417ErrorCorrector::syndromes(const std::vector<int32_t>& received, int32_t nEC) {
    std::vector<int32_t> s(static_cast<size_t>(std::max(nEC, 0)), 0);
    for (int32_t j = 1; j <= nEC; ++j) {
        // The remainder keeps the exponent within one period of the generator: 3^928 is 1, the
        // same as 3^0.
        const int32_t x = F::exp(j % (F::kModulus - 1));
        int32_t v = 0;
        for (const int32_t c : received) v = F::add(F::multiply(x, v), c);
        s[static_cast<size_t>(j - 1)] = v;
    }
    return s;
}

// Tries the non-zero field elements in turn and stops once as many roots as the degree are found.
// A repeated root is met once, so such a locator comes up short and is refused. A constant gives
// an empty list, which computeErrorMagnitudes then refuses.
Result<std::vector<int32_t>> Pdf417ErrorCorrector::locateErrors(const Pdf417Polynomial& sigma) {
    const int32_t e = sigma.degree();
    std::vector<int32_t> locations;
    locations.reserve(static_cast<size_t>(e));
    for (int32_t i = 1; i < F::kModulus && static_cast<int32_t>(locations.size()) < e; ++i) {
        if (sigma.valueAt(i) == 0) locations.push_back(F::inverse(i));
    }
    if (static_cast<int32_t>(locations.size()) != e) return kFailure;
    return locations;
}

// The magnitude at X is -omega(1/X) / sigma'(1/X). No extra power of X is needed, because the
// syndromes start at 3^1 and not at 3^0.
Result<std::vector<int32_t>> Pdf417ErrorCorrector::computeErrorMagnitudes(const Pdf417Polynomial& omega,
                                                                          const Pdf417Polynomial& sigma,
                                                                          const std::vector<int32_t>& locations) {
    if (sigma.degree() == 0) return kFailure;
    const Pdf417Polynomial derivative = sigma.derivative();
    std::vector<int32_t> magnitudes;
    magnitudes.reserve(locations.size());
    for (const int32_t x : locations) {
        if (x == 0) return kFailure;
        const int32_t xInverse = F::inverse(x);
        const int32_t numerator = F::negate(omega.valueAt(xInverse));
        const int32_t denominator = derivative.valueAt(xInverse);
        if (denominator == 0) return kFailure;
        magnitudes.push_back(F::multiply(numerator, F::inverse(denominator)));
    }
    return magnitudes;
}

Result<void> Pdf417ErrorCorrector::decode(std::vector<int32_t>& received, int32_t nEC, const std::vector<int32_t>& erasures,
                                          int32_t* correctedCount) {
    if (correctedCount) *correctedCount = 0;
    const auto n = static_cast<int32_t>(received.size());
    // With at most 928 codewords the powers 3^0 .. 3^(n - 1) all differ, so a location names one
    // position.
    if (n == 0 || n > kMaxCodewords || nEC < 1 || nEC >= n) return kFailure;
    if (std::any_of(received.begin(), received.end(), [](int32_t c) { return c < 0 || c >= F::kModulus; })) return kFailure;

    std::vector<int32_t> erased(erasures);
    std::sort(erased.begin(), erased.end());
    // A position listed twice would put a double root into the locator and count twice against
    // nEC. The sorted order also lets the range check look at the two ends alone.
    erased.erase(std::unique(erased.begin(), erased.end()), erased.end());
    if (!erased.empty() && (erased.front() < 0 || erased.back() >= n)) return kFailure;
    const auto f = static_cast<int32_t>(erased.size());
    if (f > nEC) return kFailure;

    // An erased value is unknown: count it as 0 so the magnitude found is the value.
    std::vector<int32_t> word(received);
    for (const int32_t p : erased) word[static_cast<size_t>(p)] = 0;

    const std::vector<int32_t> s = syndromes(word, nEC);
    // The word with its erasures set to 0 is already a codeword, so no locator is needed. Only
    // erased positions that held something else count as changed.
    if (std::all_of(s.begin(), s.end(), [](int32_t v) { return v == 0; })) {
        if (correctedCount) *correctedCount = static_cast<int32_t>(
            std::count_if(erased.begin(), erased.end(), [&](int32_t p) { return received[static_cast<size_t>(p)] != 0; }));
        received.swap(word);
        return kSuccess;
    }

    // Syndrome polynomial, coefficient of x^j = S_(j+1), highest degree first.
    std::vector<int32_t> sHigh(s.rbegin(), s.rend());
    const Pdf417Polynomial syndrome = Pdf417Polynomial::create(std::move(sHigh)).value();

    // Erasure locator Gamma(x) = prod (1 - Y x), Y = 3^(n - 1 - position).
    Pdf417Polynomial gamma = Pdf417Polynomial::one();
    for (const int32_t p : erased) {
        // Coefficients run highest degree first, so the pair is -Y, 1. For n = 10 and p = 9, Y is
        // 3^0 = 1 and the factor is {928, 1}.
        gamma = gamma.multiply(Pdf417Polynomial::create({F::negate(F::exp(n - 1 - p)), 1}).value());
    }
    // Modified syndromes Gamma * S mod x^nEC.
    std::vector<int32_t> modified = gamma.multiply(syndrome).coefficients();
    // The low powers stand at the end of the list, so the reduction modulo x^nEC drops entries
    // from the front.
    if (static_cast<int32_t>(modified.size()) > nEC) modified.erase(modified.begin(), modified.end() - nEC);

    Pdf417Polynomial rLast = Pdf417Polynomial::monomial(nEC, 1).value();
    Pdf417Polynomial r = Pdf417Polynomial::create(std::move(modified)).value();
    Pdf417Polynomial tLast = Pdf417Polynomial::zero();
    Pdf417Polynomial t = Pdf417Polynomial::one();
    // Stopping at this degree shares the check codewords between erasures and errors. With nEC = 8
    // and f = 2 the loop runs while r has degree 5 or more, which leaves a locator t of degree 3
    // at most.
    while (2 * r.degree() >= nEC + f) {
        const Pdf417Polynomial rLastLast = rLast;
        const Pdf417Polynomial tLastLast = tLast;
        rLast = r;
        tLast = t;
        if (rLast.isZero()) return kFailure;
        r = rLastLast;
        Pdf417Polynomial q = Pdf417Polynomial::zero();
        const int32_t dltInverse = F::inverse(rLast.leadingCoefficient());
        // Long division: each step cancels the leading term of r and adds the matching term to the
        // quotient q.
        while (r.degree() >= rLast.degree() && !r.isZero()) {
            const int32_t degreeDiff = r.degree() - rLast.degree();
            const int32_t scale = F::multiply(r.leadingCoefficient(), dltInverse);
            q = q.add(Pdf417Polynomial::monomial(degreeDiff, scale).value());
            r = r.subtract(rLast.multiplyByMonomial(degreeDiff, scale).value());
        }
        // This is tLastLast - q * tLast, the same recurrence that r follows, so t stays the factor
        // that belongs to r.
        t = q.multiply(tLast).subtract(tLastLast).negative();
    }

    // Both polynomials are divided by the constant term of t, so the locator becomes 1 at x = 0
    // while its ratio to omega is kept. A zero constant term has no inverse.
    const int32_t c = t.coefficient(0);
    if (c == 0) return kFailure;
    const int32_t inverse = F::inverse(c);
    const Pdf417Polynomial lambda = t.multiplyByScalar(inverse);
    // An error costs two check codewords and an erasure one. With nEC = 8 and f = 2, degree 3 just
    // fits (8) and degree 4 is refused (10).
    if (2 * lambda.degree() + f > nEC) return kFailure;
    const Pdf417Polynomial omega = r.multiplyByScalar(inverse);
    const Pdf417Polynomial sigma = lambda.multiply(gamma);

    const Result<std::vector<int32_t>> locations = locateErrors(sigma);
    if (!locations) return locations.failure();
    const Result<std::vector<int32_t>> magnitudes = computeErrorMagnitudes(omega, sigma, locations.value());
    if (!magnitudes) return magnitudes.failure();

    for (size_t k = 0; k < locations->size(); ++k) {
        const int32_t x = locations.value()[k];
        if (x == 0) return kFailure;
        // Undoes X = 3^(n - 1 - position). For n = 10 a logarithm of 4 means position 5, while 12
        // gives -3, a location before the start of the word, and fails.
        const int32_t position = n - 1 - F::log(x);
        if (position < 0) return kFailure;
        // An erased position holds 0 here, so a magnitude of 900 restores the value 29.
        word[static_cast<size_t>(position)] = F::subtract(word[static_cast<size_t>(position)], magnitudes.value()[k]);
    }
    // The result must be a codeword: a locator that fits the syndromes only by
    // chance is refused instead of reported as a correction.
    const std::vector<int32_t> check = syndromes(word, nEC);
    if (std::any_of(check.begin(), check.end(), [](int32_t v) { return v != 0; })) return kFailure;

    if (correctedCount) {
        int32_t changed = 0;
        // Compares with the caller's untouched values, so an erased position whose given value was
        // right does not count.
        for (int32_t i = 0; i < n; ++i) changed += word[static_cast<size_t>(i)] != received[static_cast<size_t>(i)];
        *correctedCount = changed;
    }
    received.swap(word);
    return kSuccess;
}

}  // namespace qzx::barcode
