/*
 * Builds a list of EAN/UPC readers from the options and returns the first successful result for a
 * row, so the order of the list sets the priority.
 */
#include "barcode/oned/UpcEanSymbolReaderSet.h"

namespace qzx::barcode {

UpcEanSymbolReaderSet::UpcEanSymbolReaderSet(const DecodeOptions& options) {
    // No UPC-A reader is needed beside this one, because readRow turns EAN-13 results with a
    // leading 0 into UPC-A.
    if (options.wants(OptionBits::kEan13)) {
        readers_.emplace_back(new Ean13SymbolReader());
    } else if (options.wants(OptionBits::kUpcA)) {
        readers_.emplace_back(new UpcASymbolReader());
    }
    if (options.wants(OptionBits::kEan8)) readers_.emplace_back(new Ean8SymbolReader());
    if (options.wants(OptionBits::kUpcE)) readers_.emplace_back(new UpcESymbolReader());
    if (readers_.empty()) {
        readers_.emplace_back(new Ean13SymbolReader());
        readers_.emplace_back(new Ean8SymbolReader());
        readers_.emplace_back(new UpcESymbolReader());
    }
}

DecodeResult UpcEanSymbolReaderSet::readRow(int32_t rowNumber, BitRow& row) {
    for (const CountedHandle<UpcEanSymbolReader>& reader : readers_) {
        DecodeResult result = reader->readRow(rowNumber, row);
        if (!result.ok() || !result.value()) continue;
        // Results in other formats, UPC-A included, give null here and pass unchanged.
        if (CountedHandle<DecodedSymbol> upca = UpcASymbolReader::fromEan13(*result.value())) return upca;
        return result;
    }
    return kFailure;
}

}  // namespace qzx::barcode
