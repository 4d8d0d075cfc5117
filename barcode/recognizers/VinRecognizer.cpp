#include "barcode/recognizers/VinRecognizer.h"

#include "barcode/recognizers/FrameBarcodeRead.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"

namespace qzx {

using Vin = Recognizers::VinRecognizer;

Readers Vin::readers() {
    Readers readers;
    readers.code128 = true;
    readers.code39 = true;
    readers.dataMatrix = true;
    return readers;
}

MultiReaderSettings Vin::multiReaderSettings() { return MultiReaderSettings{}; }

Vin::Impl::Impl() : multiReader(readers(), multiReaderSettings()) {}

template <>
void VinRecognizerEntity::reconfigure() {
    if (!pImpl_) return;
    pImpl_->reset();
    result_ = Result{};
}

template <>
void VinRecognizerEntity::recognize(RecognitionContext& context) {
    if (!pImpl_) {
        QZX_LOG(kLogError, "VIN recognizer used before initialize; frame not read");
        return;
    }
    const BarcodeData read = readContextFrame(pImpl_->multiReader, context);
    RecognizerDelegate& delegate = context.delegate();
    if (read.barcodeFormat == 0) {
        delegate.onRecognizerFinished(result_.state_);
        return;
    }
    // The fields come from the VIN layout that the read text fits. No layout
    // matcher exists yet, so a read symbol gives no VIN: the result stays
    // Empty rather than reporting a VIN without fields as valid.
    result_.vinData_ = {};
    QZX_LOG(kLogWarning, "VIN symbol read, but no VIN layout matched its text");
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
