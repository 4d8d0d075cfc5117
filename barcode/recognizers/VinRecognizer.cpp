#include "barcode/recognizers/VinRecognizer.h"

#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"
#include "recognition/BarcodeCallbackAdapter.h"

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
    RecognizerDelegate& delegate = context.delegate();
    BarcodeCallbackAdapter adapter(delegate);
    BarcodeData read;
    if (context.cameraFrame_ != nullptr) pImpl_->multiReader.recognize(read, *context.cameraFrame_, adapter);
    delegate.onRecognitionStarted();
    if (read.barcodeFormat == 0) {
        delegate.onRecognizerFinished(result_.state_);
        return;
    }
    // The fields come from the VIN layout that the read text fits; without
    // the layout matchers no layout is matched.
    result_.vinData_ = {};
    result_.state_ = RecognizerResultState::Valid;
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
