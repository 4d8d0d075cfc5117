#pragma once
// Collects the debug records of classic-engine runs: per run, the stage
// records in the order the stages finished, a copy of the grey input and
// whether the upside-down reading was kept. Attached to a run through the
// delegate's pAnalyzer_; nothing is collected without one.

#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "ocr/tarvic/engine/OcrStageRecord.h"

class OcrAnalyzer {
public:
    using RecordList = std::vector<std::unique_ptr<ocr::OcrStageRecord>>;

    /// Starts a run: an empty record list, a copy of `grayImage`, not flipped.
    void beginRun(const cv::Mat& grayImage);
    /// Appends the record to the last run (starting one when none was begun)
    /// and owns it from now on.
    void addRecord(std::unique_ptr<ocr::OcrStageRecord> record);
    /// The last run kept the upside-down reading.
    void markFlipped();

    std::vector<RecordList> runRecords_;
    std::vector<cv::Mat> runImages_;
    std::vector<bool> runFlipped_;
};
