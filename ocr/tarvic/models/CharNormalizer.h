#pragma once
// Character-image normalisers: how a character box is cut out of the page and
// scaled into a white square of fixed side.

#include <memory>

#include <opencv2/core/mat.hpp>

#include "ocr/tarvic/models/ModelJson.h"

namespace ocr {

class TarvicImageSet;

/// Largest inner side and border a model may ask for: an output side of at
/// most 2048 pixels.
inline constexpr int32_t kMaxNormalizerDim = 1024;
inline constexpr int32_t kMaxNormalizerPadding = 512;

/// Keeps the aspect ratio of the character (type 14).
class CharNormalizer : public ModelObject {
public:
    /// Reads "dim" (1 to 1024), "padding" (0 to 512), "margin" (floating
    /// literal), "useSquaring" and "useProcessed".
    void readMembers(const JsonValue& object, ModelReadContext& context);

    /// Side of the square output: `dim` + 2 × `padding`.
    int32_t outputSize() const { return dim + 2 * padding; }
    /// The character in `box` cut from the processed image (`useProcessed`)
    /// or the gray one, scaled into the middle of a white square of side
    /// outputSize(). The cut is bounded by the size of `images.image_`; an
    /// 8-bit single-channel image of that side, empty when `dim` or `padding`
    /// cannot make one.
    cv::Mat normalize(const TarvicImageSet& images, const cv::Rect& box) const;
    /// The same on one 8-bit single-channel image that bounds the cut.
    cv::Mat normalize(const cv::Mat& image, const cv::Rect& box) const;
    /// Scale of the shorter side relative to the longer for an aspect r
    /// (shorter / longer): r itself.
    virtual float mapAspect(float r) const { return r; }

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kCharNormalizerType; }

    int32_t dim = 0;
    int32_t padding = 0;
    float margin = 0;
    bool useSquaring = false;
    bool useProcessed = false;
};

/// Widens narrow characters (type 15); the same members.
class SineCharNormalizer : public CharNormalizer {
public:
    int32_t typeCode() const override { return kSineCharNormalizerType; }
    /// sqrt(sin(r × π/2)) in single precision.
    float mapAspect(float r) const override;
};

}  // namespace ocr
