#include "barcode/qrcode/QrSymbolReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <opencv2/core.hpp>

#include "barcode/BarcodeType.h"
#include "barcode/common/LuminanceView.h"
#include "barcode/qrcode/QrFinderSearch.h"
#include "barcode/qrcode/QrSymbolLocator.h"

namespace qzx::barcode {

SymbolReaderHandle QrSymbolReader::create(const DecodeOptions&) { return SymbolReaderHandle(new QrSymbolReader()); }

DecodeResult QrSymbolReader::decode(BinaryImage& image, const DecodeOptions& options) {
    DecodeResult symbol = decodeImage(image, options);
    if (symbol || !image.binarizer() || !image.binarizer()->view()) return symbol;

    // A last look at a faint image: the block thresholds next to a flat
    // background (half its brightness) cut into a low-contrast symbol and
    // erase its finder patterns. Stretched to the full range, the same
    // thresholds fit.
    CountedHandle<LuminanceView> stretched = stretchedView(*image.binarizer()->view());
    if (!stretched) return symbol;
    BinaryImage second(image.binarizer()->createFor(stretched));
    DecodeResult again = decodeImage(second, options);
    return again ? again : symbol;
}

CountedHandle<LuminanceView> QrSymbolReader::stretchedView(const LuminanceView& view) {
    const int32_t width = view.width();
    const int32_t height = view.height();
    if (width <= 0 || height <= 0) return {};
    const LuminanceRows pixels(view);
    if (!pixels.valid()) return {};
    // The range is judged on every other row and column.
    std::array<uint32_t, 256> histogram{};
    uint64_t counted = 0;
    for (int32_t y = 0; y < height; y += 2) {
        const uint8_t* row = pixels.row(y);
        for (int32_t x = 0; x < width; x += 2) ++histogram[row[x]];
        counted += static_cast<uint64_t>(width + 1) / 2;
    }
    // The darkest and brightest thousandth are left out (specks, glints).
    const uint64_t tail = counted / 1000;
    int32_t low = 0, high = 255;
    for (uint64_t seen = 0; low < 255 && (seen += histogram[static_cast<size_t>(low)]) <= tail;) ++low;
    for (uint64_t seen = 0; high > 0 && (seen += histogram[static_cast<size_t>(high)]) <= tail;) --high;
    const int32_t range = high - low;
    if (range >= kLowContrastRange || range < kMinimumStretchRange) return {};

    std::array<uint8_t, 256> lookup{};
    for (int32_t v = 0; v < 256; ++v) {
        lookup[static_cast<size_t>(v)] = static_cast<uint8_t>(std::clamp((v - low) * 255 / range, 0, 255));
    }
    cv::Mat out(height, width, CV_8UC1);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = pixels.row(y);
        uint8_t* dst = out.ptr<uint8_t>(y);
        for (int32_t x = 0; x < width; ++x) dst[x] = lookup[src[x]];
    }
    return makeCounted<MatLuminanceView>(out);
}

DecodeResult QrSymbolReader::decodeImage(BinaryImage& image, const DecodeOptions& options) {
    if (!image.binarizer()) return kFailure;
    Result<CountedHandle<BitGrid>> grid = image.binarizer()->blackGrid();
    if (!grid) return grid.failure();
    if (!grid.value()) return kFailure;

    QrSymbolLocator locator(grid.value(), options.sink);
    QrFinderSearch finder(grid.value(), options.sink);
    Result<CountedHandle<QrFinderTriple>> triple = finder.find(options);
    if (triple) {
        if (options.sink) options.sink->flush();
        DecodeResult symbol = decodeFinders(locator, finder, *triple.value());
        if (symbol) return symbol;
    }

    // A second look with a tolerant search: on small modules a single noisy
    // pixel on the centre row or column of a finder pattern hides it. Where
    // the first search saw nothing the tolerant one could take, it would
    // find nothing either.
    if (!finder.tolerantEvidence()) return triple ? DecodeResult(kFailure) : DecodeResult(triple.failure());
    QrFinderSearch tolerant(grid.value(), CountedHandle<SymbolPointSink>());
    tolerant.setTolerant(true);
    Result<CountedHandle<QrFinderTriple>> second = tolerant.find(options);
    // Only new candidates can change the outcome.
    if (!second || tolerant.candidates().size() == finder.candidates().size()) {
        return triple ? DecodeResult(kFailure) : DecodeResult(triple.failure());
    }
    return decodeFinders(locator, tolerant, *second.value());
}

DecodeResult QrSymbolReader::decodeFinders(QrSymbolLocator& locator, const QrFinderSearch& finder,
                                           const QrFinderTriple& chosen) {
    DecodeResult symbol = decodeTriple(locator, chosen);
    if (symbol) return symbol;
    // The chosen triple may not be the symbol's: under perspective the far
    // finder pattern looks smaller and can be filtered out as an outlier.
    for (const CountedHandle<QrFinderTriple>& other : finder.alternativeTriples(kMaxAlternativeTriples, chosen)) {
        DecodeResult alternative = decodeTriple(locator, *other);
        if (alternative) return alternative;
    }
    return symbol;
}

DecodeResult QrSymbolReader::decodeTriple(QrSymbolLocator& locator, const QrFinderTriple& finders) {
    using Estimate = QrSymbolLocator::CornerEstimate;
    Result<CountedHandle<SymbolDetectOutcome>> located = locator.locate(finders);
    if (located) {
        DecodeResult symbol = decodeLocated(*located.value());
        if (symbol) return symbol;
    }

    // A second look at finder patterns that did not give a symbol. The
    // parallelogram of the three finders misplaces the fourth corner under
    // perspective (and with it the window where the alignment pattern is
    // looked for); the alignment search may lock onto a look-alike among
    // the data modules; and the dimension estimate from the module size is a
    // few percent off on soft images, which moves large symbols by several
    // modules. Each attempt is verified by the error correction.
    const float module = locator.moduleSize(finders);
    if (!(module >= 1.0f)) return kFailure;
    const Result<int32_t> estimated =
        QrSymbolLocator::dimension(*finders.topLeft, *finders.topRight, *finders.bottomLeft, module);
    std::vector<int32_t> dimensions;
    if (estimated) dimensions.push_back(estimated.value());
    const std::vector<int32_t> nearby = locator.nearbyDimensions(finders, module, estimated ? estimated.value() : 0);
    dimensions.insert(dimensions.end(), nearby.begin(),
                      nearby.begin() + std::min<std::ptrdiff_t>(kMaxDimensionRetries, std::ssize(nearby)));
    for (size_t k = 0; k < dimensions.size(); ++k) {
        const int32_t d = dimensions[k];
        struct Attempt {
            Estimate estimate;
            bool searchAlignment;
        };
        // The estimated dimension already had the parallelogram search.
        const Attempt first =
            k == 0 && estimated ? Attempt{Estimate::Parallelogram, false} : Attempt{Estimate::Parallelogram, true};
        for (const Attempt& attempt : {Attempt{Estimate::Perspective, true}, first}) {
            if (attempt.estimate == Estimate::Parallelogram && !attempt.searchAlignment && located &&
                located.value()->points.size() == 3) {
                continue;  // the first look sampled without an alignment pattern: nothing new
            }
            Result<CountedHandle<SymbolDetectOutcome>> other =
                locator.locateWithDimension(finders, module, d, attempt.estimate, attempt.searchAlignment);
            if (!other) continue;
            DecodeResult symbol = decodeLocated(*other.value());
            if (symbol) return symbol;
        }
    }

    // Small symbols have no alignment pattern to pin the fourth corner,
    // and with modules of two or three pixels a corner one pixel off already
    // misreads the far modules: look round the estimated corner.
    if (!estimated || estimated.value() > kMaxCornerSearchDimension) return kFailure;
    const int32_t d = estimated.value();
    float cornerX, cornerY;
    if (!locator.perspectivePoint(finders, 1.0f, 1.0f, cornerX, cornerY)) {
        cornerX = finders.topRight->x() - finders.topLeft->x() + finders.bottomLeft->x();
        cornerY = finders.topRight->y() - finders.topLeft->y() + finders.bottomLeft->y();
    }
    const float step = std::max(1.0f, module / 2.0f);
    for (int32_t ring = 1; ring <= kCornerSearchSteps; ++ring) {
        for (int32_t dy = -ring; dy <= ring; ++dy) {
            for (int32_t dx = -ring; dx <= ring; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;  // inner rings were tried
                Result<CountedHandle<SymbolDetectOutcome>> moved = locator.locateWithCorner(
                    finders, d, cornerX + static_cast<float>(dx) * step, cornerY + static_cast<float>(dy) * step);
                if (!moved) continue;
                DecodeResult symbol = decodeLocated(*moved.value());
                if (symbol) return symbol;
            }
        }
    }
    return kFailure;
}

DecodeResult QrSymbolReader::decodeLocated(const SymbolDetectOutcome& located) {
    Result<CountedHandle<SymbolDecodeOutcome>> decoded = decoder_.decode(located.bits);
    if (!decoded) return decoded.failure();
    const SymbolDecodeOutcome& outcome = *decoded.value();
    return makeCounted<DecodedSymbol>(outcome.text, outcome.rawBytes, located.points,
                                      static_cast<uint32_t>(BarcodeType::QrCode), ByteSegmentsHandle());
}

}  // namespace qzx::barcode
