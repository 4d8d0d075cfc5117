#pragma once
// Feature extractors: what a classifier computes of a character to compare
// with its classes.

#include <memory>
#include <vector>

#include "ocr/tarvic/models/CharNormalizer.h"

namespace ocr {

class TarvicImageSet;

class FeatureExtractor : public ModelObject {
public:
    /// Writes the features of the character in `box` into `features`;
    /// `flipped` gives those of the images turned by a half turn. A failure
    /// leaves `features` as it was.
    virtual void extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                         bool flipped) const = 0;
};

/// The features of the character in `box` of one 8-bit single-channel image,
/// which serves as the gray, the processed and the bounding image.
std::vector<float> extractCharFeatures(const FeatureExtractor& extractor, const cv::Mat& image, const cv::Rect& box,
                                       bool flipped);

/// Gradient direction histogram over blocks of the normalised image (type 1).
class DirectionHistogramFeatures : public FeatureExtractor {
public:
    /// Reads "normalizer", "blockDim" (positive) and "directions"; the
    /// normaliser's output side minus 2 must hold a whole number of blocks
    /// (line 191).
    void readMembers(const JsonValue& object, ModelReadContext& context);
    /// Sets `directions` and the values that follow from it.
    void setDirections(int32_t value);

    void extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                 bool flipped) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kDirectionHistogramFeaturesType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::unique_ptr<CharNormalizer> normalizer;
    int32_t blockDim = 0;
    int32_t directions = 0;
    /// 8 when `directions` is 1, else 4.
    int32_t bins = 4;
    /// π/4 with 8 bins, π/2 with 4.
    float binWidth = 1.5707964f;
};

/// Principal-component projection of an inner extractor's features (type 2).
class PcaFeatures : public FeatureExtractor {
public:
    /// Reads "featureExtractor", "dimIn", "dimOut" (both positive), "mean"
    /// (exactly dimIn numbers) and "pca" (exactly dimOut × dimIn numbers).
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                 bool flipped) const override;
    /// `features` = pca × (in − mean); a length of `in` other than dimIn is
    /// logged and leaves `features` as it was.
    void project(std::vector<float>& features, const std::vector<float>& in) const;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kPcaFeaturesType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::unique_ptr<FeatureExtractor> featureExtractor;
    int32_t dimIn = 0;
    int32_t dimOut = 0;
    std::vector<float> mean;
    /// dimOut rows of dimIn weights.
    std::vector<float> pca;
};

/// Normalised pixels scaled into [min, max] (type 11).
class MinMaxFeatures : public FeatureExtractor {
public:
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                 bool flipped) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kMinMaxFeaturesType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::unique_ptr<CharNormalizer> normalizer;
    float min = 0;
    float max = 0;
};

/// Raw pixels of the character box (type 12); the normaliser is kept but not
/// used.
class PlainFeatures : public FeatureExtractor {
public:
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                 bool flipped) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kPlainFeaturesType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::unique_ptr<CharNormalizer> normalizer;
};

}  // namespace ocr
