#pragma once
// OCR results laid out with the metrics of a real font: each character's box
// is its advance in OpenCV's Hershey simplex font, as an engine would report
// the glyphs of printed text.

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/result/OcrResult.h"

namespace ocr::testing {

inline OcrResult renderedResult(const std::vector<std::string>& lines, int dx = 0, int dy = 0) {
    constexpr double kScale = 0.8;
    constexpr int kThickness = 2;
    std::list<OcrLine> out;
    int baseline = 40 + dy;
    for (const std::string& text : lines) {
        int base = 0;
        const cv::Size full = cv::getTextSize("Hg", cv::FONT_HERSHEY_SIMPLEX, kScale, kThickness, &base);
        std::list<CharWithVariants> chars;
        int x = 10 + dx;
        for (char ch : text) {
            const cv::Size advance =
                cv::getTextSize(std::string(1, ch), cv::FONT_HERSHEY_SIMPLEX, kScale, kThickness, &base);
            OcrChar c;
            c.value = static_cast<uint8_t>(ch);
            c.quality = 100;
            c.box = Box{static_cast<int16_t>(x), static_cast<int16_t>(baseline - full.height),
                        static_cast<int16_t>(std::max(advance.width - 2, 1)), static_cast<int16_t>(full.height + base)};
            c.height = static_cast<uint16_t>(c.box.height);
            chars.push_back(CharWithVariants{c, {}});
            x += advance.width;
        }
        OcrLine line(std::move(chars), Box{});
        if (out.empty()) line.prependLineFeed();
        line.appendLineFeed();
        out.push_back(std::move(line));
        baseline += 2 * (full.height + base);
    }
    std::list<OcrBlock> blocks;
    blocks.emplace_back(std::move(out), Box{});
    OcrResult result(std::move(blocks), Box{}, false);
    result.calculateBox(true);
    return result;
}

/// Values of the chosen characters, line-feed characters as '|'.
inline std::string values(const OcrResult& result) {
    std::string s;
    for (const OcrBlock& b : result.blocks_) {
        for (const OcrLine& l : b.lines_) {
            for (const CharWithVariants& p : l.chars_) {
                s.push_back(p.char_.value == 10 ? '|' : static_cast<char>(p.char_.value));
            }
        }
    }
    return s;
}

}  // namespace ocr::testing
