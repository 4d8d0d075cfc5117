#pragma once
// OCR engine options an application hands to a parser: which engine reads
// the parser's region and how. The classic and the deep engine's options
// objects derive from QZVBaseOcrEngineOptions, which offers the two options
// both engines share, and are their own delegate, through which the base
// class and the parsers reach the native options.
//
// An options object either owns its native options, or wraps options that
// live elsewhere. Options obtained from a parser are views into the parser's
// settings: they keep the parser alive and every write through them passes
// the parser's modification check.

#include <cstdint>
#include <functional>
#include <memory>

#include "parsing/ParserEngineOptions.h"

class QZVBaseOcrEngineOptionsDelegate {
public:
    virtual ~QZVBaseOcrEngineOptionsDelegate() = default;
    /// The head of the native options; null when there are none.
    virtual ocr::OcrEngineOptions* getOcrEngineOptions() = 0;
    /// A copy of the native options as a parser's engine choice.
    virtual qzx::parser::ParserEngineOptions getParserEngineOptions() const = 0;
};

class QZVBaseOcrEngineOptions {
public:
    /// Options without delegate: they act on nothing and read as zero.
    static std::shared_ptr<QZVBaseOcrEngineOptions> create();
    virtual ~QZVBaseOcrEngineOptions() = default;

    QZVBaseOcrEngineOptions(const QZVBaseOcrEngineOptions&) = delete;
    QZVBaseOcrEngineOptions& operator=(const QZVBaseOcrEngineOptions&) = delete;

    std::shared_ptr<QZVBaseOcrEngineOptionsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVBaseOcrEngineOptionsDelegate> delegate) { delegate_ = std::move(delegate); }

    /// The setter keeps the low 32 bits; the getter answers them unsigned.
    int64_t maxCharsExpected() const;
    void setMaxCharsExpected(int64_t value);
    bool colorDropoutEnabled() const;
    void setColorDropoutEnabled(bool value);

    /// The engine choice `options` stands for: its delegate's copy of the
    /// native options, or, for null options or options without delegate,
    /// the defaults of a parser (classic, up to 3000 characters).
    static qzx::parser::ParserEngineOptions parserEngineOptionsOf(const QZVBaseOcrEngineOptions* options);

    /// A view into a parser's engine choice: classic options for the first
    /// alternative, deep options for the second. It keeps `held`'s owner
    /// alive, and runs `modificationCheck` (which raises to refuse) before
    /// each write.
    static std::shared_ptr<QZVBaseOcrEngineOptions> viewOf(std::shared_ptr<qzx::parser::ParserEngineOptions> held,
                                                           std::function<void()> modificationCheck);

protected:
    QZVBaseOcrEngineOptions() = default;

    /// Runs the modification check, then `write`.
    template <class Write>
    void modify(Write&& write) {
        if (modificationCheck_) modificationCheck_();
        write();
    }
    void setModificationCheck(std::function<void()> check) { modificationCheck_ = std::move(check); }

private:
    ocr::OcrEngineOptions* head() const;

    std::weak_ptr<QZVBaseOcrEngineOptionsDelegate> delegate_;
    std::function<void()> modificationCheck_;
};

namespace qzv_detail {
/// Where a concrete options object's native options live: owned, wrapped
/// (someone else's), or one alternative of a parser's engine choice, looked
/// up on every access so that a view never reads the other alternative.
template <class Native>
class NativeEngineOptionsRef {
public:
    NativeEngineOptionsRef() = default;
    static NativeEngineOptionsRef owned() { return NativeEngineOptionsRef(std::make_shared<Native>(), true); }
    static NativeEngineOptionsRef wrapped(Native* options) {
        return NativeEngineOptionsRef(std::shared_ptr<Native>(std::shared_ptr<Native>(), options), false);
    }
    static NativeEngineOptionsRef view(std::shared_ptr<qzx::parser::ParserEngineOptions> held) {
        NativeEngineOptionsRef ref;
        ref.held_ = std::move(held);
        return ref;
    }

    Native* get() const {
        if (held_) return std::get_if<Native>(&held_->options_);
        return options_.get();
    }
    bool owns() const { return owns_; }

private:
    NativeEngineOptionsRef(std::shared_ptr<Native> options, bool owns) : options_(std::move(options)), owns_(owns) {}

    std::shared_ptr<Native> options_;
    std::shared_ptr<qzx::parser::ParserEngineOptions> held_;
    bool owns_ = false;
};
}  // namespace qzv_detail

/// The part of the classic and the deep options objects that does not depend
/// on the engine: making them over owned, wrapped or viewed native options
/// (of type Native), their own delegate, and reads and writes that act on
/// nothing when there are no native options.
template <class Native, class Derived>
class QZVNativeOcrEngineOptions : public QZVBaseOcrEngineOptions, public QZVBaseOcrEngineOptionsDelegate {
    using Ref = qzv_detail::NativeEngineOptionsRef<Native>;

public:
    /// New options of their own with the engine's defaults.
    static std::shared_ptr<Derived> create() { return make(Ref::owned()); }
    /// Wraps `options` without owning them; they must outlive the object.
    static std::shared_ptr<Derived> createWithOcrEngineOptions(Native* options) { return make(Ref::wrapped(options)); }
    /// A view into a parser's engine choice (see QZVBaseOcrEngineOptions::viewOf).
    static std::shared_ptr<Derived> createView(std::shared_ptr<qzx::parser::ParserEngineOptions> held,
                                               std::function<void()> modificationCheck) {
        auto options = make(Ref::view(std::move(held)));
        options->setModificationCheck(std::move(modificationCheck));
        return options;
    }

    ocr::OcrEngineOptions* getOcrEngineOptions() override { return native_.get(); }
    /// A copy of the native options as the engine's alternative; the
    /// defaults of a parser when there are none.
    qzx::parser::ParserEngineOptions getParserEngineOptions() const override {
        auto* options = native_.get();
        return options ? qzx::parser::ParserEngineOptions(*options) : qzx::parser::ParserEngineOptions{};
    }
    bool ownsNativeOptions() const { return native_.owns(); }

protected:
    QZVNativeOcrEngineOptions() = default;

    Native* nativeOptions() const { return native_.get(); }
    /// Wraps `options` without owning them from now on.
    void wrapNativeOptions(Native* options) { native_ = Ref::wrapped(options); }

    /// `read` of the native options, or `fallback` without them.
    template <class T, class Read>
    T read(Read&& read, T fallback) const {
        auto* options = native_.get();
        return options ? T(read(*options)) : fallback;
    }
    /// The modification check, then `write` on the native options (if any).
    template <class Write>
    void write(Write&& write) {
        modify([&] {
            if (auto* options = native_.get()) write(*options);
        });
    }
    /// New options of their own holding a copy of every native field.
    std::shared_ptr<Derived> copyNative() const {
        auto copy = create();
        if (auto* options = native_.get()) *copy->native_.get() = *options;
        return copy;
    }

private:
    static std::shared_ptr<Derived> make(Ref native) {
        std::shared_ptr<Derived> options(new Derived);
        options->native_ = std::move(native);
        options->setDelegate(options);
        return options;
    }

    Ref native_;
};
