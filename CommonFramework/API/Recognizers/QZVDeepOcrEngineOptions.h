#pragma once
// Options of the deep OCR engine for a parser: the option head, the network
// (only the general one is offered) and the decoder's two thresholds.

#include <memory>
#include <optional>
#include <string>

#include "CommonFramework/API/Recognizers/QZVBaseOcrEngineOptions.h"
#include "ocr/deep/DeepEngineOptions.h"

class QZVDeepOcrEngineOptions : public QZVNativeOcrEngineOptions<ocr::DeepEngineOptions, QZVDeepOcrEngineOptions> {
public:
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

    /// The native options (null for a view whose parser switched engines).
    ocr::DeepEngineOptions* deepOcrEngineOptions() const { return nativeOptions(); }
    /// Wraps `options` without owning them from now on.
    void setDeepOcrEngineOptions(ocr::DeepEngineOptions* options) { wrapNativeOptions(options); }

    /// New options of their own holding a copy of every native field.
    std::shared_ptr<QZVDeepOcrEngineOptions> copy() const { return copyNative(); }

private:
    friend class QZVNativeOcrEngineOptions<ocr::DeepEngineOptions, QZVDeepOcrEngineOptions>;
    QZVDeepOcrEngineOptions() = default;
};
