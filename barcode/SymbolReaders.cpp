// The symbol readers this library provides to the decoder sets. Each reader
// family adds its factory here once it exists.
#include "barcode/aztec/AztecSymbolReader.h"
#include "barcode/common/SymbologyDecoderSet.h"
#include "barcode/datamatrix/DataMatrixSymbolReader.h"
#include "barcode/oned/LinearSymbolReaderSet.h"
#include "barcode/qrcode/QrSymbolReader.h"

namespace qzx::barcode {

const SymbolReaderFactories& installedSymbolReaders() {
    static const SymbolReaderFactories factories{
        .linear = &LinearSymbolReaderSet::create,
        .qrCode = &QrSymbolReader::create,
        .dataMatrix = &DataMatrixSymbolReader::create,
        .aztec = &AztecSymbolReader::create,
    };
    return factories;
}

}  // namespace qzx::barcode
