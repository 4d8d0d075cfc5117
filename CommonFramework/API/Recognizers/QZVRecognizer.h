#pragma once
// Base of every public recognizer. A concrete recognizer holds its native
// recognizer and its live result object by value (most through
// QZVNativeRecognizerWrapper below); the runner reads the native recognizer
// through recognizerImpl(). Recognizers are made by the concrete classes'
// factories and held by std::shared_ptr; a result object handed out keeps
// its recognizer alive.

#include <memory>
#include <utility>

#include "CommonFramework/API/Recognizers/QZVEntity.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"
#include "recognition/Recognizer.h"

/// Interface-orientation masks: bit (1 << interface orientation).
enum QZVInterfaceOrientationMask : int {
    kQZVInterfaceOrientationMaskPortrait = 2,
    kQZVInterfaceOrientationMaskLandscape = 24,
    kQZVInterfaceOrientationMaskAll = 30,
};

class QZVRecognizer : public QZVEntity, public std::enable_shared_from_this<QZVRecognizer> {
public:
    /// `recognizer`: the native recognizer inside the concrete wrapper;
    /// `baseResult`: the wrapper's result object. Neither is owned here.
    QZVRecognizer(qzx::Recognizer_v2* recognizer, QZVRecognizerResult* baseResult)
        : QZVEntity(recognizer), recognizerImpl_(recognizer), baseResult_(baseResult) {}

    qzx::Recognizer_v2* recognizerImpl() const { return recognizerImpl_; }
    void setRecognizerImpl(qzx::Recognizer_v2* recognizer) { recognizerImpl_ = recognizer; }

    /// The wrapper's result object (the one the concrete class exposes as
    /// result()); it keeps this recognizer alive.
    std::shared_ptr<QZVRecognizerResult> baseResult() { return share(baseResult_); }

    /// The descriptor's requiresBGRAFrame flag.
    bool requiresBgraFrame() const;
    /// 24 (both landscape orientations) when the descriptor requires
    /// landscape mode, else 30 (all four).
    int getOptimalHudOrientation() const;

    /// A new recognizer of the same class, made with the same constructor
    /// arguments, with a copy of the native settings, not in use and with an
    /// Empty result.
    virtual std::shared_ptr<QZVRecognizer> copy() const = 0;

protected:
    /// A pointer to a part of this recognizer that keeps the recognizer
    /// alive; it owns nothing when the recognizer is not held by a shared_ptr.
    template <class T>
    std::shared_ptr<T> share(T* part) {
        return std::shared_ptr<T>(weak_from_this().lock(), part);
    }

private:
    qzx::Recognizer_v2* recognizerImpl_;
    QZVRecognizerResult* baseResult_;
};

/// A recognizer over a native RecognizerImpl held by value, with its live
/// result object of class ResultClass (constructed from a pointer to the
/// native result). Base is QZVRecognizer or a public base class derived from
/// it that is constructed the same way.
template <class Native, class ResultClass, class Base = QZVRecognizer>
class QZVNativeRecognizerWrapper : public QZVNativeEntityWrapper<Native, ResultClass, Base> {
    using Wrapper = QZVNativeEntityWrapper<Native, ResultClass, Base>;

public:
    /// The native recognizer.
    Native& recognizer() { return this->native(); }
    const Native& recognizer() const { return this->native(); }

protected:
    using Wrapper::Wrapper;

    /// Copies the native settings into `target` (the copy() step after the
    /// new wrapper is made).
    void copySettingsTo(QZVNativeRecognizerWrapper& target) const {
        target.recognizer().settings_ = recognizer().settings_;
    }
};
