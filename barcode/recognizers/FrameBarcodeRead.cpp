/*
 * Lets the multi-reader report through an adapter around the context's delegate;
 * onRecognitionStarted follows the read and is sent even when there is no camera frame.
 */
#include "barcode/recognizers/FrameBarcodeRead.h"

#include "parsing/RecognitionContext.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace qzx {

BarcodeData readContextFrame(MultiReader& reader, RecognitionContext& context) {
    RecognizerDelegate& delegate = context.delegate();
    BarcodeCallbackAdapter adapter(delegate);
    BarcodeData read;
    if (context.cameraFrame_ != nullptr) reader.recognize(read, *context.cameraFrame_, adapter);
    delegate.onRecognitionStarted();
    return read;
}

}  // namespace qzx
