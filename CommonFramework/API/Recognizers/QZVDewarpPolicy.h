#pragma once
// How tall the straightened image of a templating region is made: a fixed
// height, the region's own height with a ceiling, or the height at a
// resolution. The base class gives no policy of its own.

#include <cstdint>
#include <memory>

#include "recognition/templating/DewarpPolicy.h"

class QZVDewarpPolicy {
public:
    virtual ~QZVDewarpPolicy() = default;
    static std::shared_ptr<QZVDewarpPolicy> create() { return std::make_shared<QZVDewarpPolicy>(); }
    /// The native policy; the base class gives none (no usable height).
    virtual qzx::templating::DewarpPolicy getDewarpPolicy() const { return std::monostate{}; }
};

/// The region image is exactly this high.
class QZVFixedDewarpPolicy : public QZVDewarpPolicy {
public:
    /// A height outside 1 to 65535 raises "QZX(InvalidArgumentException)".
    static std::shared_ptr<QZVFixedDewarpPolicy> create(int64_t dewarpHeight = 100);
    explicit QZVFixedDewarpPolicy(uint16_t dewarpHeight) : dewarpHeight_(dewarpHeight) {}

    int64_t dewarpHeight() const { return dewarpHeight_; }
    qzx::templating::DewarpPolicy getDewarpPolicy() const override {
        return qzx::templating::dewarpPolicies::Fixed{dewarpHeight_};
    }

private:
    uint16_t dewarpHeight_;
};

/// The region keeps its own height in the frame, between 20 and this ceiling.
class QZVNoUpScalingDewarpPolicy : public QZVDewarpPolicy {
public:
    static constexpr uint16_t kMinAllowedDewarpHeight = 20;

    /// A ceiling outside 1 to 65535 raises "QZX(InvalidArgumentException)".
    static std::shared_ptr<QZVNoUpScalingDewarpPolicy> create(int64_t maxAllowedDewarpHeight = 400);
    explicit QZVNoUpScalingDewarpPolicy(uint16_t maxAllowedDewarpHeight)
        : maxAllowedDewarpHeight_(maxAllowedDewarpHeight) {}

    int64_t maxAllowedDewarpHeight() const { return maxAllowedDewarpHeight_; }
    qzx::templating::DewarpPolicy getDewarpPolicy() const override {
        return qzx::templating::dewarpPolicies::NoUpScaling{maxAllowedDewarpHeight_, kMinAllowedDewarpHeight};
    }

private:
    uint16_t maxAllowedDewarpHeight_;
};

/// The region's physical height at this many dots per inch.
class QZVDPIBasedDewarpPolicy : public QZVDewarpPolicy {
public:
    /// A value outside 100 to 400 raises "QZX(InvalidArgumentException)".
    static std::shared_ptr<QZVDPIBasedDewarpPolicy> create(int64_t desiredDPI = 250);
    explicit QZVDPIBasedDewarpPolicy(uint16_t desiredDPI) : desiredDPI_(desiredDPI) {}

    int64_t desiredDPI() const { return desiredDPI_; }
    qzx::templating::DewarpPolicy getDewarpPolicy() const override {
        return qzx::templating::dewarpPolicies::DPIBased{desiredDPI_};
    }

private:
    uint16_t desiredDPI_;
};
