// Arbitrary bytes into the Reed-Solomon corrector, the bit reader, the
// binarizers, the module grid sampler and the white-border finder.

#include "barcode/common/Binarizer.h"
#include "barcode/common/BitReader.h"
#include "barcode/common/ModuleGridSampler.h"
#include "barcode/common/ReedSolomonCorrector.h"
#include "barcode/common/WhiteBorderFinder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace qzx::barcode;

namespace {

// Remainder 5 falls to the default, so every selector byte names a field; a selector of 8, for
// example, leaves 2 and gives the Aztec parameter field.
const GaloisField& fieldOf(uint8_t selector) {
    switch (selector % 6) {
        case 0: return GaloisField::qrCode();
        case 1: return GaloisField::dataMatrix();
        case 2: return GaloisField::aztecParameter();
        case 3: return GaloisField::aztecData6();
        case 4: return GaloisField::aztecData10();
        default: return GaloisField::aztecData12();
    }
}

void fuzzReedSolomon(FuzzedDataProvider& in) {
    const GaloisField& field = fieldOf(in.ConsumeIntegral<uint8_t>());
    // Values from -2 to 0 are legal input here: the decoder has to answer them without crashing,
    // and the capacity checks below are skipped for them.
    const int32_t twoS = in.ConsumeIntegralInRange<int32_t>(-2, 80);
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, 300);
    std::vector<int32_t> received;
    received.reserve(n);
    // Mostly field elements, sometimes anything.
    for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        // With the top bit set the value goes in as a negative number (0x8000 becomes -32768),
        // otherwise it is reduced below the field size. The loop also ends when the input does, so
        // the block can be shorter than n.
        const uint16_t raw = in.ConsumeIntegral<uint16_t>();
        received.push_back((raw & 0x8000) ? static_cast<int16_t>(raw) : raw % field.size());
    }
    // decode corrects the block in place, so this copy is what both the unchanged-on-failure check
    // and the count of changed positions compare against.
    const std::vector<int32_t> before = received;
    int32_t corrected = -1;
    const Result<void> r = ReedSolomonCorrector(field).decode(received, twoS, &corrected);
    if (!r.ok() && received != before) abort();  // a failure leaves the block unchanged
    if (r.ok() && twoS > 0) {
        // A success is a codeword within capacity of what was received.
        size_t changed = 0;
        for (size_t i = 0; i < received.size(); ++i) changed += received[i] != before[i];
        // Correcting one error takes two check symbols: twoS = 10 allows 5 changed positions, and
        // twoS = 7 allows 3.
        if (static_cast<int32_t>(changed) > twoS / 2) abort();
        std::vector<int32_t> again = received;
        int32_t secondCount = -1;
        // Decoding the corrected block again must find nothing to do. The count starts at -1, so a
        // decoder that succeeds without setting it fails here too.
        if (!ReedSolomonCorrector(field).decode(again, twoS, &secondCount).ok() || secondCount != 0) abort();
    }
}

void fuzzBitReader(FuzzedDataProvider& in) {
    auto bytes = makeCounted<ByteArray>(in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 16)));
    BitReader reader(bytes);
    for (int i = 0; i < 8; ++i) {
        const int64_t before = reader.available();
        const int n = in.ConsumeIntegralInRange<int>(-1, 40);
        const bool ok = reader.readBits(n).ok();
        // The expected answer uses the bit count taken before the read. With 5 bits left, n = 5
        // must succeed and n = 6 must fail; n = 0 succeeds even at the end, and 33 to 40 fail
        // however many bits remain.
        if (ok != (n >= 0 && n <= 32 && n <= before)) abort();
    }
}

void fuzzImage(FuzzedDataProvider& in) {
    const int width = in.ConsumeIntegralInRange<int>(1, 120);
    const int height = in.ConsumeIntegralInRange<int>(1, 120);
    const bool blocks = in.ConsumeBool();
    cv::Mat img(height, width, CV_8UC1, cv::Scalar(255));
    // ConsumeBytes returns fewer bytes when the input runs short, and the pixels not covered stay
    // white. The input is then used up, so each later range call yields its minimum.
    const std::vector<uint8_t> pixels = in.ConsumeBytes<uint8_t>(static_cast<size_t>(width) * height);
    std::copy(pixels.begin(), pixels.end(), img.data);

    auto view = makeCounted<MatLuminanceView>(img);
    CountedHandle<ImageBinarizer> binarizer(blocks ? static_cast<ImageBinarizer*>(new LocalBlockBinarizer(view))
                                                   : new HistogramBinarizer(view));
    CountedHandle<BitRow> row;
    // The row from the first call is handed to the second for reuse. The first y may lie outside
    // the image; height / 2 is always inside.
    for (int y : {in.ConsumeIntegralInRange<int>(-2, height + 2), height / 2}) {
        Result<CountedHandle<BitRow>> r = binarizer->blackRow(y, row);
        if (r.ok()) row = r.value();
    }
    Result<CountedHandle<BitGrid>> grid = binarizer->blackGrid();
    CountedHandle<BitGrid> image = grid.ok() ? grid.value() : makeCounted<BitGrid>(width, height);

    Quad source{}, destination{};
    // Dividing by 4 gives quarter steps from -10 to 50 here and from -20 to 150 for the
    // destination. Nothing keeps the corners distinct, so degenerate quads reach the transform as
    // well.
    for (float& v : source) v = static_cast<float>(in.ConsumeIntegralInRange<int>(-40, 200)) / 4.0f;
    for (float& v : destination) v = static_cast<float>(in.ConsumeIntegralInRange<int>(-80, 600)) / 4.0f;
    const int dimension = in.ConsumeIntegralInRange<int>(-1, 200);
    const ProjectiveTransform t = ProjectiveTransform::mapQuadToQuad(source, destination);
    (void)ModuleGridSampler::sampleModules(*image, dimension, t);

    Result<CountedHandle<WhiteBorderFinder>> finder =
        in.ConsumeBool() ? WhiteBorderFinder::create(image)
                         : WhiteBorderFinder::create(image, in.ConsumeIntegralInRange<int>(-2, width),
                                                     in.ConsumeIntegralInRange<int>(-2, width + 2),
                                                     in.ConsumeIntegralInRange<int>(-2, height),
                                                     in.ConsumeIntegralInRange<int>(-2, height + 2));
    if (finder.ok()) (void)finder.value()->detect();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // FuzzedDataProvider takes integers from the end of the data, so the last byte picks the
    // stage, which matters when writing a seed by hand.
    switch (in.ConsumeIntegral<uint8_t>() % 3) {
        case 0: fuzzReedSolomon(in); break;
        case 1: fuzzBitReader(in); break;
        default: fuzzImage(in); break;
    }
    return 0;
}
