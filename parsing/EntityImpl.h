#pragma once
// Helpers shared by the templates that bind an entity's settings, result and
// private implementation (recognizers, detectors, parsers, processors).

#include <memory>
#include <type_traits>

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

}  // namespace qzx
