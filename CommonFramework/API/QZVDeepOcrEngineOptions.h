#pragma once
// Options of the deep OCR engine for a parser: the option head, the network
// (only the general one is offered) and the decoder's two thresholds.

#include <memory>
#include <optional>
#include <string>

#include "CommonFramework/API/QZVBaseOcrEngineOptions.h"
#include "ocr/deep/DeepEngineOptions.h"

class QZVDeepOcrEngineOptions : public QZVBaseOcrEngineOptions, public QZVBaseOcrEngineOptionsDelegate {
public:
    /// New options of its own with the deep engine's defaults.
    static std::shared_ptr<QZVDeepOcrEngineOptions> create();
    /// Wraps `options` without owning them; they must outlive the object.
    static std::shared_ptr<QZVDeepOcrEngineOptions> createWithOcrEngineOptions(ocr::DeepEngineOptions* options);
    /// A view into a parser's engine choice (see QZVBaseOcrEngineOptions::viewOf).
    static std::shared_ptr<QZVDeepOcrEngineOptions> createView(std::shared_ptr<qzx::parser::ParserEngineOptions> held,
                                                               std::function<void()> modificationCheck);

    /// Always 0, the general network; the setter chooses it whatever it is given.
    int64_t deepOcrModel() const { return 0; }
    void setDeepOcrModel(int64_t value);
    /// Nothing; the setter does nothing.
    std::optional<std::string> deepOcrModelString() const { return std::nullopt; }
    void setDeepOcrModelString(const std::optional<std::string>&) {}

    /// Stored as 32-bit floats.
    double deepOcrPostprocessorNmsThreshold() const;
    void setDeepOcrPostprocessorNmsThreshold(double value);
    double deepOcrPostprocessorScoreThreshold() const;
    void setDeepOcrPostprocessorScoreThreshold(double value);

    ocr::OcrEngineOptions* getOcrEngineOptions() override { return deepOcrEngineOptions(); }
    /// A copy of the native options (the second alternative); the defaults
    /// of a parser when there are none.
    qzx::parser::ParserEngineOptions getParserEngineOptions() const override;

    ocr::DeepEngineOptions* deepOcrEngineOptions() const { return native_.get(); }
    /// Wraps `options` without owning them from now on.
    void setDeepOcrEngineOptions(ocr::DeepEngineOptions* options);
    bool ownsNativeOptions() const { return native_.owns(); }

    /// New options of their own holding a copy of every native field.
    std::shared_ptr<QZVDeepOcrEngineOptions> copy() const;

private:
    explicit QZVDeepOcrEngineOptions(qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions> native)
        : native_(std::move(native)) {}
    static std::shared_ptr<QZVDeepOcrEngineOptions> make(qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions> native);

    template <class Write>
    void write(Write&& write) {
        modify([&] {
            if (auto* options = native_.get()) write(*options);
        });
    }

    qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions> native_;
};
