/*
 * Looks up a symbology's display name in a table whose order must follow the BarcodeType values.
 */
#include "barcode/BarcodeType.h"

namespace qzx {

const char* barcodeTypeName(uint32_t value) noexcept {
    static constexpr const char* kNames[] = {
        "None",  "QR Code",  "Data Matrix", "UPCE", "UPCA",  "EAN 8",
        "EAN 13", "Code 128", "Code 39",     "ITF",  "Aztec", "PDF417",
    };
    // 11 gives "PDF417"; 12 is already outside the table.
    if (value < sizeof(kNames) / sizeof(kNames[0])) return kNames[value];
    return "Invalid QZX(BarcodeType) enum value!";
}

}  // namespace qzx
