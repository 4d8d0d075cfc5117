#pragma once
// Records that cross the boundary of a symbol reader: located points, the
// decoded symbol, the outcome of a two-dimensional bit-stream decode and the
// outcome of a two-dimensional detector.

#include "barcode/common/BitGrid.h"
#include "barcode/common/CountedArrays.h"

#include <string>
#include <vector>

namespace qzx::barcode {

/// A point in image pixels.
class SymbolPoint : public CountedObject {
public:
    SymbolPoint(float x, float y) noexcept : x_(x), y_(y) {}
    virtual float x() const noexcept { return x_; }
    virtual float y() const noexcept { return y_; }

protected:
    float x_;
    float y_;
};

/// A point on the scanned row of a linear symbol.
class LinearSymbolPoint : public SymbolPoint {
public:
    using SymbolPoint::SymbolPoint;
};

using SymbolPointHandle = CountedHandle<SymbolPoint>;
using SymbolPointList = std::vector<SymbolPointHandle>;

class DecodedSymbol : public CountedObject {
public:
    DecodedSymbol(CountedHandle<CountedString> text, ByteArrayHandle rawBytes, SymbolPointList points,
                  uint32_t format, ByteSegmentsHandle byteSegments)
        : text_(std::move(text)),
          rawBytes_(std::move(rawBytes)),
          points_(std::move(points)),
          format_(format),
          byteSegments_(std::move(byteSegments)) {}

    /// The decoded text (bytes as produced by the reader); null when none.
    const CountedHandle<CountedString>& text() const noexcept { return text_; }
    /// Raw data bytes (two-dimensional symbols; the text bytes for Code 128
    /// and Code 39; empty for ITF and EAN/UPC).
    const ByteArrayHandle& rawBytes() const noexcept { return rawBytes_; }
    const SymbolPointList& points() const noexcept { return points_; }
    /// The `BarcodeType` value of the symbology.
    uint32_t format() const noexcept { return format_; }
    /// Byte-mode segments of a two-dimensional symbol; null otherwise.
    const ByteSegmentsHandle& byteSegments() const noexcept { return byteSegments_; }

    /// The text as a string (empty when there is none).
    std::string textString() const { return text_ ? text_->text : std::string(); }

private:
    CountedHandle<CountedString> text_;
    ByteArrayHandle rawBytes_;
    SymbolPointList points_;
    uint32_t format_;
    ByteSegmentsHandle byteSegments_;
};

/// What the bit-stream decoding of a two-dimensional symbol yields.
class SymbolDecodeOutcome : public CountedObject {
public:
    SymbolDecodeOutcome(ByteArrayHandle rawBytes, CountedHandle<CountedString> text, ByteSegmentsHandle byteSegments,
                        std::string ecLevel)
        : rawBytes(std::move(rawBytes)),
          text(std::move(text)),
          byteSegments(std::move(byteSegments)),
          ecLevel(std::move(ecLevel)) {}

    ByteArrayHandle rawBytes;
    CountedHandle<CountedString> text;
    ByteSegmentsHandle byteSegments;
    std::string ecLevel;  // empty when the symbology has none
};

/// What a two-dimensional detector hands to its decoder.
class SymbolDetectOutcome : public CountedObject {
public:
    SymbolDetectOutcome(CountedHandle<BitGrid> bits, SymbolPointList points)
        : bits(std::move(bits)), points(std::move(points)) {}

    CountedHandle<BitGrid> bits;  // the sampled modules
    SymbolPointList points;       // corners or finder centres
};

}  // namespace qzx::barcode
