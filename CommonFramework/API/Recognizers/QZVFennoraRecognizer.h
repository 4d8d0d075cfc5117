#pragma once
// The public field-by-field recognizer: runs its processors, in the order
// given, on the upright frame. It keeps the processors alive.

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "recognition/FennoraRecognizer.h"

class QZVFennoraRecognizerResult
    : public QZVTypedRecognizerResult<qzx::Recognizers::FennoraRecognizer::Result> {
public:
    using QZVTypedRecognizerResult::QZVTypedRecognizerResult;
    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVFennoraRecognizerResult"; }
};

using QZVFennoraRecognizerResultOwner = QZVRecognizerResultOwner<QZVFennoraRecognizerResult>;

class QZVFennoraRecognizer
    : public QZVNativeRecognizerWrapper<qzx::FennoraRecognizerEntity, QZVFennoraRecognizerResult> {
public:
    /// A recognizer over `processors` in that order; null entries are left
    /// out. Without processors it is Valid on every frame it accepts.
    static std::shared_ptr<QZVFennoraRecognizer> create(std::vector<std::shared_ptr<QZVProcessor>> processors);

    /// The processors given to create().
    const std::vector<std::shared_ptr<QZVProcessor>>& processors() const { return processors_; }

    /// A new recognizer over the same processor objects (not copies).
    std::shared_ptr<QZVRecognizer> copy() const override { return create(processors_); }

private:
    QZVFennoraRecognizer() = default;

    std::vector<std::shared_ptr<QZVProcessor>> processors_;
};
