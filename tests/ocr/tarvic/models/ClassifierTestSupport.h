#pragma once
// Pieces shared by the classifier tests: characters with shapes drawn from
// masks, an image set over one image, and a classifier that answers fixed
// candidates.

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/models/Classifier.h"

namespace ocr::testing {

/// The runs of the non-zero pixels of `mask`, whose top left corner lies at
/// `origin` of the page.
inline std::vector<TarvicRun> runsOf(const cv::Mat& mask, cv::Point origin) {
    std::vector<TarvicRun> runs;
    for (int r = 0; r < mask.rows; ++r) {
        for (int c = 0; c < mask.cols;) {
            if (mask.at<uint8_t>(r, c) == 0) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < mask.cols && mask.at<uint8_t>(r, c) != 0) ++c;
            runs.push_back({origin.x + first, origin.x + c - 1, origin.y + r});
        }
    }
    return runs;
}

/// A character whose box is the mask's rectangle at `origin`, with the
/// mask's pixels as its shape.
inline TarvicChar charOf(const cv::Mat& mask, cv::Point origin = {10, 20}, bool joinBlocked = false) {
    TarvicChar c;
    c.box_ = cv::Rect(origin, mask.size());
    c.shape_ = TarvicShapeRef(new TarvicShape(runsOf(mask, origin)));
    c.joinBlocked_ = joinBlocked;
    return c;
}

inline TarvicChar charWithBox(cv::Rect box) {
    TarvicChar c;
    c.box_ = box;
    return c;
}

inline TarvicCandidate candidate(int32_t value, float score, bool certain = false, uint8_t font = 0) {
    TarvicCandidate c;
    c.value = value;
    c.font = font;
    c.score = score;
    c.certain = certain;
    return c;
}

/// Appends the same candidates on every call and counts the calls.
class FixedClassifier : public Classifier {
public:
    explicit FixedClassifier(std::vector<TarvicCandidate> answer) : answer_(std::move(answer)) {}
    void classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet&, const TarvicChar&, bool,
                  const OcrCharKeySet&, const TarvicEngineOptions&) const override {
        ++calls;
        candidates.insert(candidates.end(), answer_.begin(), answer_.end());
    }
    void serialize(ModelJsonWriter&, ModelReadError&) const override {}
    int32_t typeCode() const override { return kNcmClassifierType; }

    mutable int calls = 0;

private:
    std::vector<TarvicCandidate> answer_;
};

/// What a test compares of a candidate.
struct Scored {
    int32_t value;
    float score;
    bool certain;
    uint8_t font = 0;
    bool operator==(const Scored&) const = default;
};

inline std::vector<Scored> scoredOf(const std::vector<TarvicCandidate>& candidates) {
    std::vector<Scored> out;
    for (const TarvicCandidate& c : candidates) out.push_back({c.value, c.score, c.certain, c.font});
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const Scored& s) {
    return os << "{" << s.value << " " << s.score << (s.certain ? " certain" : "") << " font " << int(s.font) << "}";
}

}  // namespace ocr::testing
