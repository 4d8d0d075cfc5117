// The symbol readers this library provides to the decoder sets. Each reader
// family adds its factory here once it exists.
#include "barcode/common/SymbologyDecoderSet.h"

namespace qzx::barcode {

const SymbolReaderFactories& installedSymbolReaders() {
    static const SymbolReaderFactories factories{};
    return factories;
}

}  // namespace qzx::barcode
