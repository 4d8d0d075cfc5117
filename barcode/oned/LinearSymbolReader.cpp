#include "barcode/oned/LinearSymbolReader.h"

#include "barcode/oned/FineRowSampler.h"
#include "barcode/oned/StripeEvidence.h"
#include "barcode/oned/TurnedLuminanceView.h"
#include "barcode/scanline/ScanLineEdgeCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace qzx::barcode {

bool LinearSymbolReader::recordRunLengths(const BitRow& row, uint64_t start, std::span<uint32_t> counters) noexcept {
    std::fill(counters.begin(), counters.end(), 0u);
    const uint64_t size = row.size();
    if (start >= size || counters.empty()) return false;
    uint64_t pos = start;
    bool dark = row.get(pos);
    for (size_t k = 0; k < counters.size(); ++k) {
        if (pos >= size) return false;  // the row ended before this run began
        const uint64_t runEnd = dark ? row.nextClear(pos) : row.nextSet(pos);
        counters[k] = static_cast<uint32_t>(runEnd - pos);
        pos = runEnd;
        dark = !dark;
    }
    return true;
}

DecodeResult LinearSymbolReader::makeResult(std::string text, bool textAsRawBytes, float x1, float x2,
                                            int32_t rowNumber, BarcodeType format) {
    ByteArrayHandle raw = textAsRawBytes ? makeCounted<ByteArray>(std::vector<uint8_t>(text.begin(), text.end()))
                                         : makeByteArray();
    const float y = static_cast<float>(rowNumber);
    SymbolPointList points{SymbolPointHandle(new LinearSymbolPoint(x1, y)),
                           SymbolPointHandle(new LinearSymbolPoint(x2, y))};
    return makeCounted<DecodedSymbol>(makeCounted<CountedString>(std::move(text)), std::move(raw), std::move(points),
                                      static_cast<uint32_t>(format), ByteSegmentsHandle());
}

namespace {

// The same symbol with every point passed through `map`.
template <class Map>
CountedHandle<DecodedSymbol> withPoints(const DecodedSymbol& symbol, Map map) {
    SymbolPointList points;
    points.reserve(symbol.points().size());
    for (const SymbolPointHandle& p : symbol.points()) {
        if (!p) continue;
        const auto [x, y] = map(p->x(), p->y());
        points.emplace_back(new LinearSymbolPoint(x, y));
    }
    return makeCounted<DecodedSymbol>(symbol.text(), symbol.rawBytes(), std::move(points), symbol.format(),
                                      ByteSegmentsHandle());
}

bool isSymbol(const DecodeResult& result) { return result.ok() && result.value(); }

DecodeResult transposed(const DecodeResult& result) {
    if (!isSymbol(result)) return result;
    return withPoints(*result.value(), [](float x, float y) { return std::pair{y, x}; });
}

// Symbologies with little protection against misreading count only when
// neighbouring parallel lines read the same text. ITF has neither a check
// digit nor a fixed length, so a line that crosses only part of a turned
// symbol yields a shorter, well-formed one: both lines three pixels away
// (those inside the image) must agree. UPC-E carries its check digit in the
// digits' parities (a third of all parity patterns are valid) and EAN-8 is
// short, so strokes of text crossed obliquely can pass for them: one of the
// lines two pixels away must agree.
struct Confirmation {
    int32_t distance = 0;  // 0: none needed
    bool both = false;
};

Confirmation confirmationFor(const DecodedSymbol& symbol) {
    switch (static_cast<BarcodeType>(symbol.format())) {
        case BarcodeType::Itf: return {3, true};
        case BarcodeType::UpcE:
        case BarcodeType::Ean8: return {2, false};
        default: return {};
    }
}

// The smallest symbol any linear reader accepts has 25 runs (Code 128 with
// one data character: start, data, check and stop); a line with fewer
// changes between dark and light holds no symbol.
constexpr uint32_t kMinEdges = 24;

// The turned passes of a thorough scan: a 256th of the height apart, but
// at least every third line.
int32_t turnedRowStep(int32_t height) { return std::max(3, height >> 8); }

// The passes after the rows are 30 degrees apart; each reads the patches of
// stripes within this of square-on, so neighbouring passes overlap.
constexpr double kDirectionTolerance = 20.0;

// The thorough row pass reads, beyond the quick scan's rows, the rows near
// stripes within this of square-on to them: as far as the turned passes'
// own tolerance reaches beyond the first of them.
constexpr double kRowTolerance = 50.0;

// Flags in `rows` (one entry per row, of a view `height` rows tall) the row
// of a thorough scan nearest to each row a quick scan reads.
void markQuickRows(int32_t height, std::vector<uint8_t>& rows) {
    rows.resize(static_cast<size_t>(std::max(0, height)), 0);
    const int32_t quickStep = std::max(1, height >> 5);
    const int32_t step = std::max(1, height >> 8);
    const int32_t middle = height >> 1;
    for (int32_t k = 0; k <= 7; ++k) {
        const int32_t nearest = (k * quickStep + step / 2) / step * step;
        for (const int32_t row : {middle + nearest, middle - nearest}) {
            if (row >= 0 && row < height) rows[static_cast<size_t>(row)] = 1;
        }
    }
}

}  // namespace

// The stripe evidence of the image a thorough scan reads, made when first
// asked for and shared by its passes.
class LinearSymbolReader::Stripes {
public:
    explicit Stripes(const CountedHandle<LuminanceView>& view) : view_(view) {}

    /// Null for a view that is not an image's (no evidence can be had).
    const StripeEvidence* evidence() {
        if (!made_) {
            made_ = true;
            if (const CountedHandle<MatLuminanceView> image = countedCast<MatLuminanceView>(view_)) {
                // The frame's own evidence when the start/stop search has
                // it (or will use it).
                const uint8_t* first = nullptr;
                size_t stride = 0;
                if (image->pixelsInPlace(first, stride)) {
                    const cv::Mat pixels(image->height(), image->width(), CV_8UC1, const_cast<uint8_t*>(first), stride);
                    if (scanline::ScanLineEdgeCache* frame = scanline::ScanLineEdgeCache::forImage(pixels)) {
                        shared_ = &frame->stripes();
                        return shared_;
                    }
                }
                evidence_.emplace(*image);
                shared_ = &*evidence_;
            }
        }
        return shared_;
    }

    /// The lines of a view of `height` lines that pass within a block of the
    /// centre of a patch lying across `degrees` (within `tolerance`);
    /// `lineOf` gives the view's line through an image point. Empty when no
    /// patch lies that way.
    template <class LineOf>
    std::vector<uint8_t> linesThroughPatches(double degrees, double tolerance, int32_t height, LineOf lineOf) {
        std::vector<uint8_t> wanted;
        if (evidence() == nullptr) return wanted;
        for (const StripeEvidence::Patch& patch : shared_->across(degrees, tolerance)) {
            if (wanted.empty()) wanted.assign(static_cast<size_t>(std::max(0, height)), 0);
            const double line = lineOf(patch.centre);
            const int32_t first = std::max(0, static_cast<int32_t>(std::floor(line)) - StripeEvidence::kBlock);
            const int32_t last = std::min(height - 1, static_cast<int32_t>(std::ceil(line)) + StripeEvidence::kBlock);
            for (int32_t y = first; y <= last; ++y) wanted[static_cast<size_t>(y)] = 1;
        }
        return wanted;
    }

    /// The rows of the view near stripes that a row crosses within
    /// kRowTolerance of square-on; every row when the view has no evidence
    /// to give.
    const std::vector<uint8_t>& rowsAcrossStripes() {
        if (!rowsMade_) {
            rowsMade_ = true;
            const size_t height = static_cast<size_t>(std::max(0, view_->height()));
            if (evidence() == nullptr) {
                rows_.assign(height, 1);
            } else {
                rows_ = linesThroughPatches(0.0, kRowTolerance, view_->height(),
                                            [](cv::Point2f p) { return static_cast<double>(p.y); });
                if (rows_.empty()) rows_.assign(height, 0);
            }
        }
        return rows_;
    }

private:
    CountedHandle<LuminanceView> view_;
    bool made_ = false;
    std::optional<StripeEvidence> evidence_;  // when the frame has none to share
    const StripeEvidence* shared_ = nullptr;
    bool rowsMade_ = false;
    std::vector<uint8_t> rows_;
};

// Reads single lines of one view: samples the line at quarter pixels and
// hands it to the reader forwards and mirrored.
class LinearSymbolReader::LineReader {
public:
    LineReader(LinearSymbolReader& reader, const LuminanceView& view) : reader_(reader), view_(view) {}

    /// The symbol on line y (points in the view's pixels), confirmed by the
    /// neighbouring lines where the symbology needs it.
    DecodeResult read(int32_t y) {
        DecodeResult result = readOnce(y);
        if (!isSymbol(result)) return result;
        const Confirmation confirmation = confirmationFor(*result.value());
        if (confirmation.distance == 0) return result;
        const std::string text = result.value()->textString();
        int agreeing = 0;
        int inside = 0;
        for (int32_t neighbour : {y - confirmation.distance, y + confirmation.distance}) {
            if (neighbour < 0 || neighbour >= view_.height()) continue;
            ++inside;
            const DecodeResult other = readOnce(neighbour);
            if (isSymbol(other) && other.value()->textString() == text) ++agreeing;
        }
        const bool confirmed = confirmation.both ? agreeing == inside : agreeing > 0;
        return confirmed ? result : DecodeResult(kFailure);
    }

private:
    // Line y against the line's own level and, when part of the line lies
    // in shadow or glare that the level does not suit, against local levels.
    DecodeResult readOnce(int32_t y) {
        if (!sampler_.sample(view_, y, forward_, mirrored_)) return kFailure;
        DecodeResult result = readSampled(y);
        if (isSymbol(result) || !sampler_.resampleLocally(forward_, mirrored_)) return result;
        return readSampled(y);
    }

    DecodeResult readSampled(int32_t y) {
        if (sampler_.edgeCount() < kMinEdges) return kFailure;
        DecodeResult result = reader_.readRow(y, *forward_, *mirrored_);
        if (!isSymbol(result)) {
            result = reader_.readRow(y, *mirrored_, *forward_);
            if (!isSymbol(result)) return kFailure;
            // Positions on the mirrored line count from its other end.
            const float last = static_cast<float>(mirrored_->size()) - 1.0f;
            return withPoints(*result.value(),
                              [last](float x, float py) { return std::pair{FineRowSampler::toPixel(last - x), py}; });
        }
        return withPoints(*result.value(), [](float x, float py) { return std::pair{FineRowSampler::toPixel(x), py}; });
    }

    LinearSymbolReader& reader_;
    const LuminanceView& view_;
    FineRowSampler sampler_;
    CountedHandle<BitRow> forward_;
    CountedHandle<BitRow> mirrored_;
};

DecodeResult LinearSymbolReader::scanRows(const LuminanceView& view, bool thorough, int32_t rowStep,
                                          const std::vector<uint8_t>* wanted) {
    const int32_t height = view.height();
    if (view.width() <= 0 || height <= 0) return kFailure;
    if (rowStep <= 0) rowStep = std::max(1, height >> (thorough ? 8 : 5));
    const int32_t maxLines = thorough ? height : 15;
    const int32_t middle = height >> 1;
    LineReader lines(*this, view);

    for (int32_t x = 0; x < maxLines; ++x) {
        const int32_t k = (x + 1) >> 1;
        const int64_t offset = static_cast<int64_t>(rowStep) * k;
        const int64_t rowNumber = (x & 1) == 0 ? middle + offset : middle - offset;
        if (rowNumber < 0 || rowNumber >= height) break;
        if (wanted && (static_cast<size_t>(rowNumber) >= wanted->size() || !(*wanted)[static_cast<size_t>(rowNumber)])) {
            continue;
        }
        DecodeResult result = lines.read(static_cast<int32_t>(rowNumber));
        if (isSymbol(result)) return result;
    }
    return kFailure;
}

DecodeResult LinearSymbolReader::scanOtherDirections(const CountedHandle<LuminanceView>& view, Stripes& stripes) {
    const CountedHandle<MatLuminanceView> image = countedCast<MatLuminanceView>(view);
    if (!image) return kFailure;
    const StripeEvidence* evidence = stripes.evidence();
    if (evidence == nullptr || evidence->patches().empty()) return kFailure;
    auto linesThroughPatches = [&](double degrees, int32_t height, auto lineOf) {
        return stripes.linesThroughPatches(degrees, kDirectionTolerance, height, lineOf);
    };

    // Columns: rows of the transposed view.
    if (CountedHandle<LuminanceView> columns = image->rotated()) {
        const std::vector<uint8_t> wanted =
            linesThroughPatches(90.0, columns->height(), [](cv::Point2f p) { return static_cast<double>(p.x); });
        if (!wanted.empty()) {
            DecodeResult result = transposed(scanRows(*columns, true, 0, &wanted));
            if (isSymbol(result)) return result;
        }
    }

    // Lines at 30 and 60 degrees from the rows, either way.
    for (const double degrees : {30.0, -30.0, 60.0, -60.0}) {
        const TurnedLuminanceView turned(image, degrees);
        if (turned.width() <= 0 || turned.height() <= 0) continue;
        const std::vector<uint8_t> wanted =
            linesThroughPatches(degrees, turned.height(), [&turned](cv::Point2f p) { return turned.lineThrough(p); });
        if (wanted.empty()) continue;
        const DecodeResult result = scanRows(turned, true, turnedRowStep(turned.height()), &wanted);
        if (isSymbol(result)) {
            return withPoints(*result.value(), [&turned](float x, float y) {
                const cv::Point2f p = turned.toImage(x, y);
                return std::pair{p.x, p.y};
            });
        }
    }
    return kFailure;
}

DecodeResult LinearSymbolReader::decode(BinaryImage& image, const DecodeOptions& options) {
    const CountedHandle<ImageBinarizer>& binarizer = image.binarizer();
    if (!binarizer || !binarizer->view()) return kFailure;
    const LuminanceView& view = *binarizer->view();

    // A thorough scan reads the rows a quick scan reads, and the rows in
    // between only near stripes that lie across them: a frame without any
    // reads the quick scan's rows only.
    Stripes stripes(binarizer->view());
    std::vector<uint8_t> rows;
    if (options.thorough()) {
        rows = stripes.rowsAcrossStripes();
        markQuickRows(view.height(), rows);
    }
    DecodeResult result = options.thorough() ? scanRows(view, true, 0, &rows) : scanRows(view, false);
    if (!isSymbol(result) && options.thorough()) result = scanOtherDirections(binarizer->view(), stripes);
    if (!isSymbol(result)) return kFailure;

    if (options.sink) {
        for (const SymbolPointHandle& p : result.value()->points()) {
            if (p) options.sink->addPoint(*p);
        }
        options.sink->flush();
    }
    return result;
}

}  // namespace qzx::barcode
