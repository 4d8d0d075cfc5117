/*
 * Turns the linear option bits into an ordered list of row readers and runs that list on one row
 * at a time. The constructor's order of insertion is the order of the attempts, and the first
 * reader with a result ends the row, so later readers see only rows that the earlier ones could
 * not read.
 */
#include "barcode/oned/LinearSymbolReaderSet.h"

#include "barcode/oned/Code128SymbolReader.h"
#include "barcode/oned/Code39SymbolReader.h"
#include "barcode/oned/ItfSymbolReader.h"
#include "barcode/oned/UpcEanSymbolReaderSet.h"

namespace qzx::barcode {

LinearSymbolReaderSet::LinearSymbolReaderSet(const DecodeOptions& options) {
    const bool upcEan = options.wants(OptionBits::kUpcEan);
    const bool code39 = options.wants(OptionBits::kCode39);
    const bool code128 = options.wants(OptionBits::kCode128);
    const bool itf = options.wants(OptionBits::kItf);
    // With none of the four bits set, every condition below holds, so the list is never empty.
    const bool all = !upcEan && !code39 && !code128 && !itf;
    if (upcEan || all) readers_.emplace_back(new UpcEanSymbolReaderSet(options));
    if (code39 || all) readers_.emplace_back(new Code39SymbolReader());
    if (code128 || all) readers_.emplace_back(new Code128SymbolReader());
    if (itf || all) readers_.emplace_back(new ItfSymbolReader());
}

DecodeResult LinearSymbolReaderSet::readRow(int32_t rowNumber, BitRow& row) {
    for (const CountedHandle<LinearSymbolReader>& reader : readers_) {
        DecodeResult result = reader->readRow(rowNumber, row);
        // A success without a value counts as a miss too, and the next reader gets the same row.
        if (result.ok() && result.value()) return result;
    }
    return kFailure;
}

DecodeResult LinearSymbolReaderSet::readRow(int32_t rowNumber, BitRow& row, const BitRow& mirrored) {
    for (const CountedHandle<LinearSymbolReader>& reader : readers_) {
        DecodeResult result = reader->readRow(rowNumber, row, mirrored);
        if (result.ok() && result.value()) return result;
    }
    return kFailure;
}

SymbolReaderHandle LinearSymbolReaderSet::create(const DecodeOptions& options) {
    return SymbolReaderHandle(new LinearSymbolReaderSet(options));
}

}  // namespace qzx::barcode
