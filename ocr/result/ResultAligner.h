#pragma once
// Lines up the OCR result of a new frame with the accumulated result of the
// earlier frames and merges the two: a perspective mapping estimated from the
// characters they share, a cost that checks the mapping, and the vote.

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "ocr/result/CharVoter.h"
#include "ocr/result/OcrResult.h"

namespace ocr {

/// Candidate perspective mappings (3 x 3 doubles) from windows of matching
/// characters of two results.
class HomographyEstimator {
public:
    HomographyEstimator(uint16_t minWindowLength = 16, double windowFraction = 0.28, double stepFraction = 0.12)
        : minWindowLength_(minWindowLength), windowFraction_(windowFraction), stepFraction_(stepFraction) {}
    virtual ~HomographyEstimator() = default;

    /// Every candidate maps b's coordinates onto a's.
    virtual std::vector<cv::Mat> estimate(const OcrResult& a, const OcrResult& b);

    uint16_t minWindowLength_;
    double windowFraction_;
    double stepFraction_;
};

/// Aligns the values of `window` (characters of the longer result) locally
/// with all of `other` and, when enough of them match, adds the mapping
/// between the matched boxes to `candidates` (inverted when `fromA` is set,
/// so that it maps b onto a).
void estimateWindowHomography(const std::vector<const OcrChar*>& window, const std::vector<const OcrChar*>& other,
                              std::vector<cv::Mat>& candidates, bool fromA);

class ResultTransformer {
public:
    virtual ~ResultTransformer() = default;
    /// A copy with every chosen character's box mapped by `homography` (the
    /// axis-aligned box of mean width and height around the mapped centre);
    /// variants keep their boxes.
    virtual OcrResult transform(const OcrResult& result, const cv::Mat& homography);
};

class AlignmentCost {
public:
    virtual ~AlignmentCost() = default;
    /// Sum over x's characters of their best match in y (box overlap and
    /// agreeing values), each at most 1000.
    virtual double cost(const OcrResult& x, const OcrResult& y);
    /// The largest cost accepted for a mapping between a and b.
    virtual double threshold(const OcrResult& a, const OcrResult& b);
};

class ResultAligner {
public:
    ResultAligner(std::shared_ptr<HomographyEstimator> estimator, std::shared_ptr<AlignmentCost> cost,
                  std::shared_ptr<ResultTransformer> transformer, std::shared_ptr<CharVoter> voter)
        : estimator_(std::move(estimator)),
          cost_(std::move(cost)),
          transformer_(std::move(transformer)),
          voter_(std::move(voter)) {}
    virtual ~ResultAligner() = default;

    /// Both results are regrouped and normalised; when a candidate mapping
    /// lines `current` up with `accumulated` cheaply enough their characters
    /// vote, otherwise the better of the two is returned.
    virtual OcrResult align(const OcrResult& accumulated, const OcrResult& current);

private:
    std::shared_ptr<HomographyEstimator> estimator_;
    std::shared_ptr<AlignmentCost> cost_;
    std::shared_ptr<ResultTransformer> transformer_;
    std::shared_ptr<CharVoter> voter_;
};

}  // namespace ocr
