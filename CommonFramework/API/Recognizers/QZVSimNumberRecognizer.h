#pragma once
// The public SIM-number recognizer: reads the number of a SIM card from its
// barcode. It has no settings.

#include <memory>
#include <string>

#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "barcode/recognizers/SimNumberRecognizer.h"

class QZVSimNumberRecognizerResult
    : public QZVTypedRecognizerResult<qzx::Recognizers::SimNumberRecognizer::Result> {
public:
    using QZVTypedRecognizerResult::QZVTypedRecognizerResult;

    /// The number read (empty until one was).
    std::string simNumber() const;
    /// The number.
    std::string description() const override { return simNumber(); }

    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVSimNumberRecognizerResult"; }
};

using QZVSimNumberRecognizerResultOwner = QZVRecognizerResultOwner<QZVSimNumberRecognizerResult>;

class QZVSimNumberRecognizer
    : public QZVNativeRecognizerWrapper<qzx::SimNumberRecognizerEntity, QZVSimNumberRecognizerResult> {
public:
    static std::shared_ptr<QZVSimNumberRecognizer> create();

    /// A new recognizer (there are no settings to carry over).
    std::shared_ptr<QZVRecognizer> copy() const override { return create(); }

private:
    QZVSimNumberRecognizer() = default;
};
