#pragma once
// The prime field GF(929) of PDF417 error correction (generator 3) and
// polynomials over it. All arithmetic is modulo 929: sums and differences are
// not exclusive or. The tables are built at compile time and are read-only.

#include "barcode/common/Result.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qzx::barcode {

class Pdf417Field {
public:
    static constexpr int32_t kModulus = 929;

    /// 3^i mod 929 for i = 0 .. 928 (so exp(0) = exp(928) = 1).
    static int32_t exp(int32_t i) noexcept { return tables().expTable[static_cast<size_t>(i)]; }
    /// Discrete logarithm of a non-zero element (log(0) is 0 and never used
    /// for a product).
    static int32_t log(int32_t a) noexcept { return tables().logTable[static_cast<size_t>(a)]; }

    static int32_t add(int32_t a, int32_t b) noexcept { return (a + b) % kModulus; }
    static int32_t subtract(int32_t a, int32_t b) noexcept { return (a - b + kModulus) % kModulus; }
    static int32_t negate(int32_t a) noexcept { return (kModulus - a) % kModulus; }
    /// Product through the exp and log tables; 0 when either factor is 0.
    static int32_t multiply(int32_t a, int32_t b) noexcept {
        if (a == 0 || b == 0) return 0;
        return exp((log(a) + log(b)) % (kModulus - 1));
    }
    /// Inverse of a non-zero element; callers test for 0 first.
    static int32_t inverse(int32_t a) noexcept { return exp(kModulus - 1 - log(a)); }

private:
    struct Tables {
        std::array<int32_t, kModulus> expTable{};
        std::array<int32_t, kModulus> logTable{};
    };
    static const Tables& tables() noexcept;
};

/// A polynomial over GF(929), coefficients highest degree first. The first
/// coefficient is non-zero except in the zero polynomial, whose list is
/// exactly [0].
class Pdf417Polynomial {
public:
    /// Fails for an empty list; drops leading zeros.
    static Result<Pdf417Polynomial> create(std::vector<int32_t> coefficients);
    static Pdf417Polynomial zero() { return Pdf417Polynomial({0}); }
    static Pdf417Polynomial one() { return Pdf417Polynomial({1}); }
    /// coefficient x^degree; the zero polynomial for coefficient 0; fails for
    /// degree < 0.
    static Result<Pdf417Polynomial> monomial(int32_t degree, int32_t coefficient);

    const std::vector<int32_t>& coefficients() const noexcept { return coefficients_; }
    int32_t degree() const noexcept { return static_cast<int32_t>(coefficients_.size()) - 1; }
    bool isZero() const noexcept { return coefficients_[0] == 0; }
    int32_t leadingCoefficient() const noexcept { return coefficients_[0]; }
    /// Coefficient of x^d (0 outside the polynomial).
    int32_t coefficient(int32_t d) const noexcept {
        if (d < 0 || d > degree()) return 0;
        return coefficients_[coefficients_.size() - 1 - static_cast<size_t>(d)];
    }

    int32_t valueAt(int32_t a) const noexcept;
    Pdf417Polynomial add(const Pdf417Polynomial& other) const;
    Pdf417Polynomial negative() const;
    Pdf417Polynomial subtract(const Pdf417Polynomial& other) const { return other.isZero() ? *this : add(other.negative()); }
    Pdf417Polynomial multiply(const Pdf417Polynomial& other) const;
    Pdf417Polynomial multiplyByScalar(int32_t scalar) const;
    /// This polynomial times coefficient x^degree; fails for degree < 0.
    Result<Pdf417Polynomial> multiplyByMonomial(int32_t degree, int32_t coefficient) const;
    /// Formal derivative (the zero polynomial for a constant).
    Pdf417Polynomial derivative() const;

private:
    explicit Pdf417Polynomial(std::vector<int32_t> coefficients) : coefficients_(std::move(coefficients)) {}
    static Pdf417Polynomial trimmed(std::vector<int32_t> coefficients);

    std::vector<int32_t> coefficients_;
};

}  // namespace qzx::barcode
