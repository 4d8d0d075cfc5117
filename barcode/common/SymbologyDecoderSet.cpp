/*
 * Turns option bits into an ordered list of readers and runs them one after another on the same
 * image until one yields a symbol. decode() rebuilds the list on every call, while
 * decodeWithReaders() uses what the last setOptions() left.
 */
#include "barcode/common/SymbologyDecoderSet.h"

namespace qzx::barcode {

std::vector<SymbologyDecoderSet::Kind> SymbologyDecoderSet::readerOrder(uint32_t bits) {
    std::vector<Kind> kinds;
    const bool thorough = (bits & OptionBits::kThorough) != 0;
    const bool linear = (bits & OptionBits::kLinear) != 0;
    // The two linear tests exclude each other, so the group is listed at most once: kLinear with
    // kQrCode gives Linear, QrCode; adding kThorough gives QrCode, Linear.
    if (!thorough && linear) kinds.push_back(Kind::Linear);
    if (bits & OptionBits::kQrCode) kinds.push_back(Kind::QrCode);
    if (bits & OptionBits::kDataMatrix) kinds.push_back(Kind::DataMatrix);
    if (bits & OptionBits::kAztec) kinds.push_back(Kind::Aztec);
    if (thorough && linear) kinds.push_back(Kind::Linear);
    return kinds;
}

void SymbologyDecoderSet::setOptions(const DecodeOptions& options) {
    options_ = options;
    readers_.clear();
    planned_ = readerOrder(options.bits);
    for (Kind kind : planned_) {
        SymbolReaderFactories::Make make = nullptr;
        switch (kind) {
            case Kind::Linear: make = factories_.linear; break;
            case Kind::QrCode: make = factories_.qrCode; break;
            case Kind::DataMatrix: make = factories_.dataMatrix; break;
            case Kind::Aztec: make = factories_.aztec; break;
        }
        // The kind stays in planned_, so indexes there need not match those of readers_.
        if (!make) continue;
        SymbolReaderHandle reader = make(options_);
        if (reader) readers_.push_back(std::move(reader));
    }
}

DecodeResult SymbologyDecoderSet::decodeWithReaders(BinaryImage& image) {
    for (const SymbolReaderHandle& reader : readers_) {
        const DecodeOptions options = options_;  // each reader gets its own copy (and sink reference)
        DecodeResult result = reader->decode(image, options);
        // A success holding a null symbol counts as a miss, and the next reader is tried.
        if (result.ok() && result.value()) return result;
    }
    return kFailure;
}

DecodeResult SymbologyDecoderSet::decode(BinaryImage& image, const DecodeOptions& options) {
    setOptions(options);
    return decodeWithReaders(image);
}

}  // namespace qzx::barcode
