/*
 * Produces a PDF417 result either from the context's shared slot or by reading the frame with a
 * multi-reader limited to that symbology. A fresh read goes into the Impl's lastRead, whose
 * address is published for later recognizers, and is then copied into the result. The Impl must
 * therefore outlive the use of that slot.
 */
#include "barcode/recognizers/Pdf417Recognizer.h"

#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace qzx {

Readers Recognizers::Pdf417Recognizer_v2::readersFor(const Settings&) {
    Readers readers;
    readers.pdf417 = true;
    return readers;
}

MultiReaderSettings Recognizers::Pdf417Recognizer_v2::multiReaderSettingsFor(const Settings& settings) {
    MultiReaderSettings s;
    s.shouldScanInverse = settings.shouldScanInverse;
    s.nullQuietZoneAllowed = settings.nullQuietZoneAllowed;
    s.uncertainDecoding = settings.uncertainDecoding;
    s.slowerThoroughScan = true;
    s.autoScaleDetection = true;
    s.readAsExtendedData = false;
    return s;
}

Recognizers::Pdf417Recognizer_v2::Impl::Impl(const Settings& settings)
    : multiReader(readersFor(settings), multiReaderSettingsFor(settings)) {}

template <>
void Pdf417RecognizerEntity::recognize(RecognitionContext& context) {
    // Clearing the state first means that no early return below can leave an earlier Valid in
    // place.
    result_.state_ = RecognizerResultState::Empty;
    if (!pImpl_) {
        QZX_LOG(kLogError, "PDF417 recognizer used before initialize; frame not read");
        return;
    }
    RecognizerDelegate& delegate = context.delegate();
    if (const auto* shared = static_cast<const BarcodeData*>(context.pointerAt(kCacheSlotPdf417Data))) {
        result_.barcodeData_ = *shared;
        result_.state_ = RecognizerResultState::Valid;
        delegate.onRecognizerFinished(result_.state_);
        return;
    }
    mv::ICameraFrame* frame = context.cameraFrame_;
    // The null test must stay first, since the quality test dereferences the frame.
    if (frame == nullptr || (settings_.nullQuietZoneAllowed && !frame->isGoodQuality())) {
        delegate.onRecognizerFinished(result_.state_);
        return;
    }
    BarcodeCallbackAdapter adapter(delegate);
    pImpl_->multiReader.recognize(pImpl_->lastRead, *frame, adapter);
    if (pImpl_->lastRead.type() != BarcodeType::Pdf417) {
        delegate.onRecognizerFinished(result_.state_);
        return;
    }
    // Only PDF417 reads get this far, so a recognizer that finds the slot filled can take it as
    // Valid without checking the type.
    context.store(kCacheSlotPdf417Data, static_cast<const void*>(&pImpl_->lastRead));
    result_.barcodeData_ = pImpl_->lastRead;
    result_.state_ = RecognizerResultState::Valid;
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
