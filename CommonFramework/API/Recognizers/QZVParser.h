#pragma once
// Base of every public parser and of its result. A concrete parser holds its
// native parser and its live result object by value (through
// QZVNativeParserWrapper below); a parser group reads the native parser
// through parserImpl(). Parsers are made by the concrete classes' factories
// and held by std::shared_ptr; a result object or an options view handed out
// keeps its parser alive.
//
// Every setter of a parser, `required` included, raises
// "QZX(IllegalModificationException)" while a runner uses the parser and
// then leaves the setting as it was.

#include <cstdint>
#include <memory>
#include <string>

#include "CommonFramework/API/Recognizers/QZVBaseOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVEntity.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"
#include "CommonFramework/API/Utils/StringCrypto.h"
#include "parsing/Parser.h"

/// What a parser found: a view of a native parser result. The result a
/// parser hands out shows the native result as recognition overwrites it;
/// copy() makes a snapshot that owns its values.
class QZVParserResult {
public:
    explicit QZVParserResult(const qzx::EntityResult* result) : parserResult_v2_(result) {}
    virtual ~QZVParserResult() = default;

    QZVParserResult(const QZVParserResult&) = delete;
    QZVParserResult& operator=(const QZVParserResult&) = delete;

    const qzx::EntityResult* parserResult_v2() const { return parserResult_v2_; }

    /// 1 Uncertain, 2 Valid, anything else 0 (Empty).
    int64_t resultState() const { return getParserResultStateFor(uint8_t(parserResult_v2_->state_)); }
    static int64_t getParserResultStateFor(uint8_t state) { return state == 1 || state == 2 ? state : 0; }

    /// A snapshot holding the values this result shows now.
    virtual std::shared_ptr<QZVParserResult> copy() const = 0;
    /// The value as text.
    virtual std::string description() const = 0;

protected:
    void setParserResult_v2(const qzx::EntityResult* result) { parserResult_v2_ = result; }

private:
    const qzx::EntityResult* parserResult_v2_;
};

/// A snapshot of a parser result of class ResultClass: a copy of the native
/// result held by value, which the result's getters read.
template <class ResultClass>
using QZVParserResultOwner = QZVNativeResultOwner<ResultClass>;

/// Base of a family's result class (Derived) over its native result type.
template <class Native, class Derived>
class QZVTypedParserResult : public QZVParserResult {
public:
    using NativeResult = Native;

    explicit QZVTypedParserResult(const Native* result) : QZVParserResult(result), parserResult_(result) {}

    const Native* parserResult() const { return parserResult_; }

    std::shared_ptr<QZVParserResult> copy() const override {
        return std::make_shared<QZVParserResultOwner<Derived>>(*parserResult_);
    }

protected:
    /// Text of a native string value (its encoding detected).
    static std::string textOf(const std::string& value) { return StringCrypto::jqv_stringWithUtf8String(value); }

private:
    const Native* parserResult_;
};

class QZVParser : public QZVEntity, public std::enable_shared_from_this<QZVParser> {
public:
    /// `parser`: the native parser inside the concrete wrapper; `baseResult`:
    /// the wrapper's result object. Neither is owned here.
    QZVParser(qzx::parser::Parser* parser, QZVParserResult* baseResult)
        : QZVEntity(parser), parserImpl_(parser), baseResult_(baseResult) {}

    qzx::parser::Parser* parserImpl() const { return parserImpl_; }

    /// The wrapper's result object; it keeps this parser alive.
    std::shared_ptr<QZVParserResult> baseResult() { return share(baseResult_); }

    /// A group is valid only when each of its required parsers is Valid.
    /// Default on.
    virtual bool required() const = 0;
    virtual void setRequired(bool value) = 0;

    /// A new parser of the same class with a copy of the native settings,
    /// not in use and with an Empty result.
    virtual std::shared_ptr<QZVParser> copy() const = 0;

protected:
    /// A pointer to a part of this parser that keeps the parser alive; it
    /// owns nothing when the parser is not held by a shared_ptr.
    template <class T>
    std::shared_ptr<T> share(T* part) {
        return std::shared_ptr<T>(weak_from_this().lock(), part);
    }

private:
    qzx::parser::Parser* parserImpl_;
    QZVParserResult* baseResult_;
};

/// A parser over a native ParserImpl held by value, with its live result
/// object of class ResultClass. Derived provides `static create()`.
template <class Native, class ResultClass, class Derived>
class QZVNativeParserWrapper : public QZVNativeEntityWrapper<Native, ResultClass, QZVParser> {
public:
    Native& parser() { return this->native(); }
    const Native& parser() const { return this->native(); }

    bool required() const override { return this->settings().required; }
    void setRequired(bool value) override {
        this->modifySettings([&](auto& settings) { settings.required = value; });
    }

    std::shared_ptr<QZVParser> copy() const override {
        std::shared_ptr<Derived> copy = Derived::create();
        copy->parser().settings_ = parser().settings_;
        return copy;
    }

protected:
    using QZVNativeEntityWrapper<Native, ResultClass, QZVParser>::settings;
    using QZVNativeEntityWrapper<Native, ResultClass, QZVParser>::modifySettings;

    /// A view of the engine options at `options` inside the settings: it
    /// keeps this parser alive and its writes pass the modification check.
    std::shared_ptr<QZVBaseOcrEngineOptions> engineOptionsView(qzx::parser::ParserEngineOptions& options) {
        const qzx::Entity* entity = &parser();
        return QZVBaseOcrEngineOptions::viewOf(this->share(&options), [entity] { QZVEntity::checkModification(*entity); });
    }
    /// The guarded replacement of the engine options at `field` by the
    /// choice `options` stands for (see parserEngineOptionsOf).
    void setEngineOptions(qzx::parser::ParserEngineOptions Native::Settings::*field,
                          const QZVBaseOcrEngineOptions* options) {
        qzx::parser::ParserEngineOptions chosen = QZVBaseOcrEngineOptions::parserEngineOptionsOf(options);
        modifySettings([&](auto& settings) { settings.*field = std::move(chosen); });
    }
};
