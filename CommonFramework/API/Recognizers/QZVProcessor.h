#pragma once
// Base of every public processor and of its result. A processor is the unit
// of work a field-by-field recognizer or a templating processor group runs
// on one region of a frame. A concrete processor holds its native processor
// and its live result object by value (through QZVNativeProcessorWrapper
// below); recognizers and groups read the native processor through
// processorImpl(). Processors are made by the concrete classes' factories
// and held by std::shared_ptr; a result object handed out keeps its
// processor alive.

#include <cstdint>
#include <memory>

#include "CommonFramework/API/Recognizers/QZVEntity.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"
#include "parsing/Processor.h"

/// What a processor produced: a view of a native processor result that shows
/// it as recognition overwrites it; copy() makes a snapshot that owns its
/// values.
class QZVProcessorResult {
public:
    explicit QZVProcessorResult(const qzx::EntityResult* result) : processorResult_v2_(result) {}
    virtual ~QZVProcessorResult() = default;

    QZVProcessorResult(const QZVProcessorResult&) = delete;
    QZVProcessorResult& operator=(const QZVProcessorResult&) = delete;

    const qzx::EntityResult* processorResult_v2() const { return processorResult_v2_; }

    /// 1 Uncertain, 2 Valid, anything else 0 (Empty).
    int64_t resultState() const { return getProcessorResultStateFor(uint8_t(processorResult_v2_->state_)); }
    static int64_t getProcessorResultStateFor(uint8_t state) { return state == 1 || state == 2 ? state : 0; }

    /// A snapshot holding the values this result shows now.
    virtual std::shared_ptr<QZVProcessorResult> copy() const = 0;

private:
    const qzx::EntityResult* processorResult_v2_;
};

/// Base of a family's result class (Derived) over its native result type.
template <class Native, class Derived>
class QZVTypedProcessorResult : public QZVProcessorResult {
public:
    using NativeResult = Native;

    explicit QZVTypedProcessorResult(const Native* result) : QZVProcessorResult(result), processorResult_(result) {}

    const Native* processorResult() const { return processorResult_; }

    std::shared_ptr<QZVProcessorResult> copy() const override {
        return std::make_shared<QZVNativeResultOwner<Derived>>(*processorResult_);
    }

private:
    const Native* processorResult_;
};

class QZVProcessor : public QZVEntity, public std::enable_shared_from_this<QZVProcessor> {
public:
    /// `processor`: the native processor inside the concrete wrapper;
    /// `baseResult`: the wrapper's result object. Neither is owned here.
    QZVProcessor(qzx::processor::Processor* processor, QZVProcessorResult* baseResult)
        : QZVEntity(processor), processorImpl_(processor), baseResult_(baseResult) {}

    qzx::processor::Processor* processorImpl() const { return processorImpl_; }
    void setProcessorImpl(qzx::processor::Processor* processor) { processorImpl_ = processor; }

    /// The wrapper's result object; it keeps this processor alive.
    std::shared_ptr<QZVProcessorResult> baseResult() { return share(baseResult_); }

    /// A new processor of the same class with a copy of the native settings,
    /// not in use and with an Empty result.
    virtual std::shared_ptr<QZVProcessor> copy() const = 0;

protected:
    /// A pointer to a part of this processor that keeps the processor alive;
    /// it owns nothing when the processor is not held by a shared_ptr.
    template <class T>
    std::shared_ptr<T> share(T* part) {
        return std::shared_ptr<T>(weak_from_this().lock(), part);
    }

private:
    qzx::processor::Processor* processorImpl_;
    QZVProcessorResult* baseResult_;
};

/// A processor over a native processor held by value, with its live result
/// object of class ResultClass.
template <class Native, class ResultClass>
class QZVNativeProcessorWrapper : public QZVNativeEntityWrapper<Native, ResultClass, QZVProcessor> {
public:
    Native& processor() { return this->native(); }
    const Native& processor() const { return this->native(); }
};
