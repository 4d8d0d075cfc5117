#include "barcode/datamatrix/DataMatrixSymbolReader.h"

#include "barcode/common/SymbolRegionLocator.h"
#include "barcode/datamatrix/DataMatrixDetector.h"

#include <cmath>
#include <optional>
#include <vector>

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

// A grid turned about its centre onto a canvas that holds all of it, and the
// way back from its points to the grid's.
struct TurnedGrid {
    CountedHandle<BitGrid> grid;
    double cosine = 1.0, sine = 0.0;
    double centreX = 0.0, centreY = 0.0;      // of the source grid
    double turnedX = 0.0, turnedY = 0.0;      // of the turned grid

    SymbolPointList toSource(const SymbolPointList& points) const {
        SymbolPointList out;
        for (const SymbolPointHandle& p : points) {
            const double dx = p->x() - turnedX;
            const double dy = p->y() - turnedY;
            out.push_back(makeCounted<SymbolPoint>(static_cast<float>(cosine * dx + sine * dy + centreX),
                                                   static_cast<float>(-sine * dx + cosine * dy + centreY)));
        }
        return out;
    }
};

// The part [box] of `source`, turned about its centre.
TurnedGrid turnedGrid(const BitGrid& source, const DataMatrixDetector::Box& box, double degrees) {
    TurnedGrid t;
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    t.cosine = std::cos(radians);
    t.sine = std::sin(radians);
    const double width = static_cast<double>(box.right - box.left);
    const double height = static_cast<double>(box.bottom - box.top);
    const auto turnedWidth = static_cast<uint64_t>(std::ceil(std::fabs(width * t.cosine) + std::fabs(height * t.sine)));
    const auto turnedHeight =
        static_cast<uint64_t>(std::ceil(std::fabs(width * t.sine) + std::fabs(height * t.cosine)));
    t.centreX = static_cast<double>(box.left) + width / 2.0;
    t.centreY = static_cast<double>(box.top) + height / 2.0;
    t.turnedX = static_cast<double>(turnedWidth) / 2.0;
    t.turnedY = static_cast<double>(turnedHeight) / 2.0;
    t.grid = makeCounted<BitGrid>(turnedWidth, turnedHeight);
    BitGrid& out = *t.grid;
    for (uint64_t y = 0; y < out.height(); ++y) {
        const double dy = static_cast<double>(y) + 0.5 - t.turnedY;
        for (uint64_t x = 0; x < out.width(); ++x) {
            const double dx = static_cast<double>(x) + 0.5 - t.turnedX;
            const double sx = t.cosine * dx + t.sine * dy + t.centreX;
            const double sy = -t.sine * dx + t.cosine * dy + t.centreY;
            if (sx >= static_cast<double>(box.left) && sy >= static_cast<double>(box.top) &&
                sx < static_cast<double>(box.right) && sy < static_cast<double>(box.bottom) &&
                source.get(static_cast<int64_t>(sx), static_cast<int64_t>(sy))) {
                out.set(static_cast<int64_t>(x), static_cast<int64_t>(y));
            }
        }
    }
    return t;
}

// Degrees a grid or region is turned by for a last look: exactly diagonal
// symbols give the white-border search two corners on one tip.
constexpr double kLastLookTurn = 30.0;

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
    // `place` gives the image points of the detector's points.
    auto quickReadPlaced = [&](const DataMatrixDetector& detector, auto place) -> DecodeResult {
        Result<CountedHandle<SymbolDetectOutcome>> detected = detector.detect();
        if (!detected) return detected.failure();
        const SymbolPointList points = place(detected.value()->points);
        report(points);
        return decodeOutcome(*detected.value(), points);
    };
    auto quickRead = [&](const DataMatrixDetector& detector, const SymbolRegion* region) {
        return quickReadPlaced(detector, [region](const SymbolPointList& p) { return inImage(p, region); });
    };
    // The finer one: when the quick estimate of the corners and the module
    // counts was not good enough, fit the edges and try the sizes that
    // match best.
    auto fineReadPlaced = [&](const DataMatrixDetector& detector, auto place) -> DecodeResult {
        Result<std::vector<CountedHandle<SymbolDetectOutcome>>> refined = detector.detectByEdges();
        if (!refined) return refined.failure();
        for (const CountedHandle<SymbolDetectOutcome>& outcome : refined.value()) {
            const SymbolPointList points = place(outcome->points);
            report(points);
            DecodeResult result = decodeOutcome(*outcome, points);
            if (result) return result;
        }
        return kFailure;
    };
    auto fineRead = [&](const DataMatrixDetector& detector, const SymbolRegion* region) {
        return fineReadPlaced(detector, [region](const SymbolPointList& p) { return inImage(p, region); });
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
    // A symbol lying diagonally puts two white-border points on one tip, and
    // none of the reads above finds it: where that mark shows (on a whole
    // grid or on a region), the grid is looked at once more, turned.
    auto turnedLook = [&](const DataMatrixDetector& seen, const BitGrid& bits,
                          const SymbolRegion* region) -> DecodeResult {
        const std::optional<DataMatrixDetector::Box> box = seen.diagonalSymbolBox();
        if (!box) return kFailure;
        const TurnedGrid turned = turnedGrid(bits, *box, kLastLookTurn);
        const DataMatrixDetector detector(turned.grid);
        auto place = [&](const SymbolPointList& p) { return inImage(turned.toSource(p), region); };
        if (DecodeResult result = quickReadPlaced(detector, place)) return result;
        return fineReadPlaced(detector, place);
    };
    // A symbol among other things, or too small for the white-border search:
    // look at each dark region of a symbol's size on its own.
    std::vector<SymbolRegion> unread;
    for (const CountedHandle<BitGrid>& bits : {grid.value(), globalGrid}) {
        if (!bits) continue;
        for (const SymbolRegion& region : SymbolRegionLocator::locate(image, *bits, kMinRegionSide, kMaxRegions)) {
            const DataMatrixDetector detector(region.grid);
            if (DecodeResult result = quickRead(detector, &region)) return result;
            if (DecodeResult result = fineRead(detector, &region)) return result;
            if (region.withMargin) {
                const DataMatrixDetector widened(region.withMargin);
                if (DecodeResult result = quickRead(widened, &region)) return result;
                if (DecodeResult result = fineRead(widened, &region)) return result;
            }
            unread.push_back(region);
        }
    }
    if (DecodeResult result = turnedLook(local, *grid.value(), nullptr)) return result;
    if (globalDetector) {
        if (DecodeResult result = turnedLook(*globalDetector, *globalGrid, nullptr)) return result;
    }
    for (const SymbolRegion& region : unread) {
        if (DecodeResult result = turnedLook(DataMatrixDetector(region.grid), *region.grid, &region)) return result;
    }
    return first;
}

}  // namespace qzx::barcode
