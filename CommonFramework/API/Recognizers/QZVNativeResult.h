#pragma once
// What a value of a recognition result offers in two forms: its natural
// value, and text.

#include <any>
#include <string>

class QZVNativeResult {
public:
    virtual ~QZVNativeResult() = default;
    /// The value in its natural form (empty when there is none).
    virtual std::any nativeResult() const = 0;
    /// The value as text.
    virtual std::string stringResult() const = 0;
};
