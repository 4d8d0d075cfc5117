#pragma once
// Code 128 read with the scan-line machinery: one character per traced and
// sampled step from the start pattern to the stop pattern (or backwards from
// the stop), the modulo-103 check and the code sets A, B and C with SHIFT and
// set changes. FNC1 becomes the group separator 0x1D, as in the row readers.

#include <memory>

#include "barcode/scanline/Code128RowDecoder.h"
#include "barcode/scanline/LinearBarcodeDetector.h"

namespace qzx::scanline {

class Code128Detector : public LinearBarcodeDetector {
public:
    static constexpr int32_t kStartA = 103;
    static constexpr int32_t kStartC = 105;
    static constexpr int32_t kStop = 106;

    explicit Code128Detector(Ref<mv::PixelConverter> converter = {});

    /// Factory of the multi-reader: thorough from slowerThoroughScan.
    static std::unique_ptr<FrameSymbolReader> create(const MultiReaderSettings& settings);

    Code128RowDecoder& code128Decoder() { return *code128_; }

    SymbolRecord makeSymbolRecord(const std::vector<cv::Point>& samplePoints, std::span<const float> edges,
                                  int32_t code) const override;
    float matchSymbol(std::span<const float> edges, bool reversed, int32_t& code, int& status) const override;
    int scanRow(const cv::Mat& image, BarcodeCandidate& candidate, std::vector<int32_t>& codes,
                cv::Mat* debug) override;
    /// Text of start, data, check and stop values; 1 for too few values or an
    /// empty text, 25 for bad framing or a failed check.
    int codesToText(const std::vector<int32_t>& codes, std::string& text) const override;

private:
    Code128RowDecoder* code128_;
};

}  // namespace qzx::scanline
