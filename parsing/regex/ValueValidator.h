#pragma once
// A check on a candidate value that a parser plugs into its pattern.

#include <cstddef>

namespace ode {

class ValueValidator {
public:
    virtual ~ValueValidator() = default;
    /// 0 rejects, 1 accepts and marks the value as validated, any other
    /// value accepts.
    virtual int validate(const char* text, size_t length) = 0;
};

}  // namespace ode
