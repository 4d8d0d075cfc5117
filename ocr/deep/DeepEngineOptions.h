#pragma once
// Options of one run of the deep engine: the option head shared with the
// classic engine, the network to run, its decoder thresholds and what the
// parser group's OCR step does with the characters (layout, height filters).

#include <cstdint>
#include <utility>

#include "ocr/deep/DeepOcrModel.h"
#include "ocr/result/Layouter.h"
#include "ocr/result/OcrEngineOptions.h"

namespace ocr {

/// The aligner and the spacer the characters of a reading are laid out with.
using LayouterParameters = std::pair<layouter::AlignerParameter, layouter::SpacerParameter>;

/// A plain value. Every field starts at the value the public options object
/// starts with, so a default-built set is usable as is. The engine itself
/// reads only `model_` and the two thresholds.
struct DeepEngineOptions : OcrEngineOptions {
    DeepEngineOptions() : OcrEngineOptions{0, 0xFFFFFFFFu, false, {}} {}

    /// Overlap above which the decoder suppresses a detection.
    float deepOcrPostprocessorNmsThreshold_ = 0.3f;
    /// Class probability a detection must reach to be kept.
    float deepOcrPostprocessorScoreThreshold_ = 0.15f;
    DeepOcrModel model_ = DeepOcrModel::General;
    LayouterParameters layouterParameters_{
        layouter::aligner::MaxOverlapAlignerParameter{0.1f, 1, 0.13f, 0.13f, 0.5f},
        layouter::spacer::AvgCharWidthSpacerParameter{0.44f}};
    /// Character and line height limits, as fractions of the region's height.
    float minimalCharHeight_ = 0.0f;
    float maximalCharHeight_ = 1.0f;
    float minimalLineHeight_ = 0.1f;
    float maximalLineHeight_ = 1.0f;
};

}  // namespace ocr
