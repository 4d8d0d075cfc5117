#include "ocr/tarvic/postprocessing/CharFilterPostProcessor.h"

#include "core/runtime/Unicode.h"

namespace ocr {

namespace {

bool isSmallPunctuation(int32_t value) {
    switch (value) {
        case '"': case '\'': case ',': case '-': case '.': case '_': return true;
        default: return false;
    }
}

}  // namespace

bool CharFilterPostProcessor::shouldDelete(const TarvicChar& c, const TarvicEngineOptions& options) {
    const int32_t h = c.box_.height;
    const int32_t w = c.box_.width;
    if (h > int32_t(options.maximalCharHeight_)) return true;
    if (!isSmallPunctuation(c.value_) && h < int32_t(options.minimalCharHeight_)) return true;
    if (!c.certain_ && (h < 2 || w < 2)) return true;
    for (const TarvicCandidate& candidate : c.candidates_) {
        if (candidate.value == c.value_ && candidate.font == c.font_ && candidate.score == c.score_ &&
            candidate.status == 1) {
            if (h < 5 || w < 5) return true;
            break;
        }
    }
    const uint32_t code = uint32_t(c.value_) & 0xFFFFu;
    if (c.value_ >= 0 && (qzx::unicode::isUpper(code) || qzx::unicode::isDigit(code)) && h <= 9) return true;
    return false;
}

void CharFilterPostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions& options,
                                      OcrEngineDelegate&) {
    stamp(kCharFilterPostProcessor);
    removeChars(result, [&](const TarvicChar& c) { return shouldDelete(c, options); });
    result.calculateBox();
}

}  // namespace ocr
