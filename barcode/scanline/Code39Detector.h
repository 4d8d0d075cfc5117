#pragma once
// Code 39 read with the scan-line machinery: one character per traced and
// sampled step by a narrow/wide split of its nine elements, from one '*' to
// the other; the text is the characters between them as read (a check
// character is kept, full-ASCII pairs are left to the recognizer).

#include <memory>

#include "barcode/scanline/Code39RowDecoder.h"
#include "barcode/scanline/LinearBarcodeDetector.h"

namespace qzx::scanline {

class Code39Detector : public LinearBarcodeDetector {
public:
    /// A character's wide bars must be at least this many times as wide as
    /// its widest narrow bar.
    static constexpr float kMinWideBarRatio = 1.2f;

    explicit Code39Detector(Ref<mv::PixelConverter> converter = {});

    /// Factory of the multi-reader: thorough from slowerThoroughScan.
    static std::unique_ptr<FrameSymbolReader> create(const MultiReaderSettings& settings);

    SymbolRecord makeSymbolRecord(const std::vector<cv::Point>& samplePoints, std::span<const float> edges,
                                  int32_t code) const override;
    /// The character of the first nine elements (score 0); status 1 when they
    /// split into no character or into wide bars under 1.2 times the narrow
    /// ones.
    float matchSymbol(std::span<const float> edges, bool reversed, int32_t& code, int& status) const override;
    int scanRow(const cv::Mat& image, BarcodeCandidate& candidate, std::vector<int32_t>& codes,
                cv::Mat* debug) override;
    /// The characters between the two '*'; 1 with fewer than 3 codes, 25 when
    /// they are not framed by '*'.
    int codesToText(const std::vector<int32_t>& codes, std::string& text) const override;

    float barCorrection = 0;    // bar deviation (modules) taken off every bar before classification
    float spaceCorrection = 0;  // the same for spaces
};

}  // namespace qzx::scanline
