/*
 * Reads a barcode and searches its text for a vehicle identification number. fieldsOf feeds the
 * text character by character to a set of layout matchers and returns the fields of the first
 * layout completed. recognize treats a non-empty whole-VIN field as the sign of a match. A frame
 * without a barcode keeps the previous result, while a barcode without a VIN replaces it with
 * Empty.
 */
#include "barcode/recognizers/VinRecognizer.h"

#include "barcode/recognizers/FrameBarcodeRead.h"
#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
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

ode::VinFields Vin::fieldsOf(const std::string& text) {
    // Code 128 VIN labels put "%0" before the 17 characters.
    const std::string candidate =
        text.size() >= 19 && text.compare(0, 2, "%0") == 0 ? text.substr(2, ode::kVinLength) : text;
    std::u16string units;
    qzx::unicode::utf8ToUtf16(candidate.data(), candidate.data() + candidate.size(), units);

    // The matchers are given this string's address, so it must be declared before them and outlive
    // them.
    std::u16string growing;
    ode::VinLayoutMatchers matchers = ode::makeVinLayoutMatchers(&growing);
    ode::VinFields fields{};
    for (const char16_t c : units) {
        if (!ode::isVinCharacter(c) || matchers.empty()) {
            // A character that cannot occur in a VIN breaks the run, so collected characters never
            // span a separator.
            growing.clear();
            continue;
        }
        growing.push_back(c);
        // The character must already be appended, because the matchers look at the text through
        // their pointer.
        const ode::VinLayoutMatcher* complete = ode::advanceVinLayoutMatchers(matchers);
        if (!complete) continue;
        fields = complete->fields_;
        std::string& whole = fields[kWholeVinField];
        // A layout may complete without filling the whole-VIN field; the collected run then
        // supplies it, since an empty field would count as no match in recognize.
        if (whole.empty()) {
            for (const char16_t unit : growing) qzx::unicode::appendUtf8CodePoint(unit, whole);
        }
        break;
    }
    return fields;
}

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
    result_.vinData_ = Vin::fieldsOf(read.stringData);
    // A symbol that holds no VIN is no result: Valid only with a matched layout.
    result_.state_ = result_.vinData_[Vin::kWholeVinField].empty() ? RecognizerResultState::Empty
                                                                   : RecognizerResultState::Valid;
    if (result_.state_ == RecognizerResultState::Empty) {
        QZX_LOG(kLogInfo, "VIN symbol read, but its text fits no VIN layout");
    }
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
