#pragma once
// The barcode-reading front of the barcode-based recognizers: built from the
// reader switches and reading settings, it holds only the readers switched
// on and reads a frame with them in a fixed order (PDF417, the
// two-dimensional decoder group, Code 39, Code 128, the one-dimensional
// decoder group); the first reader that finds a symbol wins. When nothing is
// found and the settings ask for it, the inverted image is read the same
// way.

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "barcode/BarcodeData.h"
#include "barcode/BarcodeEngine.h"
#include "barcode/ReaderSettings.h"
#include "barcode/common/DecodeOptions.h"
#include "barcode/common/SymbologyDecoderSet.h"

namespace mv {
class ICameraFrame;
}

namespace qzx {

class BarcodeCallbackAdapter;

/// Receives the points the decoder groups locate and reports them to the
/// recognizer's adapter, rounded to whole pixels.
class BarcodeLocationCollector : public barcode::SymbolPointSink {
public:
    BarcodeLocationCollector(BarcodeCallbackAdapter& adapter, cv::Size imageSize)
        : adapter_(&adapter), imageSize_(imageSize) {}

    void onDetectionStarted() override;
    /// Rounds every coordinate to the nearest integer (halves to even) and
    /// hands the points to the adapter; the has-points flag is set when the
    /// list is not empty.
    void reportPoints(const std::vector<cv::Point2f>& points) override;

private:
    BarcodeCallbackAdapter* adapter_;
    cv::Size imageSize_;
};

/// Where a multi-reader takes its readers from.
struct ReaderSources {
    FrameReaderFactories frameReaders = installedFrameReaders();
    barcode::SymbolReaderFactories symbolReaders = barcode::installedSymbolReaders();
};

class MultiReader {
public:
    /// One step of the fixed reading order.
    enum class Step { Pdf417, TwoDimensionalGroup, Code39, Code128, LinearGroup };
    /// The fixed reading order.
    static const std::vector<Step>& readingOrder();

    MultiReader(const Readers& readers, const MultiReaderSettings& settings, const ReaderSources& sources = {});
    MultiReader(MultiReader&&) noexcept;
    MultiReader& operator=(MultiReader&&) noexcept;
    MultiReader(const MultiReader&) = delete;
    MultiReader& operator=(const MultiReader&) = delete;
    ~MultiReader();

    /// Reads the frame's gray image; when nothing is read and
    /// shouldScanInverse is set, the frame's inverted gray image, whose
    /// result (possibly empty) is moved into `result`.
    void recognize(BarcodeData& result, mv::ICameraFrame& frame, BarcodeCallbackAdapter& adapter);
    /// Reads one 8-bit gray image in the fixed order; `result` is empty when
    /// no reader found a symbol.
    void recognizeImage(BarcodeData& result, const cv::Mat& gray, BarcodeCallbackAdapter& adapter, bool isStillImage);
    /// Forgets the PDF417 reader's per-frame state.
    void reset();

    const Readers& readers() const noexcept { return readers_; }
    const MultiReaderSettings& settings() const noexcept { return settings_; }
    const BarcodeEngine& engine() const noexcept { return *engine_; }

private:
    bool readWithFrameReader(FrameSymbolReader* reader, BarcodeType format, BarcodeData& result, const cv::Mat& gray,
                             BarcodeCallbackAdapter& adapter, bool isStillImage);
    bool readWithDecoderGroup(std::optional<barcode::DecodeOptions>& options, BarcodeData& result, const cv::Mat& gray,
                              BarcodeCallbackAdapter& adapter, bool isStillImage);

    Readers readers_;
    MultiReaderSettings settings_;
    std::unique_ptr<BarcodeEngine> engine_;
    barcode::SymbolReaderFactories symbolReaders_;
};

}  // namespace qzx
