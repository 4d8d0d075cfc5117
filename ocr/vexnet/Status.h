#pragma once
// What a forward pass reports: success, or the fixed text of its failure.
// The network runtime never throws; a layer that cannot compute its output
// returns a failure and creates nothing, and the caller logs the text.

namespace vexnet {

class [[nodiscard]] Status {
public:
    /// Success.
    constexpr Status() = default;
    /// A failure carrying `message`, a text with static storage.
    static constexpr Status failure(const char* message) { return Status(message); }

    constexpr bool ok() const { return message_ == nullptr; }
    /// The failure's text; "" on success.
    constexpr const char* message() const { return message_ == nullptr ? "" : message_; }

private:
    constexpr explicit Status(const char* message) : message_(message) {}
    const char* message_ = nullptr;
};

}  // namespace vexnet
