#pragma once
// Result records of the symbol decoders: a success flag and either the value
// or an 8-bit status. Every failure made by the decoders carries status 0;
// a caller that fails because a callee failed passes the callee's status on.

#include <cassert>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace qzx::barcode {

/// A failure with its status code.
struct Failure {
    uint8_t status = 0;
};
inline constexpr Failure kFailure{};

/// Marks success of a result record without value.
struct Success {};
inline constexpr Success kSuccess{};

template <class T>
class Result {
public:
    Result(T value) : ok_(true), value_(std::move(value)) {}
    Result(Failure failure) : status_(failure.status) {}

    bool ok() const noexcept { return ok_; }
    explicit operator bool() const noexcept { return ok_; }
    uint8_t status() const noexcept { return status_; }
    Failure failure() const noexcept { return Failure{status_}; }

    /// The value. Callers test ok() first; for a failure a default-built
    /// value is returned where the type has one.
    T& value() & noexcept {
        ensureValue();
        return *value_;
    }
    const T& value() const& noexcept {
        if constexpr (std::is_default_constructible_v<T>) {
            if (!value_) {
                static const T fallback{};
                return fallback;
            }
        }
        assert(value_);
        return *value_;
    }
    T&& value() && noexcept {
        ensureValue();
        return std::move(*value_);
    }
    T* operator->() noexcept { return &value(); }
    const T* operator->() const noexcept { return &value(); }

private:
    void ensureValue() noexcept {
        if constexpr (std::is_default_constructible_v<T>) {
            if (!value_) value_.emplace();
        }
        assert(value_);
    }

    bool ok_ = false;
    uint8_t status_ = 0;
    std::optional<T> value_;
};

template <>
class Result<void> {
public:
    Result(Success) : ok_(true) {}
    Result(Failure failure) : status_(failure.status) {}

    bool ok() const noexcept { return ok_; }
    explicit operator bool() const noexcept { return ok_; }
    uint8_t status() const noexcept { return status_; }
    Failure failure() const noexcept { return Failure{status_}; }

private:
    bool ok_ = false;
    uint8_t status_ = 0;
};

}  // namespace qzx::barcode
