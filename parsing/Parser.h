#pragma once
// The parser interface and the shell every concrete parser shares: a parser
// turns the OCR result of one image region into a typed value.

#include <cstdint>

#include "parsing/Entity.h"
#include "parsing/EntityImpl.h"
#include "parsing/ResultState.h"

namespace ocr {
struct OcrResult;
}

namespace qzx {

class RecognitionContext;

namespace parser {

/// The OCR engine choice of a parser (classic or deep engine options).
struct ParserEngineOptions;

/// Per-class constant of every concrete parser.
enum class ParserKind : std::uint8_t {
    Iban = 1,
    Amount = 2,
    Raw = 3,
    Regex = 4,
    EMail = 5,
    Date = 6,
    LicensePlates = 24,
    Vin = 25,
    TopUp = 31,
};

class Parser : public Entity {
public:
    /// The options the parser wants for the OCR of its region. Parsers with
    /// an inner regex parser answer the inner parser's, so initialize first.
    virtual ParserEngineOptions& ocrEngineOptions() = 0;
    /// Reads the value from the OCR result into the result; the context gives
    /// the cancel flag and whether the input is a still image.
    virtual void parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) = 0;
    virtual ParserKind kind() const = 0;
    /// The `required` flag every parser's settings begin with: a parser group
    /// is valid only when each required parser is Valid.
    virtual bool isRequired() const = 0;

    ParserResultState state() const { return lastResult_->state_; }

    /// The concrete parser's settings (every one begins with `required`).
    void* settings_ = nullptr;
    /// The concrete parser's result (every one begins with its state).
    EntityResult* lastResult_ = nullptr;

protected:
    Parser() = default;
    Parser(const Parser&) = default;
    Parser& operator=(const Parser&) = default;
    ~Parser() = default;
};

/// Concrete parser of kind T. T provides `Settings` (beginning with
/// `bool required = true`), `Result` (deriving from EntityResult), `Impl`
/// (built from the settings when it takes them) and `kKind`. The kind
/// operations (`ocrEngineOptions`, `parse`) are explicit specializations
/// written beside each T; the lifecycle below may be specialized too.
template <class T>
class ParserImpl : public EntityShell<T, Parser> {
    using Shell = EntityShell<T, Parser>;

public:
    using typename Shell::Settings;
    using typename Shell::Result;
    using typename Shell::Impl;
    using Shell::settings_;
    using Shell::result_;
    using Shell::pImpl_;

    explicit ParserImpl(Settings settings = Settings{}) : Shell(std::move(settings)) {}
    // A copy takes the settings only, never the result or the implementation.
    ParserImpl(const ParserImpl&) = default;

    /// Clears the result; builds the implementation only when there is none.
    void initialize() override {
        result_ = Result{};
        if (!pImpl_) pImpl_ = makeEntityImpl<Impl>(settings_);
    }
    void terminate() override { pImpl_.reset(); }
    void reset(bool hard) override {
        result_ = Result{};
        if (pImpl_) resetEntityImpl(*pImpl_, hard);
    }
    void reconfigure() override {
        if (pImpl_) pImpl_ = makeEntityImpl<Impl>(settings_);
    }
    void takeOver(Entity& other) override {
        other.terminate();
        initialize();
    }

    ParserEngineOptions& ocrEngineOptions() override;
    void parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) override;
    ParserKind kind() const override { return T::kKind; }
    bool isRequired() const override { return settings_.required; }
};

}  // namespace parser
}  // namespace qzx
