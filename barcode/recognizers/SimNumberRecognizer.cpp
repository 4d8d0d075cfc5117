/*
 * Reads a one-dimensional barcode and accepts its text as a SIM number by length and, for 19 or 20
 * characters, by a Luhn check. recognize takes the read from readContextFrame, passes the text to
 * isValidSimNumber and reports Valid or Empty to the delegate.
 */
#include "barcode/recognizers/SimNumberRecognizer.h"

#include "barcode/recognizers/FrameBarcodeRead.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"

namespace qzx {

using Sim = Recognizers::SimNumberRecognizer;

Readers Sim::readers() {
    Readers readers;
    readers.code128 = true;
    readers.code39 = true;
    readers.itf = true;
    return readers;
}

MultiReaderSettings Sim::multiReaderSettings() {
    MultiReaderSettings s;
    s.shouldScanInverse = false;
    s.slowerThoroughScan = true;
    s.nullQuietZoneAllowed = false;
    s.uncertainDecoding = true;
    s.autoScaleDetection = true;
    s.readAsExtendedData = false;
    return s;
}

Sim::Impl::Impl() : multiReader(readers(), multiReaderSettings()) {}

bool Sim::hasAcceptedLength(std::string_view text) noexcept {
    const size_t n = text.size();
    return n == 12 || n == 14 || n == 19 || n == 20;
}

bool Sim::lengthHasCheckDigit(size_t length) noexcept { return length == 19 || length == 20; }

bool Sim::passesLuhnCheck(std::string_view text) noexcept {
    if (text.empty()) return false;
    int sum = 0;
    int weight = 2;
    // The walk starts just left of the check digit and goes to the front, so the digit nearest to
    // it is doubled.
    for (size_t k = text.size() - 1; k-- > 0;) {
        const char c = text[k];
        if (c < '0' || c > '9') continue;
        int product = (c - '0') * weight;
        // Subtracting 9 equals adding the two digits of the product: 7 * 2 = 14 becomes 5.
        if (product > 9) product -= 9;
        sum += product;
        weight = weight == 2 ? 1 : 2;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of 10. For "59", 5 * 2 = 10
    // becomes 1 and the check digit is 9, so the text passes.
    const int check = (10 - sum % 10) % 10;
    return check == text.back() - '0';
}

bool Sim::isValidSimNumber(std::string_view text) noexcept {
    if (!hasAcceptedLength(text)) return false;
    return !lengthHasCheckDigit(text.size()) || passesLuhnCheck(text);
}

template <>
void SimNumberRecognizerEntity::reconfigure() {
    if (!pImpl_) return;
    pImpl_->reset();
    result_ = Result{};
}

template <>
void SimNumberRecognizerEntity::recognize(RecognitionContext& context) {
    if (!pImpl_) {
        QZX_LOG(kLogError, "SIM number recognizer used before initialize; frame not read");
        return;
    }
    const BarcodeData read = readContextFrame(pImpl_->multiReader, context);
    RecognizerDelegate& delegate = context.delegate();
    result_.state_ = RecognizerResultState::Empty;
    if (read.barcodeFormat != 0 && Sim::isValidSimNumber(read.stringData)) {
        // The text is replaced only here, so simNumber_ belongs to the current frame only when the
        // state is Valid.
        result_.simNumber_ = read.stringData;
        result_.state_ = RecognizerResultState::Valid;
    }
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
