#pragma once
// Options of a symbol decode: which symbologies are wanted (bit n for the
// `BarcodeType` of value n, bit 31 for a thorough search) and the sink that
// receives the points the readers locate.

#include "barcode/BarcodeType.h"
#include "barcode/common/DecodedSymbol.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace qzx::barcode {

namespace OptionBits {
inline constexpr uint32_t kQrCode = 0x2;
inline constexpr uint32_t kDataMatrix = 0x4;
inline constexpr uint32_t kUpcE = 0x8;
inline constexpr uint32_t kUpcA = 0x10;
inline constexpr uint32_t kEan8 = 0x20;
inline constexpr uint32_t kEan13 = 0x40;
inline constexpr uint32_t kCode128 = 0x80;
inline constexpr uint32_t kCode39 = 0x100;
inline constexpr uint32_t kItf = 0x200;
inline constexpr uint32_t kAztec = 0x400;
inline constexpr uint32_t kLinear = 0x3F8;   // UPC-E through ITF
inline constexpr uint32_t kUpcEan = 0x78;    // UPC-E, UPC-A, EAN-8, EAN-13
inline constexpr uint32_t kAll = 0x7FE;
inline constexpr uint32_t kThorough = 0x80000000u;

constexpr uint32_t of(BarcodeType type) noexcept { return 1u << static_cast<uint32_t>(type); }
}  // namespace OptionBits

/// Receives the points that readers locate. The multi-reader's location
/// collector supplies the two notifications.
class SymbolPointSink : public CountedObject {
public:
    /// At most this many points are ever reported at once.
    static constexpr size_t kMaxReportedPoints = 20;

    void addPoint(const SymbolPoint& point) { points_.emplace_back(point.x(), point.y()); }
    /// Reports the gathered points and empties the list; a list of more than
    /// kMaxReportedPoints is dropped first, so an empty list is reported.
    void flush();

    virtual void onDetectionStarted() = 0;
    virtual void reportPoints(const std::vector<cv::Point2f>& points) = 0;

    const std::vector<cv::Point2f>& points() const noexcept { return points_; }

private:
    std::vector<cv::Point2f> points_;
};

struct DecodeOptions {
    uint32_t bits = 0;
    CountedHandle<SymbolPointSink> sink;  // may be null

    bool wants(uint32_t optionBits) const noexcept { return (bits & optionBits) != 0; }
    bool thorough() const noexcept { return (bits & OptionBits::kThorough) != 0; }
};

/// Every symbology, not thorough, no sink (built once, read-only).
const DecodeOptions& defaultDecodeOptions();

}  // namespace qzx::barcode
