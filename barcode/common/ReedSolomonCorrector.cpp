/*
 * Corrects a Reed-Solomon block in place, using arithmetic in a field where addition and
 * subtraction are both XOR. Syndromes are computed first, and a block whose syndromes are all zero
 * is accepted unchanged. Otherwise Euclid's algorithm yields a locator and an evaluator
 * polynomial, the locator's roots give the error positions, and the evaluator gives the value to
 * XOR into each. The repair is made on a copy and its syndromes are computed again, so the
 * caller's block changes only on success.
 */
#include "barcode/common/ReedSolomonCorrector.h"

namespace qzx::barcode {
namespace {

// Both polynomials carry the same scale factor, chosen so that sigma has constant term 1; the
// magnitude formula relies on that.
struct LocatorAndEvaluator {
    GaloisPolynomial sigma;
    GaloisPolynomial omega;
};

// Extended Euclid on x^twoS and the syndrome polynomial, stopped once the
// remainder's degree falls below twoS / 2.
Result<LocatorAndEvaluator> runEuclid(const GaloisField& field, const GaloisPolynomial& syndromes, int32_t twoS) {
    Result<GaloisPolynomial> a = GaloisPolynomial::monomial(field, twoS, 1);
    if (!a) return a.failure();
    GaloisPolynomial rLast = a.value();
    GaloisPolynomial r = syndromes;
    if (rLast.degree() < r.degree()) std::swap(rLast, r);
    GaloisPolynomial tLast = GaloisPolynomial::zero(field);
    GaloisPolynomial t = GaloisPolynomial::one(field);

    // Each remainder r equals t times the syndrome polynomial, modulo x^twoS. Stopping at half the
    // degree leaves t as the unscaled locator and r as the unscaled evaluator.
    while (r.degree() >= twoS / 2) {
        GaloisPolynomial rLastLast = rLast;
        GaloisPolynomial tLastLast = tLast;
        rLast = r;
        tLast = t;
        if (rLast.isZero()) return kFailure;

        r = rLastLast;
        GaloisPolynomial q = GaloisPolynomial::zero(field);
        const Result<int32_t> dltInverse = field.inverse(rLast.leadingCoefficient());
        if (!dltInverse) return dltInverse.failure();
        // Long division: each pass cancels the leading term of r and records the factor in q. The
        // zero test ends it when the division comes out even, since a zero remainder has no
        // leading term to cancel.
        while (r.degree() >= rLast.degree() && !r.isZero()) {
            const int32_t degreeDiff = r.degree() - rLast.degree();
            const int32_t scale = field.multiply(r.leadingCoefficient(), dltInverse.value());
            Result<GaloisPolynomial> term = GaloisPolynomial::monomial(field, degreeDiff, scale);
            if (!term) return term.failure();
            Result<GaloisPolynomial> nq = q.addOrSubtract(term.value());
            if (!nq) return nq.failure();
            q = nq.value();
            Result<GaloisPolynomial> shifted = rLast.multiplyByMonomial(degreeDiff, scale);
            if (!shifted) return shifted.failure();
            Result<GaloisPolynomial> nr = r.addOrSubtract(shifted.value());
            if (!nr) return nr.failure();
            r = nr.value();
        }
        Result<GaloisPolynomial> qt = q.multiply(tLast);
        if (!qt) return qt.failure();
        Result<GaloisPolynomial> nt = qt.value().addOrSubtract(tLastLast);
        if (!nt) return nt.failure();
        t = nt.value();
        // The remainder's degree has to fall on every round, which is what brings the outer loop
        // to an end.
        if (r.degree() >= rLast.degree()) return kFailure;
    }

    const int32_t sigmaTildeAtZero = t.coefficient(0);
    // Without a constant term the locator cannot be scaled to 1 at zero, as 0 has no inverse.
    if (sigmaTildeAtZero == 0) return kFailure;
    const Result<int32_t> inverse = field.inverse(sigmaTildeAtZero);
    if (!inverse) return inverse.failure();
    return LocatorAndEvaluator{t.multiplyByScalar(inverse.value()), r.multiplyByScalar(inverse.value())};
}

// Roots of the locator: location X = alpha^k marks position n - 1 - k. Only
// the n locations inside the block are tried; a root elsewhere could not be
// corrected anyway, and then fewer roots than the degree are found.
Result<std::vector<int32_t>> findErrorLocations(const GaloisField& field, const GaloisPolynomial& locator, int32_t n) {
    const int32_t errors = locator.degree();
    std::vector<int32_t> locations;
    // A locator 1 + X * x holds its only location X as the linear coefficient, so no search is
    // needed. X is not checked against the block length here; decode does that through the
    // position.
    if (errors == 1) {
        locations.push_back(locator.coefficient(1));
        return locations;
    }
    locations.reserve(static_cast<size_t>(errors));
    for (int32_t k = 0; k < n && static_cast<int32_t>(locations.size()) < errors; ++k) {
        // The roots are the inverses of the locations, hence the test at alpha^-k and the stored
        // alpha^k.
        if (locator.valueAt(field.exp(-k)) == 0) locations.push_back(field.exp(k));
    }
    if (static_cast<int32_t>(locations.size()) != errors) return kFailure;
    return locations;
}

// Forney's formula: the evaluator at the inverse of X_i, divided by the product of (1 + X_j / X_i)
// over the other locations. Distinct locations keep every factor non-zero, because X_j / X_i is 1
// only when they are equal.
Result<std::vector<int32_t>> findErrorMagnitudes(const GaloisField& field, const GaloisPolynomial& evaluator,
                                                 const std::vector<int32_t>& locations) {
    std::vector<int32_t> magnitudes(locations.size());
    for (size_t i = 0; i < locations.size(); ++i) {
        const Result<int32_t> xiInverse = field.inverse(locations[i]);
        if (!xiInverse) return xiInverse.failure();
        int32_t denominator = 1;
        for (size_t j = 0; j < locations.size(); ++j) {
            if (i == j) continue;
            const int32_t term = field.multiply(locations[j], xiInverse.value()) ^ 1;
            denominator = field.multiply(denominator, term);
        }
        const Result<int32_t> denominatorInverse = field.inverse(denominator);
        if (!denominatorInverse) return denominatorInverse.failure();
        int32_t magnitude = field.multiply(evaluator.valueAt(xiInverse.value()), denominatorInverse.value());
        // With base 1 each syndrome carries one extra factor X_i, which is divided out here; with
        // base 0 there is none.
        if (field.generatorBase() != 0) magnitude = field.multiply(magnitude, xiInverse.value());
        magnitudes[i] = magnitude;
    }
    return magnitudes;
}

// Syndrome S_i (received polynomial at alpha^(i + base)) stored as the
// coefficient of x^i; true when every syndrome is 0.
bool computeSyndromes(const GaloisField& field, const GaloisPolynomial& received, int32_t twoS,
                      std::vector<int32_t>& coefficients) {
    coefficients.assign(static_cast<size_t>(twoS), 0);
    bool allZero = true;
    for (int32_t i = 0; i < twoS; ++i) {
        const int32_t s = received.valueAt(field.exp(i + field.generatorBase()));
        // Coefficients are stored highest power first: for twoS = 4, S_0 goes to index 3 and S_3
        // to index 0. The loop does not stop at a non-zero value because the caller needs the full
        // list.
        coefficients[static_cast<size_t>(twoS - 1 - i)] = s;
        if (s != 0) allZero = false;
    }
    return allZero;
}

}  // namespace

Result<void> ReedSolomonCorrector::decode(std::vector<int32_t>& received, int32_t twoS,
                                          int32_t* correctedCount) const {
    const GaloisField& field = *field_;
    if (correctedCount) *correctedCount = 0;
    if (twoS < 0 || received.empty()) return kFailure;
    if (twoS == 0) return kSuccess;
    // Positions are powers of the primitive element, so a block can hold at
    // most size - 1 codewords, each of them an element of the field.
    if (received.size() > static_cast<size_t>(field.size() - 1)) return kFailure;
    for (int32_t v : received) {
        if (!field.isElement(v)) return kFailure;
    }

    Result<GaloisPolynomial> poly = GaloisPolynomial::create(field, received);
    if (!poly) return poly.failure();
    std::vector<int32_t> syndromeCoefficients;
    if (computeSyndromes(field, poly.value(), twoS, syndromeCoefficients)) return kSuccess;

    Result<GaloisPolynomial> syndromes = GaloisPolynomial::create(field, std::move(syndromeCoefficients));
    if (!syndromes) return syndromes.failure();
    Result<LocatorAndEvaluator> euclid = runEuclid(field, syndromes.value(), twoS);
    if (!euclid) return euclid.failure();
    const GaloisPolynomial& sigma = euclid.value().sigma;
    // For twoS = 10 at most 5 errors can be located.
    if (sigma.degree() > twoS / 2) return kFailure;  // more errors than the code can correct

    Result<std::vector<int32_t>> locations =
        findErrorLocations(field, sigma, static_cast<int32_t>(received.size()));
    if (!locations) return locations.failure();
    Result<std::vector<int32_t>> magnitudes = findErrorMagnitudes(field, euclid.value().omega, locations.value());
    if (!magnitudes) return magnitudes.failure();

    // Working on a copy leaves received untouched on every failure below.
    std::vector<int32_t> corrected = received;
    const int32_t n = static_cast<int32_t>(received.size());
    for (size_t i = 0; i < locations.value().size(); ++i) {
        const Result<int32_t> log = field.log(locations.value()[i]);
        if (!log) return log.failure();
        // The last codeword belongs to alpha^0: with n = 26, log 0 gives position 25 and log 3
        // gives 22. A negative position can come from the single-error shortcut, which skips the
        // range search.
        const int32_t position = n - 1 - log.value();
        if (position < 0) return kFailure;
        corrected[static_cast<size_t>(position)] ^= magnitudes.value()[i];
    }

    // Only a block that is now a codeword counts as corrected.
    Result<GaloisPolynomial> check = GaloisPolynomial::create(field, corrected);
    if (!check) return check.failure();
    std::vector<int32_t> residual;
    // This also rejects a locator of degree 0, which yields no locations and so leaves the
    // non-zero syndromes as they were.
    if (!computeSyndromes(field, check.value(), twoS, residual)) return kFailure;

    if (correctedCount) *correctedCount = static_cast<int32_t>(locations.value().size());
    received.swap(corrected);
    return kSuccess;
}

}  // namespace qzx::barcode
