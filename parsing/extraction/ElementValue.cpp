/*
 * Writes a value record to the log at error level, with the box in a separate call after the text
 * fields.
 */
#include "parsing/extraction/ElementValue.h"

#include "core/runtime/Log.h"

namespace ode {

void ElementValue::print() const {
    QZX_LOG(qzx::kLogError, "Name: %s, Value: %s, confidence: %d, empty? %d, position:", name_.c_str(),
            value_.c_str(), confidence_, empty_ ? 1 : 0);
    ocr::Box::log(position_, 0, "");
}

}  // namespace ode
