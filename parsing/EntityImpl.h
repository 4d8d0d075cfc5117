#pragma once
// Helpers shared by the templates that bind an entity's settings, result and
// private implementation (recognizers, detectors, parsers, processors).

#include <memory>
#include <type_traits>
#include <utility>

namespace qzx {

/// What takeOver does with the other entity's implementation.
enum class EntityImplReuseLevel {
    /// The two entities exchange implementations; the receiver rebuilds the
    /// one it got when the settings differ.
    Supported,
    /// The other entity is terminated and this one initialized.
    Disabled,
};

/// Builds a private implementation from the settings when it takes them,
/// else default-constructs it.
template <class Impl, class Settings>
std::unique_ptr<Impl> makeEntityImpl(const Settings& settings) {
    if constexpr (std::is_constructible_v<Impl, const Settings&>) {
        return std::make_unique<Impl>(settings);
    } else {
        return std::make_unique<Impl>();
    }
}

/// Empties the per-run state of an implementation that keeps any.
template <class Impl>
void resetEntityImpl(Impl& impl, bool hard) {
    if constexpr (requires { impl.reset(hard); }) {
        impl.reset(hard);
    } else if constexpr (requires { impl.reset(); }) {
        impl.reset();
    }
}

/// The members every concrete entity holds on top of its interface `Base` (an
/// Entity with untyped `settings_` and `lastResult_` pointers): the settings,
/// the result and the private implementation of kind T, which provides
/// `Settings`, `Result` and `Impl`. The interface's pointers always lead to
/// this object's own settings and result, also in a copy. The entity is in use
/// while the implementation exists. The other lifecycle operations stay with
/// each concrete template: their rules differ, and a kind may specialize them
/// there.
template <class T, class Base>
class EntityShell : public Base {
public:
    using Settings = typename T::Settings;
    using Result = typename T::Result;
    using Impl = typename T::Impl;

    bool isInUse() const override { return pImpl_ != nullptr; }

    Settings settings_;
    Result result_;
    std::unique_ptr<Impl> pImpl_;

protected:
    /// `baseArgs` go to the interface's constructor.
    template <class... BaseArgs>
    explicit EntityShell(Settings settings, BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), settings_(std::move(settings)) {
        bind();
    }
    /// A copy takes the settings (and what the interface copies), never the
    /// result or the implementation.
    EntityShell(const EntityShell& other) : Base(other), settings_(other.settings_) { bind(); }
    EntityShell& operator=(const EntityShell&) = delete;
    ~EntityShell() = default;

private:
    void bind() {
        Base::settings_ = &settings_;
        Base::lastResult_ = &result_;
    }
};

}  // namespace qzx
