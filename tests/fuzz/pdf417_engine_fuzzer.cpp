// The PDF417 engine on images made from untrusted bytes: rows of a
// PDF417-like symbol (start pattern, codeword columns drawn from the pattern
// table, stop pattern) whose layout and codewords come from the input, with
// some of the input's bytes splashed over the pixels. A read must hold data
// and corners; a failed read must leave no data.
//   byte 0: data columns (1 .. 8), byte 1: rows (3 .. 34), byte 2: pixels per
//   module (2 .. 3), byte 3: flags (bit 0 still image, bit 1 uncertain
//   decoding, bit 2 retry without quiet zone, bit 3 splash); then two bytes
//   per codeword.

#include "barcode/pdf417/Pdf417Engine.h"
#include "barcode/pdf417/Pdf417PatternTable.h"
#include "recognition/BarcodeCallbackAdapter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class Quiet : public qzx::RecognizerDelegate {};

void check(bool condition) {
    if (!condition) std::abort();
}

// Draws the elements (bar first) at module x of row y.
int drawElements(cv::Mat& image, int x, int y, int px, int rowPx, const std::vector<int>& widths) {
    bool bar = true;
    for (const int w : widths) {
        if (bar) image(cv::Rect(x * px, y, w * px, rowPx)).setTo(0);
        x += w;
        bar = !bar;
    }
    return x;
}

int drawPattern(cv::Mat& image, int x, int y, int px, int rowPx, uint32_t pattern) {
    for (int bit = 16; bit >= 0; --bit, ++x) {
        if ((pattern >> bit) & 1) image(cv::Rect(x * px, y, px, rowPx)).setTo(0);
    }
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int columns = 1 + data[0] % 8;
    const int rows = 3 + data[1] % 32;
    const int px = 2 + data[2] % 2;
    const uint8_t flags = data[3];
    const int rowPx = 3 * px;
    const int quiet = 2;
    const int widthModules = (columns + 4) * 17 + 1 + 2 * quiet;
    cv::Mat image(rows * rowPx + 2 * quiet * px, widthModules * px, CV_8UC1, cv::Scalar(255));
    const auto& entries = qzx::barcode::Pdf417PatternTable::entries();
    size_t at = 4;
    for (int r = 0; r < rows; ++r) {
        const int y = quiet * px + r * rowPx;
        int x = quiet;
        x = drawElements(image, x, y, px, rowPx, {8, 1, 1, 1, 1, 1, 1, 3});
        for (int c = 0; c < columns + 2; ++c) {
            uint32_t value = 0;
            if (at + 1 < size) value = (uint32_t{data[at]} << 8 | data[at + 1]) % 929;
            at += 2;
            // Cluster (r mod 3) * 3: entries of one cluster are interleaved in
            // the sorted table, so pick by search.
            const int cluster = (r % 3) * 3;
            uint32_t pattern = entries[value % entries.size()].pattern;
            for (size_t k = 0; k < entries.size(); ++k) {
                const auto& e = entries[(value + k) % entries.size()];
                std::array<int32_t, 8> w{};
                size_t element = 0;
                for (int bit = 16; bit >= 0; --bit) {
                    const bool dark = (e.pattern >> bit) & 1;
                    if (dark != (element % 2 == 0)) ++element;
                    if (element < 8) ++w[element];
                }
                if (((w[0] - w[2] + w[4] - w[6]) % 9 + 9) % 9 == cluster && e.value == value) {
                    pattern = e.pattern;
                    break;
                }
            }
            x = drawPattern(image, x, y, px, rowPx, pattern);
        }
        drawElements(image, x, y, px, rowPx, {7, 1, 1, 3, 1, 1, 1, 2, 1});
    }
    if (flags & 8) {
        for (; at + 2 < size; at += 3) {
            const int p = (data[at] << 8 | data[at + 1]) % (image.rows * image.cols);
            image.data[p] = data[at + 2];
        }
    }

    qzx::barcode::Pdf417Engine engine;
    engine.setUncertainDecoding(flags & 2);
    engine.setNullQuietZoneAllowed(flags & 4);
    Quiet delegate;
    qzx::BarcodeCallbackAdapter adapter(delegate);
    for (int frame = 0; frame < ((flags & 1) ? 1 : 3); ++frame) {
        qzx::BarcodeData result;
        const int status = engine.detect(image, result, adapter, flags & 1);
        check(status == 0 || status == 1);
        if (status == 0) {
            check(result.location.size() == 4);
        } else {
            check(result.stringData.empty() && result.rawBytes.empty() && !result.dataIsUncertain);
        }
    }
    return 0;
}
