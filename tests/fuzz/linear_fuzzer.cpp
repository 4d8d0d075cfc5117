// The linear readers on untrusted input. The first byte picks the stage:
//   even: a thresholded row, bits from the input, through every reader,
//         forwards and mirrored;
//   odd:  a small gray image through the linear group's thorough scan
//         (rows, columns and turned lines).
// Every result is checked for the invariants the readers promise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <string>

#include "barcode/common/Binarizer.h"
#include "barcode/common/LuminanceView.h"
#include "barcode/oned/Code128SymbolReader.h"
#include "barcode/oned/Code39SymbolReader.h"
#include "barcode/oned/ItfSymbolReader.h"
#include "barcode/oned/LinearSymbolReaderSet.h"
#include "barcode/oned/UpcEanSymbolReaderSet.h"

using namespace qzx::barcode;

namespace {

// An empty string passes, so callers pair this with a length test.
bool allDigits(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Text and format agree with each other; two points on the row inside
// [low, high].
void check(const DecodeResult& result, float low, float high) {
    if (!result.ok()) return;
    if (!result.value()) std::abort();
    const DecodedSymbol& symbol = *result.value();
    const std::string text = symbol.textString();
    if (text.empty() || symbol.points().size() != 2) std::abort();
    for (const SymbolPointHandle& p : symbol.points()) {
        // The range test is written as a negated conjunction so that a NaN coordinate, for which
        // every comparison is false, aborts too.
        if (!p || !(p->x() >= low && p->x() <= high && p->y() >= low && p->y() <= high)) std::abort();
    }
    switch (static_cast<qzx::BarcodeType>(symbol.format())) {
        case qzx::BarcodeType::Ean13:
            if (text.size() != 13 || !allDigits(text)) std::abort();
            break;
        case qzx::BarcodeType::UpcA:
            if (text.size() != 12 || !allDigits(text)) std::abort();
            break;
        case qzx::BarcodeType::Ean8:
        case qzx::BarcodeType::UpcE:
            if (text.size() != 8 || !allDigits(text)) std::abort();
            break;
        case qzx::BarcodeType::Itf:
            // Interleaved 2 of 5 encodes digits in pairs, so an odd length can't come from a
            // proper read.
            if (text.size() < 4 || text.size() > 50 || text.size() % 2 != 0 || !allDigits(text)) std::abort();
            break;
        case qzx::BarcodeType::Code39:
            // The asterisk is the start and stop mark of Code 39, so it is tested apart from the
            // alphabet and must not show up in the text.
            if (text.find_first_not_of(Code39SymbolReader::kAlphabet) != std::string::npos ||
                text.find('*') != std::string::npos)
                std::abort();
            break;
        case qzx::BarcodeType::Code128: {
            const std::vector<uint8_t>& raw = symbol.rawBytes()->values;
            if (std::string(raw.begin(), raw.end()) != text) std::abort();
            break;
        }
        default:
            // A format outside the cases above counts as a failure, so a reader added to either
            // stage needs its own case here.
            std::abort();
    }
}

void row(const uint8_t* data, size_t size) {
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    BitRow bitRow(bits);
    for (uint64_t i = 0; i < bits; ++i) {
        // Lowest bit first: byte 0x01 sets the first of its eight positions. An empty input gives
        // a row of length 0, which the readers must also handle.
        if ((data[i / 8] >> (i % 8)) & 1) bitRow.set(i);
    }
    const float high = static_cast<float>(bits);
    Code128SymbolReader code128;
    Code39SymbolReader code39;
    ItfSymbolReader itf;
    UpcEanSymbolReaderSet upcEan(DecodeOptions{0, {}});
    UpcASymbolReader upca;
    for (LinearSymbolReader* reader :
         std::initializer_list<LinearSymbolReader*>{&code128, &code39, &itf, &upcEan, &upca}) {
        reader->retain();  // on the stack: no handle may delete it
        for (int pass = 0; pass < 2; ++pass) {
            check(reader->readRow(0, bitRow), 0.0f, high);
            // Reversing after both passes does two jobs: the second pass reads the mirrored row,
            // and the next reader gets the row back in its forward order.
            bitRow.reverse();
        }
    }
}

void image(const uint8_t* data, size_t size) {
    // Takes the input with its stage byte still in front, unlike row, so the sizes sit at indexes
    // 1 and 2 and the pixels start at 3.
    if (size < 3) return;
    const int width = 1 + data[1] % 96;
    const int height = 1 + data[2] % 96;
    cv::Mat gray(height, width, CV_8UC1, cv::Scalar(255));
    for (size_t i = 3; i < size && i - 3 < gray.total(); ++i) gray.data[i - 3] = data[i];
    auto view = makeCounted<MatLuminanceView>(gray);
    BinaryImage binary(CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(view)));
    LinearSymbolReaderSet group(DecodeOptions{OptionBits::kLinear, {}});
    group.retain();
    // The thorough bit is given here and not to the constructor, so the options of this call must
    // carry it.
    const DecodeResult result = group.decode(binary, DecodeOptions{OptionBits::kLinear | OptionBits::kThorough, {}});
    // Points may lie along either axis, so one bound from the longer side covers both: a 40 x 90
    // image allows -1 to 90. The lower limit leaves one pixel of slack.
    check(result, -1.0f, static_cast<float>(std::max(width, height)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Parity alone decides, so the upper seven bits of the stage byte have no effect.
    if (data[0] % 2 == 0) {
        row(data + 1, size - 1);
    } else {
        image(data, size);
    }
    return 0;
}
