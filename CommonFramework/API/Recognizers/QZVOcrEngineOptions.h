#pragma once
// Options of the classic OCR engine for a parser: the option head, line
// heights, image processing, the document type (the model set) and the
// character whitelist.

#include <memory>
#include <optional>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVBaseOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVOcrCharKey.h"
#include "ocr/result/TarvicEngineOptions.h"

class QZVOcrEngineOptions : public QZVNativeOcrEngineOptions<ocr::TarvicEngineOptions, QZVOcrEngineOptions> {
public:
    using CharWhitelist = std::vector<std::shared_ptr<QZVOcrCharKey>>;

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

    /// The native options (null for a view whose parser switched engines).
    ocr::TarvicEngineOptions* tarvicOcrEngineOptions() const { return nativeOptions(); }
    /// Wraps `options` without owning them from now on.
    void setTarvicOcrEngineOptions(ocr::TarvicEngineOptions* options) { wrapNativeOptions(options); }

    /// New options of their own holding a copy of every native field and
    /// the same whitelist keys.
    std::shared_ptr<QZVOcrEngineOptions> copy() const;

private:
    friend class QZVNativeOcrEngineOptions<ocr::TarvicEngineOptions, QZVOcrEngineOptions>;
    QZVOcrEngineOptions() = default;

    std::optional<CharWhitelist> charWhitelist_;
};
