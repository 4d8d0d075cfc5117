#pragma once
// Working results built by hand for the post-processor tests.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr::testing {

inline TarvicCandidate cand(int32_t value, float score, bool certain = true, int32_t status = 2, uint8_t font = 0) {
    TarvicCandidate c;
    c.value = value;
    c.score = score;
    c.certain = certain;
    c.status = status;
    c.font = font;
    return c;
}

/// A character whose class is its first candidate (or `value` without any).
inline TarvicChar makeChar(cv::Rect box, int32_t value, float score, std::vector<TarvicCandidate> candidates = {},
                           bool certain = true) {
    TarvicChar c;
    c.box_ = box;
    c.value_ = value;
    c.score_ = score;
    c.certain_ = certain;
    c.candidates_ = std::move(candidates);
    c.shape_ = TarvicShapeRef(new TarvicShape());
    return c;
}

/// Appends a line of the characters to the block, its box their union.
/// A character read `value` at `score` with `candidates`, whose shape is
/// drawn in rows of '#' (ink) and '.', its box at (0, 0).
inline TarvicChar drawnChar(const std::vector<std::string>& rows, int32_t value, float score,
                            std::vector<TarvicCandidate> candidates) {
    TarvicChar c = makeChar({0, 0, int32_t(rows.front().size()), int32_t(rows.size())}, value, score,
                            std::move(candidates));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t x = 0; x < rows[r].size(); ++x) {
            if (rows[r][x] != '#' || (x > 0 && rows[r][x - 1] == '#')) continue;
            size_t last = x;
            while (last + 1 < rows[r].size() && rows[r][last + 1] == '#') ++last;
            c.shape_->runs_.push_back({int32_t(x), int32_t(last), int32_t(r)});
        }
    }
    return c;
}

/// Draws on the grey page (paper 255) a stem of 4 columns from column `x`,
/// 28 rows from row `y`: 4 rows of dot at grey `dot`, 4 rows at grey `neck`
/// between it and the stem, and 20 rows of stem at 0; the dot reaches
/// `hook` columns further right. Gives the character `c` the ink darker than
/// 200 inside its box as its shape, where the neck darker than that joins
/// dot and stem.
inline void drawDottedStem(cv::Mat& page, TarvicChar& c, int32_t x, int32_t y, int32_t dot, int32_t neck,
                           int32_t hook = 0) {
    page(cv::Rect(x, y, 4 + hook, 4)).setTo(dot);
    page(cv::Rect(x, y + 4, 4, 4)).setTo(neck);
    page(cv::Rect(x, y + 8, 4, 20)).setTo(0);
    c.shape_ = TarvicShapeRef(new TarvicShape());
    const cv::Rect box = c.box_ & cv::Rect(0, 0, page.cols, page.rows);
    for (int32_t row = box.y; row < box.y + box.height; ++row) {
        const uint8_t* p = page.ptr<uint8_t>(row);
        for (int32_t col = box.x; col < box.x + box.width; ++col) {
            if (p[col] >= 200 || (col > box.x && p[col - 1] < 200)) continue;
            int32_t last = col;
            while (last + 1 < box.x + box.width && p[last + 1] < 200) ++last;
            c.shape_->runs_.push_back({col, last, row});
        }
    }
}

inline TarvicLine& addLine(TarvicBlock& block, std::vector<TarvicChar> chars) {
    TarvicLine& line = block.lines_.emplace_back();
    line.block_ = &block;
    for (TarvicChar& c : chars) {
        TarvicChar& placed = line.chars_.emplace_back(std::move(c));
        placed.line_ = &line;
    }
    line.calculateBox();
    return line;
}

/// A result of one block holding one line per entry.
inline TarvicResult resultOf(std::vector<std::vector<TarvicChar>> lines) {
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    for (auto& chars : lines) addLine(block, std::move(chars));
    result.calculateBox();
    return result;
}

/// A line of letters, each 10 wide and 20 high with gaps of `gap`.
inline std::vector<TarvicChar> lettersLine(const std::string& text, int gap = 5, int height = 20) {
    std::vector<TarvicChar> chars;
    int x = 0;
    for (char ch : text) {
        chars.push_back(makeChar({x, 0, 10, height}, ch, 0.9f, {cand(ch, 0.9f)}));
        x += 10 + gap;
    }
    return chars;
}

/// The classes of every character, line by line, joined by '|'.
inline std::string textOf(const TarvicResult& result) {
    std::string out;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            if (!out.empty()) out += '|';
            for (const TarvicChar& c : line.chars_) out += char(c.value_);
        }
    }
    return out;
}

}  // namespace ocr::testing
