#pragma once
// Photographed zones of zone_readrate, read by the zone model as the
// travel-document reader reads them.

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "core/runtime/ResourceBundle.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "tools/tarvic-models/ZoneText.h"

namespace ocr {

/// The read and the true text (lines joined, white space and line feeds
/// left out) of the 0-based `index`th zone of `layout` of zone_readrate's
/// --seed=`seed`, read with the travel-document reader's options.
inline std::pair<std::string, std::string> readZoneSample(uint32_t seed, int layout, int index) {
    using namespace rendering;
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    std::mt19937 rng(seed * 7919u + uint32_t(layout));
    ZoneSample sample;
    for (int z = 0; z <= index; ++z) sample = zoneSample(rng, layout, z % 2, false);
    TarvicEngine engine;
    const TarvicEngineOptions options = zoneReaderOptions();
    OcrEngineDelegate delegate;
    std::string text = engine.recognize(sample.zone.image, options, delegate).text();
    text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\n'; }), text.end());
    std::string truth;
    for (const std::string& line : sample.lines) truth += line;
    qzx::setResourcesBundlePath("");
    return {text, truth};
}

}  // namespace ocr
