#pragma once
// One text region found by the text detector.

#include <vector>

#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

struct TextRegion {
    /// In the order the detector collected them.
    std::vector<TarvicRun> runs;
    /// Lighter than its surroundings (light text on a dark ground).
    bool lightOnDark = false;
};

}  // namespace ocr
