#pragma once
// The record in which an extraction reports a value; also one entry of the
// value history that extracting parsers keep across frames.

#include <cstdint>
#include <string>

#include "ocr/result/Box.h"

namespace ode {

struct ElementValue {
    ElementValue() = default;
    ElementValue(const ElementValue&) = default;
    ElementValue& operator=(const ElementValue&) = default;
    virtual ~ElementValue() = default;

    /// Logs name, value, confidence and the empty flag, then the box.
    virtual void print() const;

    std::string value_;
    int32_t confidence_ = 0;
    /// Nothing was found, or the value counts as an empty field.
    bool empty_ = false;
    std::string name_;
    ocr::Box position_;
};

}  // namespace ode
