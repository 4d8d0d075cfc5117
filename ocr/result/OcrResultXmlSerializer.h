#pragma once
// The XML form of OCR results, written into debug records and read back.

#include <string>

#include "ocr/result/OcrResult.h"

namespace ocr {

/// Elements "ocrResult" > "ocrBlock" > "ocrLine" > "ocrChar" > ("boundingBox",
/// "variants" > "variantChar"). Fonts are written and read by name. Scores,
/// line/block/page boxes, `flipped_` and `transform_` are not written.
class OcrResultXmlSerializer {
public:
    static constexpr int kOk = 0;
    /// Missing, empty or malformed text.
    static constexpr int kMalformedText = 27;
    /// No top-level "ocrResult" element.
    static constexpr int kNoResultElement = 28;

    virtual ~OcrResultXmlSerializer() = default;

    /// The indented document; `status` becomes 0.
    virtual std::string write(const OcrResult& result, int& status);

    /// Parses NUL-terminated UTF-8 text (a byte-order mark is accepted). On
    /// failure `status` is 27 or 28 and the result is empty; otherwise 0, and
    /// every box is recomputed from the characters read.
    virtual OcrResult read(const char* text, int& status);
};

}  // namespace ocr
