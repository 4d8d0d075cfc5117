#pragma once
// The field-by-field recognizer: the user points the camera at one text field
// at a time and the recognizer hands the upright frame to its processors
// (parser groups and image-return processors), which read and parse it. Its
// state follows the processors' states.

#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"
#include "parsing/Processor.h"
#include "recognition/FrameAcceptanceFilter.h"
#include "recognition/RecognizerImpl.h"

namespace qzx {

/// The frame image turned upright for orientation code 0 to 3: 0 turns it
/// 90 degrees clockwise, 1 shares the input's pixels, 2 turns it 90 degrees
/// counter-clockwise, 3 turns it by a half turn; any other code gives an
/// empty matrix.
cv::Mat rotateFrameUpright(const cv::Mat& image, int orientation);

/// The frame's corners listed as the upper-left, upper-right, lower-left and
/// lower-right corners of the upright image (orientations other than 0, 2
/// and 3 count as upright). Sizes are clamped to the 16-bit range.
Quadrangle uprightFrameQuadrangle(cv::Size frameSize, int orientation);

namespace Recognizers {

struct FennoraRecognizer {
    struct Settings {
        /// Processors in processing order, owned by their public wrappers.
        std::vector<std::reference_wrapper<processor::Processor>> processors_;

        bool operator==(const Settings& other) const;
    };
    struct Result : EntityResult {};
    struct Impl {
        FrameAcceptanceFilter filter;
        void reset() { filter.reset(); }
    };

    static constexpr std::uint32_t kRecognizerId = 43;
    static constexpr Recognizer_v2::Descriptor kDescriptor{
        .requiresFrameQualityEstimation = true,
        .requiresOCREngine = true,
        .requiresAutofocus = true,
        .requiresBGRAFrame = true,
        .canProcessFrame = true,
    };
};

}  // namespace Recognizers

using FennoraRecognizerEntity =
    RecognizerImpl<Recognizers::FennoraRecognizer, RecognizerImplTraits<EntityImplReuseLevel::Disabled>>;

template <>
void FennoraRecognizerEntity::initialize();
template <>
void FennoraRecognizerEntity::terminate();
template <>
void FennoraRecognizerEntity::reset(bool hard);
template <>
void FennoraRecognizerEntity::reconfigure();
template <>
void FennoraRecognizerEntity::recognize(RecognitionContext& context);

}  // namespace qzx
