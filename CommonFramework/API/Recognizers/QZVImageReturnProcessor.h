#pragma once
// The public image-return processor: keeps the best image of its region over
// several frames and, when asked to, its JPEG encoding.

#include <cstdint>
#include <memory>
#include <vector>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVProcessor.h"
#include "parsing/ImageReturnProcessor.h"

class QZVImageReturnProcessorResult
    : public QZVTypedProcessorResult<qzx::processor::Processors::ImageReturnProcessor::Result,
                                     QZVImageReturnProcessorResult> {
public:
    using QZVTypedProcessorResult::QZVTypedProcessorResult;

    /// A new image over a copy of the kept pixels (orientation up) on every
    /// call; over an empty matrix while nothing was kept.
    std::shared_ptr<QZVCvMatImage> rawImage() const;
    /// A copy of the encoded bytes (empty when nothing was encoded).
    std::vector<uint8_t> encodedImage() const { return processorResult()->image_.encodedImage_; }
};

/// A snapshot shares the kept pixels (they are never written again) and
/// copies the encoded bytes.
using QZVImageReturnProcessorResultOwner = QZVNativeResultOwner<QZVImageReturnProcessorResult>;

class QZVImageReturnProcessor
    : public QZVNativeProcessorWrapper<qzx::processor::ImageReturnProcessorEntity, QZVImageReturnProcessorResult> {
public:
    static std::shared_ptr<QZVImageReturnProcessor> create();

    /// Also encode the kept image as JPEG of quality 95. Default off.
    bool encodeImage() const { return settings().encodeImage; }
    void setEncodeImage(bool value) {
        modifySettings([&](auto& settings) { settings.encodeImage = value; });
    }

    /// A new processor with a copy of the native settings (the preprocess
    /// callable included).
    std::shared_ptr<QZVProcessor> copy() const override;

private:
    QZVImageReturnProcessor() = default;
};
