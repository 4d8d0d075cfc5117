#pragma once
// The QR Code member of the symbol decoder family: finds the finder
// patterns on the thresholded image, samples the module grid and decodes it.

#include "barcode/common/SymbolReader.h"
#include "barcode/qrcode/QrFinderSearch.h"
#include "barcode/qrcode/QrSymbolDecoder.h"
#include "barcode/qrcode/QrSymbolLocator.h"

namespace qzx::barcode {

class QrSymbolReader : public SymbolReader {
public:
    using SymbolReader::decode;
    /// A symbol of format 1 whose points are the bottom-left, top-left and
    /// top-right finder centres and, when found, the bottom-right alignment
    /// pattern. The options' sink gets every new finder candidate and is
    /// flushed once the three patterns are chosen.
    DecodeResult decode(BinaryImage& image, const DecodeOptions& options) override;

    /// Factory for the decoder sets.
    static SymbolReaderHandle create(const DecodeOptions& options);

    /// Dimensions tried after the estimated one when it does not decode.
    static constexpr int32_t kMaxDimensionRetries = 4;
    /// Symbols up to this dimension (versions 1 and 2) get a search round
    /// their estimated fourth corner, kCornerSearchSteps steps of half a
    /// module (at least a pixel) each way.
    static constexpr int32_t kMaxCornerSearchDimension = 25;
    static constexpr int32_t kCornerSearchSteps = 2;
    /// Other finder triples tried when the chosen one does not decode.
    static constexpr size_t kMaxAlternativeTriples = 2;

    /// Images whose brightness (without the darkest and brightest thousandth)
    /// spans less than this are read a second time stretched to full range.
    static constexpr int32_t kLowContrastRange = 100;
    /// Below this there is nothing to stretch.
    static constexpr int32_t kMinimumStretchRange = 8;

    /// The view's pixels stretched to full range when the image is faint;
    /// null otherwise.
    static CountedHandle<LuminanceView> stretchedView(const LuminanceView& view);

private:
    DecodeResult decodeImage(BinaryImage& image, const DecodeOptions& options);
    DecodeResult decodeFinders(QrSymbolLocator& locator, const QrFinderSearch& finder, const QrFinderTriple& chosen);
    DecodeResult decodeTriple(QrSymbolLocator& locator, const QrFinderTriple& finders);
    DecodeResult decodeLocated(const SymbolDetectOutcome& located);

    QrSymbolDecoder decoder_;
};

}  // namespace qzx::barcode
