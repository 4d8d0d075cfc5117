#pragma once
// Reduces every run of whitespace in a line to one position and drops lines
// and blocks left without text.

#include "ocr/result/OcrResult.h"

namespace ocr {

class WhitespaceNormalizer {
public:
    virtual ~WhitespaceNormalizer() = default;
    /// Lines are trimmed, ordered by x and their whitespace runs merged into
    /// one position spanning the run; every kept line ends with a line feed
    /// and the first kept line also starts with one.
    virtual void process(OcrResult& result);
};

}  // namespace ocr
