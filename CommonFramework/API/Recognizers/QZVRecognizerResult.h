#pragma once
// Public recognizer results. A result object made by a wrapper is a live view
// of the native result inside that wrapper: every read shows the native
// result at that moment. copy() makes an owner: a snapshot holding a copy of
// the native result, independent of the recognizer.
//
// A family's result class derives from QZVTypedRecognizerResult<its native
// result>, adds getters that read recognizerResult(), overrides copy() to
// make QZVRecognizerResultOwner<itself>, and lists its properties for
// description() in describedProperties().

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "parsing/ResultState.h"

/// Public result states; any other native value reads as Empty.
enum QZVRecognizerResultState : int {
    QZVRecognizerResultStateEmpty = 0,
    QZVRecognizerResultStateUncertain = 1,
    QZVRecognizerResultStateValid = 2,
    QZVRecognizerResultStateStageValid = 3,
};

/// One property of a result as description() lists it.
struct QZVDescribedProperty {
    enum class Kind {
        Nil,     ///< no value: not listed
        String,  ///< listed when not empty
        Image,   ///< never listed
        Data,    ///< never listed
        Value,   ///< listed with the value's description
    };
    std::string name;
    Kind kind = Kind::Nil;
    std::string text;
};

class QZVRecognizerResult {
public:
    /// The native result type a result class reads.
    using NativeResultType = qzx::EntityResult;

    /// `recognizerResult` points at the native result's head (its state).
    explicit QZVRecognizerResult(const qzx::EntityResult* recognizerResult) : recognizerResult_v2_(recognizerResult) {}
    virtual ~QZVRecognizerResult() = default;
    QZVRecognizerResult(const QZVRecognizerResult&) = delete;
    QZVRecognizerResult& operator=(const QZVRecognizerResult&) = delete;

    const qzx::EntityResult* recognizerResult_v2() const { return recognizerResult_v2_; }

    /// The public state of the native state byte.
    QZVRecognizerResultState resultState() const;
    static QZVRecognizerResultState getRecognizerResultStateFor(uint8_t nativeState);
    /// "Empty", "Uncertain", "Valid" or "StageValid".
    std::string resultStateString() const;

    /// "<ClassName: 0x...>", a newline, then "name: value\n" for each
    /// property of describedProperties() that is listed (see its kinds).
    virtual std::string description() const;

    /// An owner snapshot of the native result at this moment.
    virtual std::shared_ptr<QZVRecognizerResult> copy() const;

protected:
    virtual const char* className() const { return "QZVRecognizerResult"; }
    /// The properties declared by the concrete class itself, in order.
    virtual std::vector<QZVDescribedProperty> describedProperties() const { return {}; }

private:
    const qzx::EntityResult* recognizerResult_v2_;
};

/// Base of a family's result class over its native result type.
template <class NativeResult>
class QZVTypedRecognizerResult : public QZVRecognizerResult {
    static_assert(std::is_base_of_v<qzx::EntityResult, NativeResult>, "native results begin with their state");

public:
    using NativeResultType = NativeResult;

    explicit QZVTypedRecognizerResult(const NativeResult* recognizerResult)
        : QZVRecognizerResult(recognizerResult), recognizerResult_(recognizerResult) {}

    /// The whole native result this object reads.
    const NativeResult* recognizerResult() const { return recognizerResult_; }

private:
    const NativeResult* recognizerResult_;
};

namespace qzv_detail {
template <class NativeResult>
struct OwnedNativeResult {
    NativeResult recResult;
};

/// A result object of class ResultClass over its own copy of a native result
/// of type Native: the copy is held by value and every pointer of the object
/// points at it. A result class with a static `copyNativeResult(const
/// Native&)` decides how the value is copied (say, to duplicate shared
/// buffers or drop pointers into the source); otherwise it is
/// copy-constructed.
template <class ResultClass, class Native>
class ResultOwner : protected OwnedNativeResult<Native>, public ResultClass {
    using Holder = OwnedNativeResult<Native>;

public:
    explicit ResultOwner(const Native& source) : Holder{ownedCopy(source)}, ResultClass(&this->Holder::recResult) {}

protected:
    const Native& ownedResult() const { return this->Holder::recResult; }

private:
    static Native ownedCopy(const Native& source) {
        if constexpr (requires { ResultClass::copyNativeResult(source); }) {
            return ResultClass::copyNativeResult(source);
        } else {
            return source;
        }
    }
};
}  // namespace qzv_detail

/// The snapshot of a result object of class ResultClass that reads a native
/// result of type ResultClass::NativeResult (the results of parsers,
/// processors and detectors).
template <class ResultClass>
class QZVNativeResultOwner : public qzv_detail::ResultOwner<ResultClass, typename ResultClass::NativeResult> {
public:
    using qzv_detail::ResultOwner<ResultClass, typename ResultClass::NativeResult>::ResultOwner;
};

/// The owner of a recognizer result class: a snapshot over its own copy of
/// the native result of type ResultClass::NativeResultType.
template <class ResultClass>
class QZVRecognizerResultOwner
    : public qzv_detail::ResultOwner<ResultClass, typename ResultClass::NativeResultType> {
public:
    using qzv_detail::ResultOwner<ResultClass, typename ResultClass::NativeResultType>::ResultOwner;

    std::shared_ptr<QZVRecognizerResult> copy() const override {
        return std::make_shared<QZVRecognizerResultOwner>(this->ownedResult());
    }
};
