#pragma once
// Options of one run of the classic engine.

#include <cstdint>

#include "ocr/result/OcrEngineOptions.h"

namespace ocr {

/// A plain value; a run only reads it. Every field starts at the value the
/// public options object starts with, so a default-built set is usable as is.
struct TarvicEngineOptions : OcrEngineOptions {
    TarvicEngineOptions() : OcrEngineOptions{0, 600, true, {}} {}

    bool wordProcessingEnabled_ = true;
    bool dictionaryEnabled_ = false;
    /// The public interface calls it image processing.
    bool advancedImageProcessingEnabled_ = true;
    bool removeNonTextLinesEnabled_ = false;
    bool detectFlippedTextEnabled_ = false;
    bool noisePostprocessingEnabled_ = false;
    bool casePostprocessorEnabled_ = true;
    bool ratioPostprocessorEnabled_ = true;
    /// Also read by the horizontal split post-processor.
    bool cutoffCharFilterEnabled_ = true;
    bool verticalSplitPostprocessorEnabled_ = true;
    bool horizontalSplitPostprocessorEnabled_ = true;
    /// Degrees; the largest angle at which line clusters are joined.
    float lineClusteringMaxAngle_ = 6.5f;
    /// Dictionary language; 10 stands for every language.
    uint8_t language_ = 10;
    /// The document type whose model set is used (see documentTypeNames()).
    uint8_t documentType_ = 15;
    uint8_t minimalCharHeight_ = 0;
    uint8_t maximalCharHeight_ = 255;
    uint8_t minimalLineHeight_ = 15;
    uint16_t maximalLineHeight_ = 200;
};

/// The options machine-readable zones are read with: the zone model
/// (document type 11), no word post-processing (a zone line mixes letters
/// and digits anywhere), no colour drop-out, no advanced image processing,
/// turned text looked for, glyphs and lines from 10 to 100 pixels high and
/// room for a whole zone's characters. The rest stays as the engine starts.
inline TarvicEngineOptions zoneReaderOptions() {
    TarvicEngineOptions o;
    o.maxCharsExpected_ = 500;
    o.colorDropoutEnabled_ = false;
    o.wordProcessingEnabled_ = false;
    o.advancedImageProcessingEnabled_ = false;
    o.detectFlippedTextEnabled_ = true;
    o.documentType_ = 11;
    o.minimalCharHeight_ = 10;
    o.maximalCharHeight_ = 100;
    o.minimalLineHeight_ = 10;
    o.maximalLineHeight_ = 100;
    return o;
}

}  // namespace ocr
