#pragma once
// Accumulates the OCR results of successive frames of one field, so that a
// reading the frames agree on wins over the misreadings of single frames.

#include "ocr/result/OcrResult.h"

/// Shared by its owners through std::shared_ptr; used by one thread at a time.
class OcrResultCombiner {
public:
    virtual ~OcrResultCombiner() = default;

    /// Merges `current` with the accumulated result and leaves the merge in
    /// both. While at most two characters are accumulated, `current` is only
    /// stored and stays unchanged.
    virtual void combine(ocr::OcrResult& current);
    /// Starts a new accumulation.
    virtual void reset();

    const ocr::OcrResult& accumulated() const { return accumulated_; }

private:
    ocr::OcrResult accumulated_;
};
