/*
 * Recodes uncertain bar-like glyphs as r by comparing each box with the median height and bottom
 * of the small letters nearest it.
 */
#include "ocr/tarvic/postprocessing/ShortRRule.h"

#include <cstdlib>
#include <vector>

#include "ocr/tarvic/postprocessing/CasePostProcessor.h"

namespace ocr {

bool readShortBarAsR(TarvicLine& line) {
    bool changed = false;
    size_t place = 0;
    for (TarvicChar& c : line.chars_) {
        // Counted before any skip, so that it stays the glyph's index in the line.
        const size_t at = place++;
        const char16_t code = charCode(c.value_);
        if (c.certain_ || c.value_ < 0 || kBarReadings.find(code) == std::u16string_view::npos) continue;
        const std::vector<cv::Rect> near = nearestXHeightLetters(line, at);
        if (near.empty()) return changed;
        std::vector<int32_t> heights, bottoms;
        for (const cv::Rect& box : near) heights.push_back(box.height), bottoms.push_back(box.y + box.height);
        const float height = float(upperMedian(heights));
        const float h = float(c.box_.height);
        // With a median height of 20, boxes 17 to 22 high pass, and the bottom may then stand up
        // to 3 pixels off.
        if (h > kShortBarHeight * height || h < kShortBarLeast * height) continue;
        if (float(std::abs(c.box_.y + c.box_.height - upperMedian(bottoms))) > kShortBarBaseline * height) continue;
        recodeAs(c, code, u'r');
        changed = true;
    }
    return changed;
}

}  // namespace ocr
