// QR Code decoding from untrusted bytes. The first byte picks the stage:
//   0: the data codewords of a symbol of any version and level through the
//      bit-stream decoder;
//   1: a module grid of one of the 40 versions, bits from the input, through
//      format and version information, unmasking, correction and decoding
//      (the mirrored second attempt included);
//   others: a small gray image through the whole reader (finder search,
//      locator and its second looks).
// Every result is checked for the invariants the reader promises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <vector>

#include "barcode/common/Binarizer.h"
#include "barcode/common/LuminanceView.h"
#include "barcode/qrcode/QrBitstreamDecoder.h"
#include "barcode/qrcode/QrSymbolDecoder.h"
#include "barcode/qrcode/QrSymbolReader.h"

using namespace qzx::barcode;

namespace {

const QrEcLevel& levelOf(uint8_t b) { return QrEcLevel::forOrdinal(b & 3); }

void checkOutcome(const SymbolDecodeOutcome& outcome) {
    if (!outcome.text || !outcome.rawBytes || !outcome.byteSegments) std::abort();
    const std::string& text = outcome.text->text;
    if (std::string(outcome.rawBytes->values.begin(), outcome.rawBytes->values.end()) != text) std::abort();
    size_t segmentBytes = 0;
    for (const ByteArrayHandle& segment : outcome.byteSegments->segments) segmentBytes += segment->size();
    if (segmentBytes > text.size()) std::abort();
}

void bitstream(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const int32_t version = 1 + data[0] % 40;
    auto bytes = makeCounted<ByteArray>(std::vector<uint8_t>(data + 1, data + size));
    auto outcome = QrBitstreamDecoder::decode(bytes, version, levelOf(data[0] >> 6));
    if (outcome) checkOutcome(*outcome.value());
}

void grid(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const int32_t dimension = 17 + 4 * (1 + data[0] % 40);
    auto modules = makeCounted<BitGrid>(static_cast<uint64_t>(dimension));
    const uint64_t bits = static_cast<uint64_t>(dimension) * static_cast<uint64_t>(dimension);
    for (uint64_t i = 0; i < bits && 1 + i / 8 < size; ++i) {
        if ((data[1 + i / 8] >> (i % 8)) & 1)
            modules->set(static_cast<int64_t>(i % dimension), static_cast<int64_t>(i / dimension));
    }
    QrSymbolDecoder decoder;
    auto outcome = decoder.decode(modules);
    if (outcome) checkOutcome(*outcome.value());
}

void image(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const int width = 21 + data[1] % 76;
    const int height = 21 + data[2] % 76;
    cv::Mat gray(height, width, CV_8UC1, cv::Scalar(255));
    for (size_t i = 3; i < size && i - 3 < gray.total(); ++i) gray.data[i - 3] = data[i];
    auto view = makeCounted<MatLuminanceView>(gray);
    BinaryImage binary(CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(view)));
    QrSymbolReader reader;
    DecodeResult symbol = reader.decode(binary, DecodeOptions{OptionBits::kQrCode | OptionBits::kThorough, {}});
    if (symbol && (!symbol.value() || symbol.value()->format() != 1 || symbol.value()->points().size() < 3))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0:
            bitstream(data + 1, size - 1);
            break;
        case 1:
            grid(data + 1, size - 1);
            break;
        default:
            image(data, size);
            break;
    }
    return 0;
}
