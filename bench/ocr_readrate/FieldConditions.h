#pragma once
// The conditions of the held-out and photo sets, drawn by the bench itself
// and apart from those the models are made with: fractional sizes between
// the training sizes, tracking, grey ink on grey paper, resampling and mild
// JPEG for the held-out set; for the photo set a printed field photographed
// by a phone (paper tone, coloured ink, light falling off across the field,
// perspective, tilt, camera blur, down-scaling, sensor noise, JPEG).

#include <random>
#include <string>

#include <opencv2/core.hpp>

#include "bench/ocr_readrate/BenchFont.h"

namespace ocrbench {

using Rng = std::mt19937;

/// A held-out field: grey, the text in `font` under held-out conditions.
cv::Mat heldOutField(const BenchFont& font, const std::string& text, Rng& rng);

/// How much harder than a plain photo a field is taken.
struct PhotoStress {
    /// Sensor noise sigma in grey levels; 0 draws it from the photo range.
    double noiseSigma = 0;
    /// The print's ink-to-paper contrast is multiplied by this.
    double contrast = 1;
};

/// A photographed field: grey, the text in `font` printed and photographed.
cv::Mat photoField(const BenchFont& font, const std::string& text, Rng& rng, const PhotoStress& stress = {});

}  // namespace ocrbench
