// The frame readers this library provides to the multi-reader. Each reader
// adds its factory here once it exists.
#include "barcode/BarcodeEngine.h"

namespace qzx {

const FrameReaderFactories& installedFrameReaders() {
    static const FrameReaderFactories factories{};
    return factories;
}

}  // namespace qzx
