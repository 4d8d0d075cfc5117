/*
 * Combines the settings of two engine requests into one that serves both.
 */
#include "ocr/result/OcrEngineOptions.h"

#include <algorithm>

namespace ocr {

void mergeOcrEngineOptions(OcrEngineOptions& into, const OcrEngineOptions& from) {
    into.maxCharAlternatives_ = std::max(into.maxCharAlternatives_, from.maxCharAlternatives_);
    into.maxCharsExpected_ = std::max(into.maxCharsExpected_, from.maxCharsExpected_);
    into.colorDropoutEnabled_ = into.colorDropoutEnabled_ && from.colorDropoutEnabled_;
    // An empty whitelist already allows every character, so a plain union with it would wrongly
    // narrow the choice to the other list.
    if (into.whitelist_.empty() || from.whitelist_.empty()) {
        into.whitelist_.clear();
    } else {
        into.whitelist_ = unionOfCharKeys(into.whitelist_, from.whitelist_);
    }
}

}  // namespace ocr
