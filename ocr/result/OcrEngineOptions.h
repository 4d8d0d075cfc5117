#pragma once
// The option head that the classic and the deep engine's options begin with.

#include <cstdint>

#include "ocr/result/OcrCharKey.h"

namespace ocr {

struct OcrEngineOptions {
    /// At most this many alternatives per output character.
    uint8_t maxCharAlternatives_ = 0;
    uint32_t maxCharsExpected_ = 0;
    bool colorDropoutEnabled_ = false;
    /// Characters the engine may return; empty means every character.
    OcrCharKeySet whitelist_;
};

/// Merges `from` into `into`: the larger limits, colour dropout only when both
/// ask for it, and the union of the whitelists unless either allows every
/// character (then the merge allows every character too).
void mergeOcrEngineOptions(OcrEngineOptions& into, const OcrEngineOptions& from);

}  // namespace ocr
