#pragma once
// The image-return processor: keeps the best-quality image of its region over
// a number of frames, optionally refusing frames with glare, and encodes it
// as a JPEG file in memory when the recognizer is done. It works only once a
// parser group before it has read something (the input's
// imageReturnEnabled).

#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

#include "parsing/MutableImageResult.h"
#include "parsing/Processor.h"

namespace qzx {
namespace processor {
namespace Processors {

struct ImageReturnProcessor {
    struct Settings {
        /// finishResult encodes the chosen image.
        bool encodeImage = false;
        /// Camera frames watched before the best of them becomes the result.
        std::uint8_t numberOfFramesRequired = 3;
        /// Refuse frames with glare (when the input carries glare values).
        bool detectGlare = false;
        /// Applied to a copy of every accepted image before it is kept.
        std::function<void(cv::Mat&)> preprocess;
    };
    struct Result : EntityResult {
        MutableImageResult image_;
    };
    struct Impl {
        /// Camera frames processed since the search started.
        std::uint64_t frameCount_ = 0;
        double bestQuality_ = -1.0;
        /// The best image while the search is still watching frames.
        cv::Mat bestImage_;
        void reset() { *this = Impl{}; }
    };
    static constexpr ProcessorType kType = ProcessorType::ImageReturn;

    /// With `encodeImage` set, the result's encoded image becomes the JPEG
    /// (quality 95) of its raw image; an empty raw image, or one the encoder
    /// cannot take, leaves it empty.
    static void encodeResultImage(Result& result, bool encodeImage);
};

/// The glare measure a frame is refused at: (3 g1 + g2) / 4 of the ratio
/// measured with the input's values (g1) and with the frame's own (g2).
constexpr float kImageReturnGlareLimit = 0.002f;

}  // namespace Processors

class ImageReturnProcessorEntity : public ProcessorImpl<Processors::ImageReturnProcessor> {
public:
    using ProcessorImpl::ProcessorImpl;

    /// Restarts the search and clears the result when in use.
    void reconfigure() override { applySettings(settings_); }
    /// Takes the flags and frame count of `settings` and, unless they are this
    /// processor's own, a copy of their preprocess callable; in use, restarts
    /// the search and clears the result.
    void applySettings(const Settings& settings);
};

template <>
bool ProcessorImpl<Processors::ImageReturnProcessor>::process(ProcessorInput& input, const cv::Mat& image,
                                                              const Quadrangle& location,
                                                              const Quadrangle& imageCorners);
/// The input's imageReturnEnabled.
template <>
bool ProcessorImpl<Processors::ImageReturnProcessor>::shouldProcess(ProcessorInput& input);
template <>
bool ProcessorImpl<Processors::ImageReturnProcessor>::isColorDropoutDisabled();
template <>
void ProcessorImpl<Processors::ImageReturnProcessor>::finishResult();

}  // namespace processor
}  // namespace qzx
