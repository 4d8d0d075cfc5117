#include "barcode/aztec/AztecSymbolReader.h"

#include "barcode/common/SymbolRegionLocator.h"

namespace qzx::barcode {

namespace {

// Smallest side in pixels of a region worth a look: 15 modules of 1.5 pixels.
constexpr int32_t kMinRegionSide = 22;
constexpr size_t kMaxRegions = 6;

}  // namespace

AztecSymbolReader::AztecSymbolReader() : decoder_(makeCounted<AztecDecoder>()) {}

SymbolReaderHandle AztecSymbolReader::create(const DecodeOptions&) {
    return SymbolReaderHandle(new AztecSymbolReader());
}

DecodeResult AztecSymbolReader::decode(BinaryImage& image, const DecodeOptions&) { return decode(image); }

DecodeResult AztecSymbolReader::decode(BinaryImage& image) {
    if (!image.binarizer()) return kFailure;
    Result<CountedHandle<BitGrid>> grid = image.binarizer()->blackGrid();
    if (!grid) return grid.failure();
    if (!grid.value()) return kFailure;

    // The ring walk of the bull's eye, then (for turned symbols and module
    // sizes the walk does not suit) the measurement along rays with fitted
    // edges; on a region cut out of the image, points go back to the image.
    auto quickRead = [&](const CountedHandle<BitGrid>& bits, const SymbolRegion* region) -> DecodeResult {
        AztecDetector detector(bits);
        Result<CountedHandle<AztecDetectOutcome>> detected = detector.detect();
        if (!detected) return detected.failure();
        return decodeOutcome(detected.value(), region);
    };
    auto fineRead = [&](const CountedHandle<BitGrid>& bits, const SymbolRegion* region) -> DecodeResult {
        AztecDetector detector(bits);
        Result<CountedHandle<AztecDetectOutcome>> detected = detector.detectByRings();
        if (!detected) return detected.failure();
        return decodeOutcome(detected.value(), region);
    };

    DecodeResult first = quickRead(grid.value(), nullptr);
    if (first) return first;
    // A faint symbol on an even background can lose modules to the local
    // thresholds: one threshold for the whole image keeps them.
    const CountedHandle<BitGrid> globalGrid = image.globalGrid();
    if (globalGrid) {
        if (DecodeResult result = quickRead(globalGrid, nullptr)) return result;
    }
    if (DecodeResult result = fineRead(grid.value(), nullptr)) return result;
    if (globalGrid) {
        if (DecodeResult result = fineRead(globalGrid, nullptr)) return result;
    }
    // A symbol among other things, or too small for the white-border search:
    // look at each dark region of a symbol's size on its own.
    for (const CountedHandle<BitGrid>& bits : {grid.value(), globalGrid}) {
        if (!bits) continue;
        for (const SymbolRegion& region : SymbolRegionLocator::locate(image, *bits, kMinRegionSide, kMaxRegions)) {
            if (DecodeResult result = quickRead(region.grid, &region)) return result;
            if (DecodeResult result = fineRead(region.grid, &region)) return result;
            if (!region.withMargin) continue;
            if (DecodeResult result = quickRead(region.withMargin, &region)) return result;
            if (DecodeResult result = fineRead(region.withMargin, &region)) return result;
        }
    }
    return first;
}

DecodeResult AztecSymbolReader::decodeOutcome(const CountedHandle<AztecDetectOutcome>& outcome,
                                              const SymbolRegion* region) {
    SymbolPointList points = outcome->points;
    if (region) {
        points.clear();
        for (const SymbolPointHandle& p : outcome->points) {
            points.push_back(makeCounted<SymbolPoint>(region->imageX(p->x()), region->imageY(p->y())));
        }
    }
    decoder_->setLastOutcome(outcome);

    CountedHandle<BitGrid> modules = outcome->bits;
    if (!outcome->compact) {
        Result<CountedHandle<BitGrid>> withoutGrid = decoder_->removeReferenceGrid(*modules);
        if (!withoutGrid) return withoutGrid.failure();
        modules = withoutGrid.value();
    }
    Result<CountedHandle<BitRow>> layerBits = decoder_->readLayerBits(*modules, outcome->compact, outcome->layerCount);
    if (!layerBits) return layerBits.failure();
    Result<CountedHandle<BitRow>> corrected = decoder_->correctCodewords(*layerBits.value(), outcome->compact,
                                                                         outcome->layerCount, outcome->dataBlockCount);
    if (!corrected) return corrected.failure();
    const CountedHandle<SymbolDecodeOutcome> text =
        decoder_->decodeText(*corrected.value(), decoder_->codewordSize(), outcome->dataBlockCount,
                             decoder_->stuffedBitCount());
    return makeCounted<DecodedSymbol>(text->text, text->rawBytes, points, static_cast<uint32_t>(BarcodeType::Aztec),
                                      text->byteSegments);
}

}  // namespace qzx::barcode
