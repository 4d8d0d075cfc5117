#pragma once
// The exception the public layer raises for misuse: a name such as
// "QZX(IllegalModificationException)" and a human-readable reason. Only the
// public layer throws; the native core reports failures through states.

#include <exception>
#include <string>

/// Names of the exceptions the public layer raises.
inline constexpr const char* kQZVIllegalModificationException = "QZX(IllegalModificationException)";
inline constexpr const char* kQZVInvalidArgumentException = "QZX(InvalidArgumentException)";
inline constexpr const char* kQZVMissingSettingsException = "QZX(MissingSettingsException)";
/// Raised for objects built in a way their class does not support.
inline constexpr const char* kQZVInternalInconsistencyException = "NSInternalInconsistencyException";

class QZVException : public std::exception {
public:
    QZVException(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}

    const std::string& name() const noexcept { return name_; }
    const std::string& reason() const noexcept { return reason_; }
    /// The reason.
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string name_;
    std::string reason_;
};
