#pragma once
// Test helper: module rows of real linear symbols encoded with libzint, and
// renderings of them at fractional module widths (pixel columns that a
// module edge crosses get the gray of their dark share).

#include "barcode/common/SymbologyDecoderSet.h"
#include "barcode/oned/LinearSymbolReaderSet.h"

#include <zint.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace linear {

struct Symbol {
    std::vector<uint8_t> modules;  // 1 = dark module
    std::string text;              // zint's human-readable text
    bool ok() const { return !modules.empty(); }
};

/// Encodes `data` (one row); an empty symbol when zint refuses it.
inline Symbol encode(int symbology, const std::string& data) {
    Symbol out;
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    s->input_mode = DATA_MODE;
    if (symbology == BARCODE_GS1_128) s->input_mode = GS1_MODE;
    const int rc =
        ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (rc < ZINT_ERROR && s->rows >= 1) {
        const int row = s->rows - 1;  // the main row (composite rows come first)
        for (int x = 0; x < s->width; ++x) out.modules.push_back((s->encoded_data[row][x >> 3] >> (x & 7)) & 1);
        out.text = reinterpret_cast<const char*>(s->text);
    }
    ZBarcode_Delete(s);
    return out;
}

/// White image, `height` pixels high, with the modules drawn at
/// `pxPerModule` after `quiet` light modules (the same on the right).
inline cv::Mat render(const std::vector<uint8_t>& modules, double pxPerModule, int quiet = 12, int height = 40) {
    const double total = (static_cast<double>(modules.size()) + 2.0 * quiet) * pxPerModule;
    const int width = static_cast<int>(std::ceil(total));
    std::vector<double> dark(static_cast<size_t>(width), 0.0);
    for (size_t m = 0; m < modules.size(); ++m) {
        if (!modules[m]) continue;
        const double a = (static_cast<double>(m) + quiet) * pxPerModule;
        const double b = a + pxPerModule;
        for (int x = static_cast<int>(std::floor(a)); x < width && x < b; ++x) {
            dark[static_cast<size_t>(x)] += std::min<double>(b, x + 1) - std::max<double>(a, x);
        }
    }
    cv::Mat img(height, width, CV_8UC1);
    for (int x = 0; x < width; ++x) {
        img.col(x).setTo(cv::saturate_cast<uint8_t>(255.0 * (1.0 - std::min(1.0, dark[static_cast<size_t>(x)]))));
    }
    return img;
}

/// The modules with `from`'s modules [begin, end) put in their place.
inline std::vector<uint8_t> splice(std::vector<uint8_t> modules, const std::vector<uint8_t>& from, size_t begin,
                                   size_t end) {
    for (size_t i = begin; i < end && i < modules.size() && i < from.size(); ++i) modules[i] = from[i];
    return modules;
}

/// The decoder set with only the linear group installed.
inline const qzx::barcode::SymbolReaderFactories& linearFactories() {
    static const qzx::barcode::SymbolReaderFactories factories{&qzx::barcode::LinearSymbolReaderSet::create};
    return factories;
}

/// Decodes a gray image the way the decode driver does (local-block
/// binarizer over the whole image) with the given option bits.
inline qzx::barcode::DecodeResult read(const cv::Mat& gray, uint32_t bits,
                                       qzx::barcode::CountedHandle<qzx::barcode::SymbolPointSink> sink = {}) {
    using namespace qzx::barcode;
    auto view = makeCounted<MatLuminanceView>(gray);
    BinaryImage image(CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(view)));
    SymbologyDecoderSet decoders(linearFactories());
    return decoders.decode(image, DecodeOptions{bits, std::move(sink)});
}

/// The text of a successful read, or "<none>".
inline std::string textOf(const qzx::barcode::DecodeResult& result) {
    return result.ok() && result.value() ? result.value()->textString() : std::string("<none>");
}

}  // namespace linear
