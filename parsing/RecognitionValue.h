#pragma once
// A recognition record whose values are named and typed: what the public
// layer's legacy, dictionary-shaped result is made from.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"
#include "ocr/result/OcrResult.h"
#include "parsing/RecognitionData.h"
#include "parsing/parsers/DateParser.h"

namespace qzx {

/// One value of a record: a type code and the payload of that type.
struct RecognitionValue {
    enum Type : std::uint32_t {
        RECOGNITION_VALUE_NONE = 0,
        RECOGNITION_VALUE_BOOL = 1,
        RECOGNITION_VALUE_INT = 2,
        RECOGNITION_VALUE_STRING = 3,
        RECOGNITION_VALUE_QUADRANGLE = 4,
        /// A kind the public layer does not convert.
        RECOGNITION_VALUE_OTHER = 5,
        RECOGNITION_VALUE_OCR = 6,
        RECOGNITION_VALUE_DATE = 7,
        RECOGNITION_VALUE_BYTES = 8,
        RECOGNITION_VALUE_IMAGE = 9,
    };
    using Payload = std::variant<std::monostate, bool, std::int32_t, std::string, Quadrangle, ocr::OcrResult,
                                 parser::Date, std::vector<std::uint8_t>, cv::Mat>;

    /// Any code; readers treat codes they do not know as none.
    std::uint32_t type_ = RECOGNITION_VALUE_NONE;
    Payload value_;
};

/// A counted record of named values, ordered by name.
class RecognitionValueData : public RecognitionData {
public:
    std::map<std::string, RecognitionValue, std::less<>> values_;
};

}  // namespace qzx
