// The frame readers this library provides to the multi-reader. Each reader
// adds its factory here once it exists.
#include "barcode/BarcodeEngine.h"
#include "barcode/pdf417/Pdf417Engine.h"
#include "barcode/scanline/Code128Detector.h"
#include "barcode/scanline/Code39Detector.h"

namespace qzx {

const FrameReaderFactories& installedFrameReaders() {
    static const FrameReaderFactories factories{
        .pdf417 = &barcode::Pdf417Engine::create,
        .code39 = &scanline::Code39Detector::create,
        .code128 = &scanline::Code128Detector::create,
    };
    return factories;
}

}  // namespace qzx
