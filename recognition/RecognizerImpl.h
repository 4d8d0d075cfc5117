#pragma once
// The template that binds a recognizer's settings, result and private
// implementation. T describes the recognizer:
//   struct T {
//       struct Settings {...};              // compared with == for takeOver
//       struct Result : EntityResult {...};
//       struct Impl {...};                  // built from Settings when it takes them
//       static constexpr std::uint32_t kRecognizerId = ...;
//       static constexpr Recognizer_v2::Descriptor kDescriptor{...};
//   };
// `recognize` is an explicit specialization written beside each T; any
// lifecycle operation but isInUse (or `rebuildImpl`, what a Supported takeOver
// does with differing settings) may be specialized there as well.

#include <memory>
#include <utility>

#include "core/runtime/Log.h"
#include "parsing/EntityImpl.h"
#include "recognition/Recognizer.h"

namespace qzx {

template <EntityImplReuseLevel Level>
struct RecognizerImplTraits {
    static constexpr EntityImplReuseLevel reuseLevel = Level;
};

template <class T, class Traits>
class RecognizerImpl : public EntityShell<T, Recognizer_v2> {
    using Shell = EntityShell<T, Recognizer_v2>;

public:
    using typename Shell::Settings;
    using typename Shell::Result;
    using typename Shell::Impl;
    using Shell::settings_;
    using Shell::result_;
    using Shell::pImpl_;

    explicit RecognizerImpl(Settings settings = Settings{}) : Shell(std::move(settings), T::kDescriptor) {}
    // A copy takes the settings and the descriptor, never the result or the
    // implementation.
    RecognizerImpl(const RecognizerImpl&) = default;

    /// Empties the result and replaces the implementation with a new one.
    void initialize() override {
        result_ = Result{};
        pImpl_ = makeEntityImpl<Impl>(settings_);
    }
    void terminate() override { pImpl_.reset(); }
    /// Empties the result and, in use, the implementation's per-run state.
    void reset(bool hard) override {
        result_ = Result{};
        if (pImpl_) resetEntityImpl(*pImpl_, hard);
    }
    /// In use: rebuilds the implementation from the settings and empties the
    /// result.
    void reconfigure() override {
        if (!pImpl_) return;
        rebuildImpl();
        result_ = Result{};
    }
    void takeOver(Entity& other) override {
        if constexpr (Traits::reuseLevel == EntityImplReuseLevel::Supported) {
            if (&other == this) return;
            auto* same = dynamic_cast<RecognizerImpl*>(&other);
            if (same == nullptr) {
                QZX_LOG(kLogError, "Cannot take over an entity of another type");
                return;
            }
            std::swap(pImpl_, same->pImpl_);
            if (pImpl_ && !(settings_ == same->settings_)) rebuildImpl();
        } else {
            other.terminate();
            initialize();
        }
    }

    void recognize(RecognitionContext& context) override;
    std::uint32_t recognizerId() const override { return T::kRecognizerId; }

    /// Makes the implementation follow the current settings.
    void rebuildImpl() { pImpl_ = makeEntityImpl<Impl>(settings_); }
};

}  // namespace qzx
