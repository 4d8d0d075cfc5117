#pragma once
// What the results of the barcode and PDF417 recognizers show of their
// native barcode read: the bytes, the text, whether the read is uncertain and
// the symbology, each read from the native result at the moment of the call.

#include <cstdint>
#include <string>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVBarcode.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"
#include "CommonFramework/API/Utils/StringCrypto.h"
#include "barcode/BarcodeData.h"

/// Base of a result class over a native result with a `barcodeData_`.
template <class NativeResult>
class QZVBarcodeDataResult : public QZVTypedRecognizerResult<NativeResult> {
public:
    using QZVTypedRecognizerResult<NativeResult>::QZVTypedRecognizerResult;

    /// A copy of the symbol's bytes (empty when nothing was read).
    std::vector<uint8_t> rawData() const { return data().rawBytes; }
    /// The text, its encoding detected from the bytes ("Error in encoding!"
    /// when they are in no accepted encoding).
    std::string stringData() const { return StringCrypto::jqv_stringWithStdString(data().stringData); }
    /// The read is incomplete (only PDF417 reads can be).
    bool uncertain() const { return data().dataIsUncertain; }
    QZVBarcodeType barcodeType() const { return QZVBarcode::getBarcodeTypeFor(data().barcodeFormat); }

    /// "Barcode: <text>; Uncertain: true|false".
    std::string description() const override {
        return "Barcode: " + stringData() + "; Uncertain: " + (uncertain() ? "true" : "false");
    }

protected:
    const qzx::BarcodeData& data() const { return this->recognizerResult()->barcodeData_; }
};
