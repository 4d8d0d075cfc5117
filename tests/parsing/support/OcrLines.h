#pragma once
// OCR results laid out from text for the extraction tests: one block per
// entry, one line per string, every character 10 pixels wide and 20 high,
// with no line-feed characters added.

#include <list>
#include <string>
#include <vector>

#include "ocr/result/OcrResult.h"

namespace qzx::testing {

inline ocr::OcrResult ocrLines(const std::vector<std::vector<std::u16string>>& blocks, uint8_t quality = 100,
                               bool uncertain = false) {
    std::list<ocr::OcrBlock> out;
    int y = 0;
    for (const auto& lines : blocks) {
        std::list<ocr::OcrLine> ocrLines;
        for (const std::u16string& text : lines) {
            std::list<ocr::CharWithVariants> chars;
            for (size_t i = 0; i < text.size(); ++i) {
                ocr::OcrChar c;
                c.box = ocr::Box{static_cast<int16_t>(10 * i), static_cast<int16_t>(y), 10, 20};
                c.value = text[i];
                c.quality = quality;
                c.isUncertain = uncertain;
                chars.push_back(ocr::CharWithVariants{c, {}});
            }
            ocrLines.emplace_back(std::move(chars), ocr::Box{});
            y += 20;
        }
        out.emplace_back(std::move(ocrLines), ocr::Box{});
    }
    ocr::OcrResult result(std::move(out), ocr::Box{}, false);
    result.calculateBox(true);
    return result;
}

inline ocr::OcrResult ocrLine(const std::u16string& text, uint8_t quality = 100) { return ocrLines({{text}}, quality); }

}  // namespace qzx::testing
