#pragma once
// The public VIN recognizer: reads a vehicle identification number from the
// barcode of a vehicle document. It has no settings.

#include <memory>
#include <string>

#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "barcode/recognizers/VinRecognizer.h"

class QZVVinRecognizerResult : public QZVTypedRecognizerResult<qzx::Recognizers::VinRecognizer::Result> {
public:
    using QZVTypedRecognizerResult::QZVTypedRecognizerResult;

    /// The whole VIN (empty until one was read).
    std::string vin() const;
    /// The VIN.
    std::string description() const override { return vin(); }

    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVVinRecognizerResult"; }
};

using QZVVinRecognizerResultOwner = QZVRecognizerResultOwner<QZVVinRecognizerResult>;

class QZVVinRecognizer : public QZVNativeRecognizerWrapper<qzx::VinRecognizerEntity, QZVVinRecognizerResult> {
public:
    static std::shared_ptr<QZVVinRecognizer> create();

    /// A new recognizer (there are no settings to carry over).
    std::shared_ptr<QZVRecognizer> copy() const override { return create(); }

private:
    QZVVinRecognizer() = default;
};
