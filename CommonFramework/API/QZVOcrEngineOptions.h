#pragma once
// Options of the classic OCR engine for a parser: the option head, line
// heights, image processing, the document type (the model set) and the
// character whitelist.

#include <memory>
#include <optional>
#include <vector>

#include "CommonFramework/API/QZVBaseOcrEngineOptions.h"
#include "CommonFramework/API/QZVOcrCharKey.h"
#include "ocr/result/TarvicEngineOptions.h"

class QZVOcrEngineOptions : public QZVBaseOcrEngineOptions, public QZVBaseOcrEngineOptionsDelegate {
public:
    using CharWhitelist = std::vector<std::shared_ptr<QZVOcrCharKey>>;

    /// New options of its own with the classic engine's defaults.
    static std::shared_ptr<QZVOcrEngineOptions> create();
    /// Wraps `options` without owning them; they must outlive the object.
    static std::shared_ptr<QZVOcrEngineOptions> createWithOcrEngineOptions(ocr::TarvicEngineOptions* options);
    /// A view into a parser's engine choice (see QZVBaseOcrEngineOptions::viewOf).
    static std::shared_ptr<QZVOcrEngineOptions> createView(std::shared_ptr<qzx::parser::ParserEngineOptions> held,
                                                           std::function<void()> modificationCheck);

    /// The setter keeps the low 8 bits.
    int64_t minimalLineHeight() const;
    void setMinimalLineHeight(int64_t value);
    /// The setter keeps the low 16 bits.
    int64_t maximalLineHeight() const;
    void setMaximalLineHeight(int64_t value);
    bool imageProcessingEnabled() const;
    void setImageProcessingEnabled(bool value);
    /// Public 0, 1, 2 are native 15, 18, 19; any other public value is
    /// stored as 0, and native types without a public number read as 0.
    int64_t documentType() const;
    void setDocumentType(int64_t value);
    static uint8_t nativeDocumentTypeOf(int64_t publicType);
    static int64_t publicDocumentTypeOf(uint8_t nativeType);

    /// The keys last given (nothing until a whitelist is set).
    const std::optional<CharWhitelist>& charWhitelist() const { return charWhitelist_; }
    /// Replaces the native whitelist by the keys' low 16 bits of the code
    /// with their native fonts; equal keys collapse, null entries are
    /// skipped, and no keys let every character through.
    void setCharWhitelist(std::optional<CharWhitelist> keys);

    ocr::OcrEngineOptions* getOcrEngineOptions() override { return tarvicOcrEngineOptions(); }
    /// A copy of the native options (the first alternative); the defaults of
    /// a parser when there are none.
    qzx::parser::ParserEngineOptions getParserEngineOptions() const override;

    ocr::TarvicEngineOptions* tarvicOcrEngineOptions() const { return native_.get(); }
    /// Wraps `options` without owning them from now on.
    void setTarvicOcrEngineOptions(ocr::TarvicEngineOptions* options);
    bool ownsNativeOptions() const { return native_.owns(); }

    /// New options of their own holding a copy of every native field and
    /// the same whitelist keys.
    std::shared_ptr<QZVOcrEngineOptions> copy() const;

private:
    explicit QZVOcrEngineOptions(qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions> native);
    static std::shared_ptr<QZVOcrEngineOptions> make(qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions> native);

    template <class Write>
    void write(Write&& write) {
        modify([&] {
            if (auto* options = native_.get()) write(*options);
        });
    }

    qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions> native_;
    std::optional<CharWhitelist> charWhitelist_;
};
