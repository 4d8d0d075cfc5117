#pragma once
// The barcode symbologies. The same numbering gives the option bits of the
// symbol decoder sets: bit n selects the symbology of value n.

#include <cstdint>

namespace qzx {

enum class BarcodeType : uint32_t {
    None = 0,
    QrCode = 1,
    DataMatrix = 2,
    UpcE = 3,
    UpcA = 4,
    Ean8 = 5,
    Ean13 = 6,
    Code128 = 7,
    Code39 = 8,
    Itf = 9,
    Aztec = 10,
    Pdf417 = 11,
};

/// Display name of a symbology value ("QR Code", "EAN 13", ...); any other
/// value has the name "Invalid QZX(BarcodeType) enum value!".
const char* barcodeTypeName(uint32_t value) noexcept;
inline const char* barcodeTypeName(BarcodeType type) noexcept { return barcodeTypeName(static_cast<uint32_t>(type)); }

}  // namespace qzx
