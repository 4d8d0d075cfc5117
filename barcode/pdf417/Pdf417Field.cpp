/*
 * Supplies the arithmetic modulo 929 on which the error correction rests: the power and logarithm
 * tables, and polynomials built on them. Operations return new polynomials, and results that may
 * begin with zeros pass through one trimming step. That step matters because the degree is taken
 * from the length of the list and divisions use its first entry. Coefficients are expected to be
 * reduced to 0 .. 928 already; creating a polynomial does not reduce them.
 */
#include "barcode/pdf417/Pdf417Field.h"

#include <algorithm>

namespace qzx::barcode {

// Built once at compile time, so concurrent readers need no lock.
const Pdf417Field::Tables& Pdf417Field::tables() noexcept {
    static constexpr Tables kTables = [] {
        Tables t{};
        int32_t x = 1;
        // The power table has one entry beyond the period, which inverse(1) reads at index 928.
        for (int32_t i = 0; i < kModulus; ++i) {
            t.expTable[static_cast<size_t>(i)] = x;
            x = (x * 3) % kModulus;
        }
        // Stops before index 928, whose power is 1 again; otherwise the logarithm of 1 would
        // become 928 instead of 0.
        for (int32_t i = 0; i < kModulus - 1; ++i) t.logTable[static_cast<size_t>(t.expTable[static_cast<size_t>(i)])] = i;
        return t;
    }();
    return kTables;
}

// Restores the rule that the first coefficient is non-zero. A list of zeros, or an empty one,
// becomes the zero polynomial.
Pdf417Polynomial Pdf417Polynomial::trimmed(std::vector<int32_t> coefficients) {
    const auto first = std::find_if(coefficients.begin(), coefficients.end(), [](int32_t c) { return c != 0; });
    if (first == coefficients.end()) return zero();
    coefficients.erase(coefficients.begin(), first);
    return Pdf417Polynomial(std::move(coefficients));
}

Result<Pdf417Polynomial> Pdf417Polynomial::create(std::vector<int32_t> coefficients) {
    if (coefficients.empty()) return kFailure;
    return trimmed(std::move(coefficients));
}

Result<Pdf417Polynomial> Pdf417Polynomial::monomial(int32_t degree, int32_t coefficient) {
    // The degree is tested first, so a negative degree fails even with coefficient 0.
    if (degree < 0) return kFailure;
    if (coefficient == 0) return zero();
    std::vector<int32_t> c(static_cast<size_t>(degree) + 1, 0);
    c[0] = coefficient;
    return Pdf417Polynomial(std::move(c));
}

int32_t Pdf417Polynomial::valueAt(int32_t a) const noexcept {
    if (a == 0) return coefficient(0);
    int32_t result = 0;
    if (a == 1) {
        for (const int32_t c : coefficients_) result = Pdf417Field::add(result, c);
        return result;
    }
    result = coefficients_[0];
    // Horner's rule from the highest power down: {2, 0, 5} at 3 goes 2, 6, 23.
    for (size_t i = 1; i < coefficients_.size(); ++i) result = Pdf417Field::add(Pdf417Field::multiply(a, result), coefficients_[i]);
    return result;
}

Pdf417Polynomial Pdf417Polynomial::add(const Pdf417Polynomial& other) const {
    if (isZero()) return other;
    if (other.isZero()) return *this;
    const bool thisLonger = coefficients_.size() >= other.coefficients_.size();
    std::vector<int32_t> sum = thisLonger ? coefficients_ : other.coefficients_;
    const std::vector<int32_t>& shorter = thisLonger ? other.coefficients_ : coefficients_;
    // Lists begin at different powers but end at the same one, so the shorter is aligned at the
    // end: {1, 0, 0} plus {4, 7} gives {1, 4, 7}.
    const size_t offset = sum.size() - shorter.size();
    for (size_t i = 0; i < shorter.size(); ++i) sum[offset + i] = Pdf417Field::add(sum[offset + i], shorter[i]);
    // Equal leading terms can cancel: {1, 5} plus {928, 2} is {0, 7}, trimmed to {7}.
    return trimmed(std::move(sum));
}

Pdf417Polynomial Pdf417Polynomial::negative() const {
    std::vector<int32_t> c(coefficients_.size());
    std::transform(coefficients_.begin(), coefficients_.end(), c.begin(), Pdf417Field::negate);
    return trimmed(std::move(c));
}

Pdf417Polynomial Pdf417Polynomial::multiply(const Pdf417Polynomial& other) const {
    if (isZero() || other.isZero()) return zero();
    std::vector<int32_t> product(coefficients_.size() + other.coefficients_.size() - 1, 0);
    for (size_t i = 0; i < coefficients_.size(); ++i) {
        for (size_t j = 0; j < other.coefficients_.size(); ++j) {
            // Index i + j collects the terms of equal power, since both lists start at their
            // highest degree. Reducing at each step keeps the sums small.
            product[i + j] = Pdf417Field::add(product[i + j], Pdf417Field::multiply(coefficients_[i], other.coefficients_[j]));
        }
    }
    return trimmed(std::move(product));
}

Pdf417Polynomial Pdf417Polynomial::multiplyByScalar(int32_t scalar) const {
    if (scalar == 1) return *this;
    if (scalar == 0) return zero();
    std::vector<int32_t> c(coefficients_.size());
    for (size_t i = 0; i < c.size(); ++i) c[i] = Pdf417Field::multiply(coefficients_[i], scalar);
    return trimmed(std::move(c));
}

Result<Pdf417Polynomial> Pdf417Polynomial::multiplyByMonomial(int32_t degree, int32_t coefficient) const {
    if (degree < 0) return kFailure;
    if (coefficient == 0 || isZero()) return zero();
    // The zeros left at the end are the shift by x^degree: {2, 3} times 4x^2 gives {8, 12, 0, 0}.
    std::vector<int32_t> c(coefficients_.size() + static_cast<size_t>(degree), 0);
    for (size_t i = 0; i < coefficients_.size(); ++i) c[i] = Pdf417Field::multiply(coefficients_[i], coefficient);
    return trimmed(std::move(c));
}

Pdf417Polynomial Pdf417Polynomial::derivative() const {
    const int32_t e = degree();
    if (e == 0) return zero();
    std::vector<int32_t> c(static_cast<size_t>(e));
    // The term of x^i moves to x^(i - 1) with factor i: {5, 3, 7} becomes {10, 3}. The factor is
    // reduced because multiply looks it up in a table of 929 entries.
    for (int32_t i = 1; i <= e; ++i) c[static_cast<size_t>(e - i)] = Pdf417Field::multiply(coefficient(i), i % Pdf417Field::kModulus);
    return trimmed(std::move(c));
}

}  // namespace qzx::barcode
