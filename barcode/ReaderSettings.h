#pragma once
// Which barcode readers exist (`Readers`) and how they read
// (`MultiReaderSettings`), and the decode options derived from them.

#include "barcode/common/DecodeOptions.h"

#include <optional>

namespace qzx {

/// Reader switches, all off by default.
struct Readers {
    bool aztec = false;
    bool code128 = false;
    bool code39 = false;
    bool dataMatrix = false;
    bool ean13 = false;
    bool ean8 = false;
    bool itf = false;
    bool pdf417 = false;
    bool qrcode = false;
    bool upca = false;
    bool upce = false;

    bool operator==(const Readers&) const = default;
};

/// Reading settings, with the defaults of a new barcode recognizer.
struct MultiReaderSettings {
    bool shouldScanInverse = false;    // also read the inverted image when the gray one gives nothing
    bool slowerThoroughScan = true;    // thorough search (option bit 31, detectors' thorough flag)
    bool nullQuietZoneAllowed = false; // PDF417 retry without quiet zone
    bool uncertainDecoding = true;     // PDF417 may return incomplete symbols
    bool autoScaleDetection = true;    // kept and copied; nothing reads it
    bool readAsExtendedData = false;   // Code 39 full-ASCII expansion

    bool operator==(const MultiReaderSettings&) const = default;
};

/// Option bits of the switched-on readers (PDF417 has none), plus the
/// thorough bit when asked for.
uint32_t decodeOptionBits(const Readers& readers, bool thorough) noexcept;

/// Refills `slot`: a previous options record (and its sink reference) is
/// dropped, then the slot receives the bits of `readers` and no sink.
void buildDecodeOptions(std::optional<barcode::DecodeOptions>& slot, const Readers& readers, bool thorough);

/// True when any of Code 128, Code 39, EAN-8, EAN-13, ITF, UPC-A, UPC-E is on.
bool hasAnyLinearReader(const Readers& readers) noexcept;

}  // namespace qzx
