#pragma once
// Templating recognizers: they locate a document with a quadrangle detector,
// classify it with their templating classes, in order, and read the groups
// of the class that matched. QZVTemplatingRecognizer is the base;
// QZVDetectorRecognizer the concrete recognizer.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVDetector.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVTemplatingClass.h"
#include "recognition/DetectorRecognizer.h"

class QZVTemplatingRecognizerResult : public QZVRecognizerResult {
public:
    using QZVRecognizerResult::QZVRecognizerResult;
    /// The class that matched; none for the base.
    virtual std::shared_ptr<QZVTemplatingClass> templatingClass() const { return nullptr; }
};

class QZVTemplatingRecognizer : public QZVRecognizer {
public:
    using Classes = std::vector<std::shared_ptr<QZVTemplatingClass>>;

    QZVTemplatingRecognizer(qzx::Recognizer_v2* recognizer, QZVTemplatingRecognizerResult* templatingResult)
        : QZVRecognizer(recognizer, templatingResult), templatingResult_(templatingResult) {}

    std::shared_ptr<QZVTemplatingRecognizerResult> templatingResult() { return share(templatingResult_); }
    /// The classes last set.
    Classes templatingClasses() const;
    virtual void setTemplatingClasses(Classes classes);

    /// Stored only; the recognizer's own glare measurement stays on. Default
    /// off.
    bool useGlareDetector() const { return useGlareDetector_; }
    void setUseGlareDetector(bool value) { useGlareDetector_ = value; }

protected:
    mutable std::mutex classesMutex_;
    Classes templatingClasses_;

private:
    QZVTemplatingRecognizerResult* templatingResult_;
    bool useGlareDetector_ = false;
};

class QZVDetectorRecognizer;

class QZVDetectorRecognizerResult : public QZVTemplatingRecognizerResult {
public:
    using NativeResultType = qzx::Recognizers::DetectorRecognizer_v2<0>::Result;

    explicit QZVDetectorRecognizerResult(const NativeResultType* result)
        : QZVTemplatingRecognizerResult(result), recognizerResult_(result) {}

    const NativeResultType* recognizerResult() const { return recognizerResult_; }

    /// The recognizer the result belongs to; none for a snapshot.
    std::shared_ptr<QZVDetectorRecognizer> detectorRecognizer() const { return detectorRecognizer_.lock(); }
    void setDetectorRecognizer(std::weak_ptr<QZVDetectorRecognizer> recognizer) {
        detectorRecognizer_ = std::move(recognizer);
    }

    /// The position of the matched class in the recognizer's classes: -1
    /// before a document was classified, -2 when the class is not one of
    /// them. A snapshot answers -1 or -2 from its own value.
    int32_t getClassID() const;
    /// The class at getClassID() in the recognizer's classes; none for a
    /// snapshot.
    std::shared_ptr<QZVTemplatingClass> templatingClass() const override;

    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVDetectorRecognizerResult"; }

private:
    const NativeResultType* recognizerResult_;
    std::weak_ptr<QZVDetectorRecognizer> detectorRecognizer_;
};

using QZVDetectorRecognizerResultOwner = QZVRecognizerResultOwner<QZVDetectorRecognizerResult>;

class QZVDetectorRecognizer : public QZVNativeRecognizerWrapper<qzx::DetectorRecognizerEntity,
                                                                QZVDetectorRecognizerResult, QZVTemplatingRecognizer> {
public:
    /// A recognizer that locates documents with `detector` (kept alive and
    /// in use while the recognizer is).
    static std::shared_ptr<QZVDetectorRecognizer> create(std::shared_ptr<QZVQuadWithSizeDetector> detector);

    const std::shared_ptr<QZVQuadWithSizeDetector>& detector() const { return detector_; }

    /// Also try the document turned by a half turn. Default off.
    bool allowFlipped() const { return settings().allowFlipped; }
    void setAllowFlipped(bool value) {
        modifySettings([&](auto& settings) { settings.allowFlipped = value; });
    }

    /// Guarded. An empty list changes nothing; otherwise the native list
    /// becomes the classes' native classes in this order (null entries left
    /// out) and the classes refuse changes while this recognizer is in use.
    void setTemplatingClasses(Classes classes) override;

    /// The native position of `nativeClass` in the list (-1 for none, -2 when
    /// not listed).
    int32_t classIdOf(const qzx::templating::BaseTClass* nativeClass) const;

    /// A new recognizer over the same detector and classes (shared, not
    /// copied) with a copy of the native settings.
    std::shared_ptr<QZVRecognizer> copy() const override;

private:
    QZVDetectorRecognizer() = default;
    /// Stores `classes` natively and registers this recognizer with them.
    void adoptClasses(Classes classes);

    std::shared_ptr<QZVQuadWithSizeDetector> detector_;
};
