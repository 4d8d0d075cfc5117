/*
 * Builds exponent and logarithm tables for finite fields of size 2^m and does polynomial
 * arithmetic over them. Coefficients are stored from the highest degree down, and results that
 * could gain leading zeros pass through create, which strips them. Each predefined field is a
 * single static object, and operations on two polynomials require both to refer to the same one.
 * Addition is XOR throughout, so it also serves as subtraction.
 */
#include "barcode/common/GaloisField.h"

#include <algorithm>

namespace qzx::barcode {

GaloisField::GaloisField(int32_t primitive, int32_t size, int32_t generatorBase)
    : primitive_(primitive), size_(size), generatorBase_(generatorBase) {
    const int32_t period = size - 1;
    // Two periods are stored so that the sum of two logarithms, at most 2 * period - 2, is a valid
    // index without reduction.
    expTable_.assign(2 * static_cast<size_t>(period), 0);
    logTable_.assign(static_cast<size_t>(size), 0);
    int32_t x = 1;
    for (int32_t i = 0; i < 2 * period; ++i) {
        expTable_[static_cast<size_t>(i)] = x;
        x <<= 1;
        // Reduces by the primitive polynomial; the mask needs size to be a power of two. With
        // 0x11D and 256, x = 128 doubles to 256 and becomes 29.
        if (x >= size) x = (x ^ primitive) & (size - 1);
    }
    // Covers one period only, since the second would overwrite each logarithm with a larger one.
    // Zero has no logarithm, and its slot just keeps the initial 0.
    for (int32_t i = 0; i < size - 1; ++i) logTable_[static_cast<size_t>(expTable_[static_cast<size_t>(i)])] = i;
}

const GaloisField& GaloisField::qrCode() {
    static const GaloisField field(0x11D, 256, 0);
    return field;
}

const GaloisField& GaloisField::dataMatrix() {
    static const GaloisField field(0x12D, 256, 1);
    return field;
}

const GaloisField& GaloisField::aztecParameter() {
    static const GaloisField field(0x13, 16, 1);
    return field;
}

const GaloisField& GaloisField::aztecData6() {
    static const GaloisField field(0x43, 64, 1);
    return field;
}

const GaloisField& GaloisField::aztecData10() {
    static const GaloisField field(0x409, 1024, 1);
    return field;
}

const GaloisField& GaloisField::aztecData12() {
    static const GaloisField field(0x1069, 4096, 1);
    return field;
}

Result<GaloisPolynomial> GaloisField::buildMonomial(int32_t degree, int32_t coefficient) const {
    return GaloisPolynomial::monomial(*this, degree, coefficient);
}

GaloisPolynomial GaloisField::getZero() const { return GaloisPolynomial::zero(*this); }

Result<GaloisPolynomial> GaloisPolynomial::create(const GaloisField& field, std::vector<int32_t> coefficients) {
    if (coefficients.empty()) return kFailure;
    // {0, 0, 5, 1} becomes {5, 1}, so the first coefficient is nonzero except in the zero
    // polynomial.
    if (coefficients.size() > 1 && coefficients[0] == 0) {
        const auto first = std::find_if(coefficients.begin(), coefficients.end(), [](int32_t c) { return c != 0; });
        if (first == coefficients.end()) return zero(field);
        coefficients.erase(coefficients.begin(), first);
    }
    return GaloisPolynomial(field, std::move(coefficients));
}

Result<GaloisPolynomial> GaloisPolynomial::monomial(const GaloisField& field, int32_t degree, int32_t coefficient) {
    if (degree < 0) return kFailure;
    if (coefficient == 0) return zero(field);
    std::vector<int32_t> c(static_cast<size_t>(degree) + 1, 0);
    // Degree 2 with coefficient 7 gives {7, 0, 0}.
    c[0] = coefficient;
    return GaloisPolynomial(field, std::move(c));
}

int32_t GaloisPolynomial::valueAt(int32_t a) const noexcept {
    if (a == 0) return coefficient(0);
    // Powers of 1 are all 1, so the value is the XOR of the coefficients.
    if (a == 1) {
        int32_t result = 0;
        for (int32_t c : coefficients_) result ^= c;
        return result;
    }
    int32_t result = coefficients_[0];
    // Horner's rule: in the qrCode field, {3, 2, 1} at 2 goes from 3 to 6 ^ 2 = 4, then to 8 ^ 1 =
    // 9.
    for (size_t i = 1; i < coefficients_.size(); ++i) result = field_->multiply(a, result) ^ coefficients_[i];
    return result;
}

Result<GaloisPolynomial> GaloisPolynomial::addOrSubtract(const GaloisPolynomial& other) const {
    if (field_ != other.field_) return kFailure;
    if (isZero()) return other;
    if (other.isZero()) return *this;
    const std::vector<int32_t>& small = coefficients_.size() < other.coefficients_.size() ? coefficients_
                                                                                            : other.coefficients_;
    const std::vector<int32_t>& large = coefficients_.size() < other.coefficients_.size() ? other.coefficients_
                                                                                            : coefficients_;
    std::vector<int32_t> sum(large);
    // Lines up the constant terms at the end: {5, 0, 1} plus {3, 2} has offset 1 and gives {5, 3,
    // 3}.
    const size_t offset = large.size() - small.size();
    for (size_t i = 0; i < small.size(); ++i) sum[offset + i] ^= small[i];
    // Equal leading terms cancel, as {5, 1} plus {5, 2} gives {0, 3}, which create trims to {3}.
    return create(*field_, std::move(sum));
}

Result<GaloisPolynomial> GaloisPolynomial::multiply(const GaloisPolynomial& other) const {
    if (field_ != other.field_) return kFailure;
    if (isZero() || other.isZero()) return zero(*field_);
    std::vector<int32_t> product(coefficients_.size() + other.coefficients_.size() - 1, 0);
    for (size_t i = 0; i < coefficients_.size(); ++i) {
        for (size_t j = 0; j < other.coefficients_.size(); ++j) {
            product[i + j] ^= field_->multiply(coefficients_[i], other.coefficients_[j]);
        }
    }
    return create(*field_, std::move(product));
}

GaloisPolynomial GaloisPolynomial::multiplyByScalar(int32_t scalar) const {
    if (scalar == 1) return *this;
    if (scalar == 0) return zero(*field_);
    std::vector<int32_t> product(coefficients_.size());
    for (size_t i = 0; i < coefficients_.size(); ++i) product[i] = field_->multiply(coefficients_[i], scalar);
    // The product has as many coefficients as this polynomial, so it is not empty and create
    // returns a value.
    return create(*field_, std::move(product)).value();
}

Result<GaloisPolynomial> GaloisPolynomial::multiplyByMonomial(int32_t degree, int32_t coefficient) const {
    if (degree < 0) return kFailure;
    if (coefficient == 0) return zero(*field_);
    // The extra zeros at the end raise the degree: {3, 1} times the monomial of degree 2 and
    // coefficient 2 gives {6, 2, 0, 0}.
    std::vector<int32_t> product(coefficients_.size() + static_cast<size_t>(degree), 0);
    for (size_t i = 0; i < coefficients_.size(); ++i) product[i] = field_->multiply(coefficients_[i], coefficient);
    return create(*field_, std::move(product));
}

}  // namespace qzx::barcode
