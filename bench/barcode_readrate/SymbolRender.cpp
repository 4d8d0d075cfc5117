// libzint encoding and anti-aliased rendering at fractional module widths.
#include "ReadRate.h"

#include <zint.h>

#include <algorithm>
#include <cmath>

namespace readrate {

// Returns a symbol whose `ok()` is false when libzint refuses the data, so callers must check it
// before use.
Encoded encode(int zintSymbology, const std::string& data, int inputMode, int option1, int option2) {
    Encoded out;
    zint_symbol* s = ZBarcode_Create();
    s->symbology = zintSymbology;
    s->input_mode = inputMode;
    s->option_1 = option1;
    s->option_2 = option2;
    const int rc =
        ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    // Codes below ZINT_ERROR include warnings, for which libzint still produces a symbol.
    if (rc < ZINT_ERROR && s->rows >= 1 && s->width >= 1) {
        // PDF417 rows are three modules tall.
        const int repeat = zintSymbology == BARCODE_PDF417 ? 3 : 1;
        out.width = s->width;
        out.rows = s->rows * repeat;
        out.modules.resize(static_cast<size_t>(out.width) * out.rows);
        for (int y = 0; y < out.rows; ++y) {
            for (int x = 0; x < out.width; ++x) {
                // libzint packs eight modules into a byte, lowest bit first: module 10 is bit 2 of
                // byte 1. Dividing `y` by `repeat` makes output rows 0 to 2 of a PDF417 symbol all
                // read encoded row 0.
                out.modules[static_cast<size_t>(y) * out.width + x] =
                    (s->encoded_data[y / repeat][x >> 3] >> (x & 7)) & 1;
            }
        }
        out.text = reinterpret_cast<const char*>(s->text);
    }
    // Frees the text and the module data too, so both are copied into `out` before this.
    ZBarcode_Delete(s);
    return out;
}

namespace {

// Share of pixel [p, p + 1) covered by each cell of size `cell` starting
// at `origin`: a list of (cell index, share) per pixel.
std::vector<std::vector<std::pair<int, double>>> coverage(int pixels, int cells, double origin, double cell) {
    // With origin 0 and cells 2.5 pixels wide, cell 0 covers pixels 0 and 1 fully and half of
    // pixel 2, and cell 1 covers the other half. Pixel 2 then lists both cells with share 0.5.
    std::vector<std::vector<std::pair<int, double>>> out(static_cast<size_t>(pixels));
    for (int c = 0; c < cells; ++c) {
        const double a = origin + c * cell;
        const double b = a + cell;
        for (int p = std::max(0, static_cast<int>(std::floor(a))); p < pixels && p < b; ++p) {
            const double share = std::min<double>(b, p + 1) - std::max<double>(a, p);
            if (share > 0) out[static_cast<size_t>(p)].emplace_back(c, share);
        }
    }
    return out;
}

}  // namespace

// An empty symbol gives an empty image.
cv::Mat render(const Encoded& symbol, double pxPerModule, int quietModules, double linearHeight) {
    if (!symbol.ok()) return {};
    const bool linear = symbol.rows == 1;
    const double widthPx = (symbol.width + 2.0 * quietModules) * pxPerModule;
    // The row of a linear symbol is stretched to a share of its width, but to no less than 8
    // pixels: 100 modules at 2 pixels and 0.3 give 60 pixels. Rows of other symbols are as high as
    // a module is wide.
    const double rowPx = linear ? std::max(8.0, symbol.width * pxPerModule * linearHeight) : pxPerModule;
    const double heightPx = symbol.rows * rowPx + 2.0 * quietModules * pxPerModule;
    // Rounding up leaves at most a fraction of a pixel at the right and bottom edge, which no cell
    // covers and which stays white.
    const int w = static_cast<int>(std::ceil(widthPx));
    const int h = static_cast<int>(std::ceil(heightPx));
    const double origin = quietModules * pxPerModule;
    const auto cx = coverage(w, symbol.width, origin, pxPerModule);
    const auto cy = coverage(h, symbol.rows, origin, rowPx);

    cv::Mat img(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = img.ptr<uint8_t>(y);
        for (int x = 0; x < w; ++x) {
            double dark = 0;
            for (const auto& [my, sy] : cy[static_cast<size_t>(y)]) {
                const uint8_t* row = &symbol.modules[static_cast<size_t>(my) * symbol.width];
                for (const auto& [mx, sx] : cx[static_cast<size_t>(x)]) {
                    // The product of the two shares is the area of the pixel that this module
                    // covers.
                    if (row[mx]) dark += sx * sy;
                }
            }
            // Quiet-zone pixels have no cells, so `dark` is 0 and they come out 255; a
            // half-covered pixel comes out near 128. The cap absorbs rounding in the summed
            // shares.
            out[x] = cv::saturate_cast<uint8_t>(255.0 * (1.0 - std::min(1.0, dark)));
        }
    }
    return img;
}

}  // namespace readrate
