/*
 * Serialises the stage records for debugging. Each write puts plain values straight into the JSON,
 * while images and results go through writeImage and writeResult, which build one name and use it
 * both as the JSON value and as the artefact's name, so a reader can find the artefact from the
 * JSON. The helpers only add members: the caller opens and closes the object around them.
 */
#include "ocr/tarvic/engine/OcrStageRecord.h"

#include "core/runtime/StringHelpers.h"
#include "ocr/result/OcrResultXmlSerializer.h"

namespace ocr {

namespace {

// The line feed is part of the name: prefix "processed_image_" with index 3 gives
// "processed_image_3" followed by a line feed, and a lookup must include it.
std::string artefactName(const char* prefix, int32_t index) {
    std::string name(prefix);
    qzx::appendNumber(name, index);
    name.push_back('\n');
    return name;
}

// With a null reference the artefact is skipped, but the JSON still names it, as the path is
// written separately.
void addBytes(const qzx::CfsRef& artefacts, const std::string& name, const uint8_t* begin, const uint8_t* end) {
    if (artefacts) artefacts->add(name, begin, end);
}

void key(StageJsonWriter& writer, const char* name) { writer.Key(name); }

void duration(StageJsonWriter& writer, const char* name, float ms) {
    key(writer, name);
    writer.Double(static_cast<double>(ms));
}

void flag(StageJsonWriter& writer, const char* name, bool value) {
    key(writer, name);
    writer.Bool(value);
}

void path(StageJsonWriter& writer, const char* name, const std::string& value) {
    key(writer, name);
    // The length is passed explicitly, so the writer does not search for a terminating null.
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeResult(StageJsonWriter& writer, const char* pathKey, const char* prefix, int32_t index,
                 const OcrResult& result, const qzx::CfsRef& artefacts) {
    const std::string name = artefactName(prefix, index);
    path(writer, pathKey, name);
    int status = 0;
    const std::string xml = OcrResultXmlSerializer().write(result, status);
    const auto* bytes = reinterpret_cast<const uint8_t*>(xml.data());
    addBytes(artefacts, name, bytes, bytes + xml.size());
}

// Writes the path, then width and height; the artefact is the image's pixels
// row after row.
void writeImage(StageJsonWriter& writer, const char* pathKey, const char* prefix, int32_t index,
                const cv::Mat& image, const qzx::CfsRef& artefacts) {
    const std::string name = artefactName(prefix, index);
    path(writer, pathKey, name);
    // An empty image or one of another type adds no artefact, yet its path, width and height are
    // still written.
    if (!image.empty() && image.type() == CV_8UC1) {
        // Rows of a view into a larger image have gaps between them, so it is cloned to get one
        // unbroken block. total() counts pixels and equals the byte count only because CV_8UC1 has
        // one byte each: 640 by 480 gives 307200.
        const cv::Mat continuous = image.isContinuous() ? image : image.clone();
        addBytes(artefacts, name, continuous.data, continuous.data + continuous.total());
    }
    key(writer, "image_width");
    writer.Int(image.cols);
    key(writer, "image_height");
    writer.Int(image.rows);
}

}  // namespace

void PreprocessingStageRecord::write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const {
    duration(writer, "preprocessing_duration", preprocessingDuration_);
    duration(writer, "contrast_filter_duration", contrastFilterDuration_);
    duration(writer, "text_detection_duration", textDetectionDuration_);
    duration(writer, "image_processing_duration", imageProcessingDuration_);
    writeImage(writer, "processed_image_path", "processed_image_", index, processedImage_, artefacts);
}

void SegmentationStageRecord::write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const {
    duration(writer, "segmentation_duration", segmentationDuration_);
    duration(writer, "floodfill_duration", floodfillDuration_);
    duration(writer, "block_grouping_duration", blockGroupingDuration_);
    duration(writer, "word_grouping_duration", wordGroupingDuration_);
    duration(writer, "line_grouping_duration", lineGroupingDuration_);
    writeImage(writer, "floodfill_image_path", "floodfill_image_", index, floodfillImage_, artefacts);
    writeResult(writer, "floodfill_result_path", "floodfill_result_", index, floodfillResult_, artefacts);
    writeResult(writer, "grouping_result_path", "grouping_result_", index, groupingResult_, artefacts);
}

void ClassificationStageRecord::write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const {
    duration(writer, "classification_duration", classificationDuration_);
    flag(writer, "is_flipped_text_detection_enabled", detectionEnabled_);
    flag(writer, "is_image_flipped", imageFlipped_);
    // Both readings are written whatever the two flags say; a result that was not filled in is
    // written in its default state.
    writeResult(writer, "original_classification_result_path", "original_classification_result_", index,
                uprightResult_, artefacts);
    writeResult(writer, "flipped_classification_result_path", "flipped_classification_result_", index,
                flippedResult_, artefacts);
}

void PostprocessingStageRecord::write(int32_t index, StageJsonWriter& writer, const qzx::CfsRef& artefacts) const {
    const std::vector<std::string>& names = postprocessorNames();
    // A type outside the table is written as an empty name rather than read
    // past its end.
    const bool known = postprocessorType_ >= 0 && size_t(postprocessorType_) < names.size();
    // With 15 names, types 0 to 14 are known; 15 or -1 gives an empty string. The temporary string
    // made here lives until path returns.
    path(writer, "postprocessor_type", known ? names[size_t(postprocessorType_)] : std::string());
    duration(writer, "postprocessing_duration", postprocessingDuration_);
    flag(writer, "is_ocr_result_changed", changed_);
    writeResult(writer, "original_ocr_result_path", "original_ocr_result_", index, originalResult_, artefacts);
    writeResult(writer, "processed_ocr_result_path", "processed_ocr_result_", index, processedResult_, artefacts);
}

const std::vector<std::string>& postprocessorNames() {
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // position is the type index: inserting a name in the middle, even to keep the alphabetical
    // order, would shift the number of each one after it.
    static const std::vector<std::string> names = {
        "candidate_filter_postprocessor",
        "case_postprocessor",
        "char_filter_postprocessor",
        "char_joiner_postprocessor",
        "cutoff_line_filter_postprocessor",
        "dictionary_postprocessor",
        "horizontal_split_postprocessor",
        "line_height_filter_postprocessor",
        "noise_postprocessor",
        "ratio_postprocessor",
        "spacer_postprocessor",
        "special_case_postprocessor",
        "stitcher_postprocessor",
        "vertical_split_postprocessor",
        "word_postprocessor",
    };
    return names;
}

}  // namespace ocr
