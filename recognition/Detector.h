#pragma once
// The detector interface (an entity that locates a document or a
// travel-document zone in a frame) and the template that binds a detector's
// settings, result and private implementation.

#include <cstdint>
#include <utility>

#include "parsing/Entity.h"
#include "parsing/EntityImpl.h"

namespace qzx {

class RecognitionContext;

class Detector : public Entity {
public:
    /// Detects on the context's frame; returns true when the run was
    /// cancelled (the delegate's cancel flag).
    virtual bool detect(RecognitionContext& context) = 0;
    virtual std::uint32_t detectorId() const = 0;

    void* settings_ = nullptr;
    void* lastResult_ = nullptr;

protected:
    Detector() = default;
    Detector(const Detector&) = default;
    Detector& operator=(const Detector&) = default;
    ~Detector() = default;
};

/// Concrete detector of kind T. T provides `Settings`, `Result`, `Impl` and
/// `kDetectorId`; `detect` is an explicit specialization written beside T.
/// `Base` is Detector or an interface derived from it. takeOver terminates
/// the other detector and initializes this one.
template <class T, class Base = Detector>
class DetectorImpl : public EntityShell<T, Base> {
    using Shell = EntityShell<T, Base>;

public:
    using typename Shell::Settings;
    using typename Shell::Result;
    using typename Shell::Impl;
    using Shell::settings_;
    using Shell::result_;
    using Shell::pImpl_;

    explicit DetectorImpl(Settings settings = Settings{}) : Shell(std::move(settings)) {}
    DetectorImpl(const DetectorImpl&) = default;

    void initialize() override {
        result_ = Result{};
        pImpl_ = makeEntityImpl<Impl>(settings_);
    }
    void terminate() override { pImpl_.reset(); }
    void reset(bool hard) override {
        result_ = Result{};
        if (pImpl_) resetEntityImpl(*pImpl_, hard);
    }
    void reconfigure() override {
        if (!pImpl_) return;
        pImpl_ = makeEntityImpl<Impl>(settings_);
        result_ = Result{};
    }
    void takeOver(Entity& other) override {
        other.terminate();
        initialize();
    }

    bool detect(RecognitionContext& context) override;
    std::uint32_t detectorId() const override { return T::kDetectorId; }
};

}  // namespace qzx
