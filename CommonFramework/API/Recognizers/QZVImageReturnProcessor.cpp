/*
 * Creates and copies image-return processors and wraps the kept pixels as a public image.
 */
#include "CommonFramework/API/Recognizers/QZVImageReturnProcessor.h"

std::shared_ptr<QZVCvMatImage> QZVImageReturnProcessorResult::rawImage() const {
    return QZVImage::allocImageWithCvMat(processorResult()->image_.rawImage_, plat::ImageOrientation::Up);
}

std::shared_ptr<QZVImageReturnProcessor> QZVImageReturnProcessor::create() {
    return std::shared_ptr<QZVImageReturnProcessor>(new QZVImageReturnProcessor);
}

std::shared_ptr<QZVProcessor> QZVImageReturnProcessor::copy() const {
    std::shared_ptr<QZVImageReturnProcessor> copy = create();
    // Written directly, without the in-use check, since no runner can know the new processor yet.
    copy->processor().settings_ = processor().settings_;
    return copy;
}
