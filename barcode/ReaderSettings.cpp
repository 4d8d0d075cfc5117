/*
 * Turns the reader switches into the option word that travels with a decode, and answers whether a
 * linear format is switched on.
 */
#include "barcode/ReaderSettings.h"

namespace qzx {

uint32_t decodeOptionBits(const Readers& readers, bool thorough) noexcept {
    using namespace barcode::OptionBits;
    uint32_t bits = 0;
    if (readers.qrcode) bits |= kQrCode;
    if (readers.dataMatrix) bits |= kDataMatrix;
    if (readers.upce) bits |= kUpcE;
    if (readers.upca) bits |= kUpcA;
    if (readers.ean8) bits |= kEan8;
    if (readers.ean13) bits |= kEan13;
    if (readers.code128) bits |= kCode128;
    if (readers.code39) bits |= kCode39;
    if (readers.itf) bits |= kItf;
    if (readers.aztec) bits |= kAztec;
    if (thorough) bits |= kThorough;
    return bits;
}

void buildDecodeOptions(std::optional<barcode::DecodeOptions>& slot, const Readers& readers, bool thorough) {
    // The record is built anew rather than edited, so nothing set on the old one survives into the
    // next decode.
    slot.reset();
    slot.emplace();
    slot->bits = decodeOptionBits(readers, thorough);
}

// This list is separate from the one in decodeOptionBits, so a new linear switch must be added to
// both.
bool hasAnyLinearReader(const Readers& readers) noexcept {
    return readers.code128 || readers.code39 || readers.ean8 || readers.ean13 || readers.itf || readers.upca ||
           readers.upce;
}

}  // namespace qzx
