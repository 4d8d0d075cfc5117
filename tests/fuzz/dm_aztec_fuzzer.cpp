// Data Matrix and Aztec decoding from untrusted bytes. The first byte picks
// the stage:
//   0: Data Matrix data codewords through the encodation modes;
//   1: a Data Matrix module grid of one of the 30 sizes, bits from the input;
//   2: Aztec character decoding of a bit sequence;
//   3: an Aztec module grid (compact or full size, any layer count) through
//      reference-grid removal, layer reading and correction;
//   others: a small gray image through both readers (detection included).
// Every result is checked for the invariants the readers promise.

#include "barcode/aztec/AztecDecoder.h"
#include "barcode/aztec/AztecLayout.h"
#include "barcode/aztec/AztecSymbolReader.h"
#include "barcode/common/Binarizer.h"
#include "barcode/common/GaloisField.h"
#include "barcode/common/LuminanceView.h"
#include "barcode/datamatrix/DataMatrixBitStreamDecoder.h"
#include "barcode/datamatrix/DataMatrixDecoder.h"
#include "barcode/datamatrix/DataMatrixSymbolReader.h"
#include "barcode/datamatrix/DataMatrixVersion.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace qzx::barcode;

namespace {

// Bits go in row by row, lowest bit of a byte first: in a grid 8 wide, bit 10 is bit 2 of data[1]
// and lands at column 2, row 1. The loop ends at the shorter of grid and input, so modules beyond
// the input stay as the grid was built.
void fillGrid(BitGrid& grid, const uint8_t* data, size_t size) {
    const uint64_t bits = grid.width() * grid.height();
    for (uint64_t i = 0; i < bits && i / 8 < size; ++i) {
        if ((data[i / 8] >> (i % 8)) & 1) grid.set(static_cast<int64_t>(i % grid.width()), static_cast<int64_t>(i / grid.width()));
    }
}

void dataMatrixCodewords(const uint8_t* data, size_t size) {
    auto bytes = makeCounted<ByteArray>(std::vector<uint8_t>(data, data + size));
    auto result = DataMatrixBitStreamDecoder::decode(bytes);
    // A failed decode is an accepted outcome. On success the null tests come first so that the
    // size comparison has an object to read, and the raw bytes must number as many as the
    // codewords passed in.
    if (result.ok() && (!result.value() || !result.value()->text || result.value()->rawBytes->values.size() != size)) {
        std::abort();
    }
}

void dataMatrixGrid(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const auto& versions = DataMatrixVersion::all();
    // The modulus keeps any byte inside the version list: with 30 entries, byte 31 picks index 1.
    // The remaining bytes become modules.
    const DataMatrixVersion& version = *versions[data[0] % versions.size()];
    BitGrid grid(static_cast<uint64_t>(version.symbolSizeColumns()), static_cast<uint64_t>(version.symbolSizeRows()));
    fillGrid(grid, data + 1, size - 1);
    const DataMatrixDecoder decoder;
    auto result = decoder.decode(grid);
    // The expected length counts data codewords, so check codewords must be gone from a successful
    // result.
    if (result.ok() && result.value()->rawBytes->size() != static_cast<size_t>(version.dataCodewords())) std::abort();
}

void aztecText(const uint8_t* data, size_t size) {
    BitRow bits(static_cast<uint64_t>(size) * 8);
    // Highest bit of a byte first, the reverse of fillGrid: byte 0x80 sets the first of its eight
    // positions.
    for (size_t i = 0; i < size * 8; ++i) bits.set(i, ((data[i / 8] >> (7 - i % 8)) & 1) != 0);
    const AztecDecoder decoder;
    auto outcome = decoder.decodeText(bits, 8, static_cast<int32_t>(size), 0);
    // The decoder reports one raw byte per byte of text, so the two lengths must match even when
    // the bits make no sense.
    if (outcome->text->text.size() != outcome->rawBytes->size()) std::abort();
}

void aztecGrid(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const bool compact = (data[0] & 1) != 0;
    // Compact symbols get 1 to 4 layers, full-size ones 1 to 32. With data[0] = 1 and data[1] = 5
    // the grid is compact with 1 + 5 % 4 = 2 layers.
    const int32_t layers = 1 + data[1] % (compact ? 4 : 32);
    const int32_t dataBlocks = 1 + data[2];
    const int32_t dimension = AztecLayout::dimension(compact, layers);
    auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(dimension));
    fillGrid(*grid, data + 3, size - 3);
    AztecDecoder decoder;
    // Starts as a second handle to the same grid; a full-size symbol swaps in the stripped copy,
    // while a compact one skips that step.
    CountedHandle<BitGrid> modules = grid;
    if (!compact) {
        auto stripped = decoder.removeReferenceGrid(*grid);
        if (!stripped.ok()) return;
        modules = stripped.value();
    }
    auto layerBits = decoder.readLayerBits(*modules, compact, layers);
    if (!layerBits.ok()) return;
    if (layerBits.value()->size() != static_cast<uint64_t>(AztecLayout::totalBits(compact, layers))) std::abort();
    auto corrected = decoder.correctCodewords(*layerBits.value(), compact, layers, dataBlocks);
    if (!corrected.ok()) return;
    // The codeword size and stuffed bit count come from the decoder that ran the correction, so
    // one object has to serve the whole chain and this call must stay last.
    decoder.decodeText(*corrected.value(), decoder.codewordSize(), dataBlocks, decoder.stuffedBitCount());
}

void readers(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const int width = 8 + data[0] % 56;
    const int height = 8 + data[1] % 56;
    cv::Mat gray(height, width, CV_8UC1, cv::Scalar(255));
    // Pixels are written as one run, which works because a newly allocated Mat has no gaps between
    // rows. Pixels the input doesn't reach stay white.
    for (size_t i = 2; i < size && i - 2 < gray.total(); ++i) gray.data[i - 2] = data[i];
    auto binarizer = makeCounted<LocalBlockBinarizer>(makeCounted<MatLuminanceView>(gray));
    BinaryImage image(binarizer);
    DataMatrixSymbolReader dataMatrix;
    AztecSymbolReader aztec;
    // The casts give the braced list a single element type, which the two different reader
    // pointers would not allow by themselves.
    for (SymbolReader* reader : {static_cast<SymbolReader*>(&dataMatrix), static_cast<SymbolReader*>(&aztec)}) {
        auto result = reader->decode(image);
        if (result.ok() && !result.value()) std::abort();
    }
}

}  // namespace

// The process-wide tables are built once, before the inputs run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DataMatrixVersion::all();
    GaloisField::dataMatrix();
    GaloisField::aztecParameter();
    GaloisField::aztecData6();
    GaloisField::aztecData10();
    GaloisField::aztecData12();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stage byte must exist before it is read. What follows it may be empty, so the stages
    // that need header bytes test their own minimum.
    if (size < 1) return 0;
    switch (data[0]) {
        case 0: dataMatrixCodewords(data + 1, size - 1); break;
        case 1: dataMatrixGrid(data + 1, size - 1); break;
        case 2: aztecText(data + 1, size - 1); break;
        case 3: aztecGrid(data + 1, size - 1); break;
        default: readers(data + 1, size - 1); break;
    }
    return 0;
}
