#include "barcode/datamatrix/DataMatrixSymbolReader.h"

#include "barcode/common/SymbolRegionLocator.h"
#include "barcode/datamatrix/DataMatrixDetector.h"

#include <optional>

namespace qzx::barcode {

namespace {

// Smallest side in pixels of a region worth a look: 8 modules of 1.5 pixels.
constexpr int32_t kMinRegionSide = 12;
constexpr size_t kMaxRegions = 6;

// Points of a region's grid in image coordinates (the whole image: as they are).
SymbolPointList inImage(const SymbolPointList& points, const SymbolRegion* region) {
    if (!region) return points;
    SymbolPointList moved;
    for (const SymbolPointHandle& p : points) {
        moved.push_back(makeCounted<SymbolPoint>(region->imageX(p->x()), region->imageY(p->y())));
    }
    return moved;
}

}  // namespace

SymbolReaderHandle DataMatrixSymbolReader::create(const DecodeOptions&) {
    return SymbolReaderHandle(new DataMatrixSymbolReader());
}

DecodeResult DataMatrixSymbolReader::decode(BinaryImage& image, const DecodeOptions& options) {
    if (!image.binarizer()) return kFailure;
    Result<CountedHandle<BitGrid>> grid = image.binarizer()->blackGrid();
    if (!grid) return grid.failure();
    if (!grid.value()) return kFailure;

    bool reported = false;
    auto report = [&](const SymbolPointList& points) {
        if (!options.sink || reported) return;
        for (const SymbolPointHandle& point : points) options.sink->addPoint(*point);
        options.sink->flush();
        reported = true;
    };
    auto decodeOutcome = [&](const SymbolDetectOutcome& outcome, const SymbolPointList& points) -> DecodeResult {
        Result<CountedHandle<SymbolDecodeOutcome>> decoded = decoder_.decode(*outcome.bits);
        if (!decoded) return decoded.failure();
        const SymbolDecodeOutcome& result = *decoded.value();
        return makeCounted<DecodedSymbol>(result.text, result.rawBytes, points,
                                          static_cast<uint32_t>(BarcodeType::DataMatrix), result.byteSegments);
    };
    // The quick detection on one thresholded image (or on a region cut out
    // of one).
    auto quickRead = [&](const DataMatrixDetector& detector, const SymbolRegion* region) -> DecodeResult {
        Result<CountedHandle<SymbolDetectOutcome>> detected = detector.detect();
        if (!detected) return detected.failure();
        const SymbolPointList points = inImage(detected.value()->points, region);
        report(points);
        return decodeOutcome(*detected.value(), points);
    };
    // The finer one: when the quick estimate of the corners and the module
    // counts was not good enough, fit the edges and try the sizes that
    // match best.
    auto fineRead = [&](const DataMatrixDetector& detector, const SymbolRegion* region) -> DecodeResult {
        Result<std::vector<CountedHandle<SymbolDetectOutcome>>> refined = detector.detectByEdges();
        if (!refined) return refined.failure();
        for (const CountedHandle<SymbolDetectOutcome>& outcome : refined.value()) {
            const SymbolPointList points = inImage(outcome->points, region);
            report(points);
            DecodeResult result = decodeOutcome(*outcome, points);
            if (result) return result;
        }
        return kFailure;
    };

    const DataMatrixDetector local(grid.value());
    DecodeResult first = quickRead(local, nullptr);
    if (first) return first;
    // A faint symbol on an even background can lose modules to the local
    // thresholds: one threshold for the whole image keeps them.
    const CountedHandle<BitGrid> globalGrid = image.globalGrid();
    std::optional<DataMatrixDetector> globalDetector;
    if (globalGrid) {
        globalDetector.emplace(globalGrid);
        DecodeResult result = quickRead(*globalDetector, nullptr);
        if (result) return result;
    }
    if (DecodeResult result = fineRead(local, nullptr)) return result;
    if (globalDetector) {
        if (DecodeResult result = fineRead(*globalDetector, nullptr)) return result;
    }
    // A symbol among other things, or too small for the white-border search:
    // look at each dark region of a symbol's size on its own.
    for (const CountedHandle<BitGrid>& bits : {grid.value(), globalGrid}) {
        if (!bits) continue;
        for (const SymbolRegion& region : SymbolRegionLocator::locate(image, *bits, kMinRegionSide, kMaxRegions)) {
            const DataMatrixDetector detector(region.grid);
            if (DecodeResult result = quickRead(detector, &region)) return result;
            if (DecodeResult result = fineRead(detector, &region)) return result;
        }
    }
    return first;
}

}  // namespace qzx::barcode
