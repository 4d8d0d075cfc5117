/*
 * Checks how stage records turn themselves into JSON keys plus separately stored artefacts, and
 * how the analyzer groups records, images and flags by run. A record is written into a JSON object
 * and a store together; the tests then compare the whole JSON text and read the artefacts back by
 * name. An artefact's name is a prefix, the index and a trailing newline, and the JSON carries
 * that same name with the newline escaped. Expected result artefacts are produced by the XML
 * serializer itself, so these tests pin which result is stored under which name, not the XML
 * format.
 */
#include "ocr/tarvic/engine/OcrStageRecord.h"

#include <gtest/gtest.h>

#include "ocr/result/OcrResultXmlSerializer.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"

namespace ocr {
namespace {

struct Written {
    std::string json;
    qzx::CfsRef artefacts;
};

// A record writes only its keys, so the enclosing object is opened and closed here. The default
// argument is evaluated on each call, giving every call without a store a fresh one; passing an
// earlier store lets two records write into the same one.
Written writeRecord(const OcrStageRecord& record, int32_t index, qzx::CfsRef artefacts = new qzx::Cfs) {
    rapidjson::StringBuffer buffer;
    StageJsonWriter writer(buffer);
    writer.StartObject();
    record.write(index, writer, artefacts);
    writer.EndObject();
    return {buffer.GetString(), artefacts};
}

std::string artefact(const qzx::CfsRef& cfs, const std::string& name) {
    const auto bytes = cfs->find(name);
    // The explicit size keeps zero bytes, which raw pixel artefacts contain.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string xmlOf(const OcrResult& result) {
    int status = -1;
    return OcrResultXmlSerializer().write(result, status);
}

TEST(OcrStageRecordTest, SegmentationRecordKeysArtefactsAndDurations) {
    SegmentationStageRecord record;
    record.segmentationDuration_ = 0.1f;
    record.floodfillDuration_ = 2.5f;
    record.blockGroupingDuration_ = 0.0f;
    record.wordGroupingDuration_ = 1.0f;
    record.lineGroupingDuration_ = 3.0f;
    // Two rows of three columns, so the width is 3 and the height 2. The artefact is the bare
    // pixels row by row, without a header.
    record.floodfillImage_ = (cv::Mat_<uint8_t>(2, 3) << 0, 255, 0, 255, 255, 0);
    record.floodfillResult_ = OcrResult("AB");
    EXPECT_EQ(record.kind(), 1);

    const Written w = writeRecord(record, 0);
    // The text is compared whole, so key order counts too. The float 0.1f is widened to double
    // before printing, which gives 0.10000000149011612, while 2.5 is exact in both types.
    EXPECT_EQ(w.json,
              "{\"segmentation_duration\":0.10000000149011612,\"floodfill_duration\":2.5,"
              "\"block_grouping_duration\":0.0,\"word_grouping_duration\":1.0,\"line_grouping_duration\":3.0,"
              "\"floodfill_image_path\":\"floodfill_image_0\\n\",\"image_width\":3,\"image_height\":2,"
              "\"floodfill_result_path\":\"floodfill_result_0\\n\",\"grouping_result_path\":\"grouping_result_0\\n\"}");
    // One image and two results: the grouping result was never set, yet it still gets its
    // artefact.
    ASSERT_EQ(w.artefacts->size(), 3u);
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    EXPECT_EQ(artefact(w.artefacts, "floodfill_image_0\n"), std::string("\0\xff\0\xff\xff\0", 6));
    EXPECT_EQ(artefact(w.artefacts, "floodfill_result_0\n"), xmlOf(OcrResult("AB")));
    // A result without blocks still gives the XML of an empty result.
    EXPECT_EQ(artefact(w.artefacts, "grouping_result_0\n"), xmlOf(OcrResult()));
    EXPECT_NE(artefact(w.artefacts, "grouping_result_0\n").find("ocrResult"), std::string::npos);
}

TEST(OcrStageRecordTest, OtherRecordsWriteTheirKeysInOrder) {
    PreprocessingStageRecord pre;
    pre.preprocessingDuration_ = 4.0f;
    pre.contrastFilterDuration_ = 1.5f;
    pre.textDetectionDuration_ = 2.0f;
    pre.imageProcessingDuration_ = 0.5f;
    pre.processedImage_ = cv::Mat(4, 5, CV_8UC1, cv::Scalar(7));
    // A negative index goes into the name with its sign.
    const Written p = writeRecord(pre, -12);
    EXPECT_EQ(pre.kind(), 0);
    EXPECT_EQ(p.json,
              "{\"preprocessing_duration\":4.0,\"contrast_filter_duration\":1.5,\"text_detection_duration\":2.0,"
              "\"image_processing_duration\":0.5,\"processed_image_path\":\"processed_image_-12\\n\","
              "\"image_width\":5,\"image_height\":4}");
    // 4 rows of 5 pixels make 20 bytes, each 7.
    EXPECT_EQ(artefact(p.artefacts, "processed_image_-12\n"), std::string(20, '\7'));

    ClassificationStageRecord cls;
    cls.classificationDuration_ = 12.25f;
    cls.detectionEnabled_ = true;
    cls.imageFlipped_ = true;
    // Only the flipped result is set; the path of the original one is expected in the JSON all the
    // same.
    cls.flippedResult_ = OcrResult("x");
    const Written c = writeRecord(cls, 7);
    EXPECT_EQ(cls.kind(), 2);
    EXPECT_EQ(c.json,
              "{\"classification_duration\":12.25,\"is_flipped_text_detection_enabled\":true,"
              "\"is_image_flipped\":true,"
              "\"original_classification_result_path\":\"original_classification_result_7\\n\","
              "\"flipped_classification_result_path\":\"flipped_classification_result_7\\n\"}");
    EXPECT_EQ(artefact(c.artefacts, "flipped_classification_result_7\n"), xmlOf(OcrResult("x")));

    PostprocessingStageRecord post;
    post.postprocessorType_ = 5;
    post.postprocessingDuration_ = 0.75f;
    post.originalResult_ = OcrResult("ab");
    // The two texts differ while the flag expected below is false, so the flag does not come from
    // comparing the results.
    post.processedResult_ = OcrResult("cd");
    const Written q = writeRecord(post, 4);
    EXPECT_EQ(post.kind(), 3);
    EXPECT_EQ(q.json,
              "{\"postprocessor_type\":\"dictionary_postprocessor\",\"postprocessing_duration\":0.75,"
              "\"is_ocr_result_changed\":false,\"original_ocr_result_path\":\"original_ocr_result_4\\n\","
              "\"processed_ocr_result_path\":\"processed_ocr_result_4\\n\"}");

    // A second record with the same index and prefix replaces the artefact.
    PostprocessingStageRecord later;
    later.postprocessorType_ = 12;
    later.originalResult_ = OcrResult("a much longer text");
    // Writing into the first record's store makes the names collide. The replacement is longer
    // than the old text, so a partial overwrite or a kept old length would show in the comparison.
    const Written r = writeRecord(later, 4, q.artefacts);
    EXPECT_NE(r.json.find("\"postprocessor_type\":\"stitcher_postprocessor\""), std::string::npos);
    EXPECT_EQ(artefact(q.artefacts, "original_ocr_result_4\n"), xmlOf(OcrResult("a much longer text")));

    // A type outside the table writes an empty name.
    later.postprocessorType_ = 15;
    EXPECT_NE(writeRecord(later, 0).json.find("\"postprocessor_type\":\"\""), std::string::npos);
}

TEST(OcrStageRecordTest, PostprocessorNameTable) {
    // A record's type selects its name by position, so inserting or reordering entries would
    // change the names written for existing types. The checks sample both ends and the middle.
    const std::vector<std::string>& names = postprocessorNames();
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names[0], "candidate_filter_postprocessor");
    EXPECT_EQ(names[3], "char_joiner_postprocessor");
    EXPECT_EQ(names[7], "line_height_filter_postprocessor");
    EXPECT_EQ(names[11], "special_case_postprocessor");
    EXPECT_EQ(names[14], "word_postprocessor");
}

TEST(OcrStageRecordTest, AnalyzerKeepsRunsRecordsImagesAndFlags) {
    OcrAnalyzer analyzer;
    cv::Mat gray(3, 4, CV_8UC1, cv::Scalar(9));
    analyzer.beginRun(gray);
    gray.setTo(1);  // the analyzer holds its own pixels
    // Records join the run begun last, in the order they are added.
    analyzer.addRecord(std::make_unique<SegmentationStageRecord>());
    analyzer.addRecord(std::make_unique<ClassificationStageRecord>());
    // Marks the current run only; the run begun next starts unflipped, which gives {true, false}
    // at the end.
    analyzer.markFlipped();
    analyzer.beginRun(gray);
    analyzer.addRecord(std::make_unique<PreprocessingStageRecord>());

    ASSERT_EQ(analyzer.runRecords_.size(), 2u);
    ASSERT_EQ(analyzer.runRecords_[0].size(), 2u);
    EXPECT_EQ(analyzer.runRecords_[0][0]->kind(), 1);
    EXPECT_EQ(analyzer.runRecords_[0][1]->kind(), 2);
    EXPECT_EQ(analyzer.runRecords_[1][0]->kind(), 0);
    // Still 9 although the caller's image was set to 1 after the run began; the second run began
    // after that change and holds 1.
    EXPECT_EQ(analyzer.runImages_[0].at<uint8_t>(2, 3), 9);
    EXPECT_EQ(analyzer.runImages_[1].at<uint8_t>(0, 0), 1);
    EXPECT_EQ(analyzer.runFlipped_, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace ocr
