#pragma once
// Test helper: module matrices of real symbols encoded with libzint, and
// plain renderings of them.

#include <zint.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace symbols {

struct Modules {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dark;  // row-major, 1 = dark module
    bool at(int x, int y) const { return dark[static_cast<size_t>(y) * width + x] != 0; }
};

/// Encodes `data` after `setup` (when given) has adjusted the symbol
/// settings; an empty matrix when zint refuses.
inline Modules encodeWith(int symbology, const std::string& data, const std::function<void(zint_symbol*)>& setup) {
    Modules m;
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    if (setup) setup(s);
    if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) <
        ZINT_ERROR) {
        m.width = s->width;
        m.height = s->rows;
        m.dark.resize(static_cast<size_t>(m.width) * m.height);
        for (int y = 0; y < m.height; ++y) {
            for (int x = 0; x < m.width; ++x) {
                m.dark[static_cast<size_t>(y) * m.width + x] = (s->encoded_data[y][x >> 3] >> (x & 7)) & 1;
            }
        }
    }
    ZBarcode_Delete(s);
    return m;
}

/// Encodes `data` with the three numeric options; an empty matrix when zint
/// refuses it.
inline Modules encode(int symbology, const std::string& data, int option1 = -1, int option2 = 0, int option3 = 0) {
    return encodeWith(symbology, data, [&](zint_symbol* s) {
        s->option_1 = option1;
        s->option_2 = option2;
        s->option_3 = option3;
    });
}

/// White (255) image with the modules drawn black (0), `modulePx` pixels per
/// module and `quiet` light modules round the symbol.
inline cv::Mat render(const Modules& m, int modulePx, int quiet) {
    cv::Mat img((m.height + 2 * quiet) * modulePx, (m.width + 2 * quiet) * modulePx, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.at(x, y)) {
                img(cv::Rect((x + quiet) * modulePx, (y + quiet) * modulePx, modulePx, modulePx)).setTo(0);
            }
        }
    }
    return img;
}

}  // namespace symbols
