/*
 * Grows three parallel lists together, one entry per run; later calls touch only the last entry.
 */
#include "ocr/tarvic/engine/OcrAnalyzer.h"

void OcrAnalyzer::beginRun(const cv::Mat& grayImage) {
    runRecords_.emplace_back();
    runImages_.push_back(grayImage.clone());
    runFlipped_.push_back(false);
}

void OcrAnalyzer::addRecord(std::unique_ptr<ocr::OcrStageRecord> record) {
    if (!record) return;
    // Keeps back() valid; such a run has an empty image.
    if (runRecords_.empty()) beginRun(cv::Mat());
    runRecords_.back().push_back(std::move(record));
}

void OcrAnalyzer::markFlipped() {
    if (!runFlipped_.empty()) runFlipped_.back() = true;
}
