#pragma once
// Debug records of one classic-engine run, one per stage: durations in
// milliseconds plus the stage's intermediate images and results. A record
// writes itself as members of a JSON object and adds its images and results
// (as OCR result XML) as named artefacts to a Cfs.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/runtime/Cfs.h"
#include "ocr/result/OcrResult.h"

namespace ocr {

using StageJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

/// Base of the four stage records; the analyzer owns them through it.
class OcrStageRecord {
public:
    enum Kind : int32_t { kPreprocessing = 0, kSegmentation = 1, kClassification = 2, kPostprocessing = 3 };

    virtual ~OcrStageRecord() = default;

    /// Writes the record's members into the writer's open object and adds its
    /// artefacts to `artefacts`, each named by a fixed prefix, `index` in
    /// decimal and a line feed; that name is also the value of the matching
    /// "..._path" member. A failed add does not stop the member being written.
    virtual void write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const = 0;
    virtual int32_t kind() const = 0;
};

class PreprocessingStageRecord : public OcrStageRecord {
public:
    void write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const override;
    int32_t kind() const override { return kPreprocessing; }

    float preprocessingDuration_ = 0.0f;
    float contrastFilterDuration_ = 0.0f;
    float textDetectionDuration_ = 0.0f;
    float imageProcessingDuration_ = 0.0f;
    /// 8-bit single-channel, the record's own continuous copy.
    cv::Mat processedImage_;
};

class SegmentationStageRecord : public OcrStageRecord {
public:
    void write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const override;
    int32_t kind() const override { return kSegmentation; }

    float segmentationDuration_ = 0.0f;
    float floodfillDuration_ = 0.0f;
    float blockGroupingDuration_ = 0.0f;
    float wordGroupingDuration_ = 0.0f;
    float lineGroupingDuration_ = 0.0f;
    /// 8-bit single-channel: 255 on every component pixel, 0 elsewhere.
    cv::Mat floodfillImage_;
    /// Every character candidate in one line, before grouping.
    OcrResult floodfillResult_;
    /// The segmenter's blocks, lines and characters.
    OcrResult groupingResult_;
};

class ClassificationStageRecord : public OcrStageRecord {
public:
    void write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const override;
    int32_t kind() const override { return kClassification; }

    float classificationDuration_ = 0.0f;
    /// The options asked for the upside-down reading as well.
    bool detectionEnabled_ = false;
    /// The upside-down reading was kept.
    bool imageFlipped_ = false;
    OcrResult uprightResult_;
    OcrResult flippedResult_;
};

class PostprocessingStageRecord : public OcrStageRecord {
public:
    void write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const override;
    int32_t kind() const override { return kPostprocessing; }

    /// Index of the post-processor, 0 to 14 (see postprocessorNames).
    int32_t postprocessorType_ = 0;
    float postprocessingDuration_ = 0.0f;
    bool changed_ = false;
    OcrResult originalResult_;
    OcrResult processedResult_;
};

/// Post-processor names by type index, 0 "candidate_filter_postprocessor" to
/// 14 "word_postprocessor".
const std::vector<std::string>& postprocessorNames();

}  // namespace ocr
