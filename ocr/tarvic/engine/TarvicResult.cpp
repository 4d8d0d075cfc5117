/*
 * Keeps the engine's working tree of blocks, lines and characters consistent while it is copied,
 * moved and measured, and turns it into the public OcrResult. Copies and moves re-point the parent
 * links, since children hold the raw address of their container. Boxes are computed bottom up by
 * calculateBox. The conversion reads the stored boxes without refreshing them, so calculateBox has
 * to run after edits that change them. It sorts lines and blocks with its own comparisons and
 * leaves the working tree untouched.
 */
#include "ocr/tarvic/engine/TarvicResult.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ocr/tarvic/engine/RectTerms.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

// ---- shapes and characters -------------------------------------------------

void TarvicShape::appendRuns(TarvicShape& target, const TarvicShape& source) {
    if (target.runs_.empty()) return;
    if (source.runs_.empty()) {
        target.runs_.clear();
        return;
    }
    target.runs_.insert(target.runs_.end(), source.runs_.begin(), source.runs_.end());
}

namespace {

// A null shape stays null; otherwise the runs go into a new object with its own use count, so
// editing one character's shape leaves the copy alone.
TarvicShapeRef copyShape(const TarvicShapeRef& shape) {
    return shape ? TarvicShapeRef(new TarvicShape(shape->runs_)) : TarvicShapeRef();
}

}  // namespace

// line_ is copied as it is, so a copy put into another line needs its line_ set;
// TarvicLine::adoptChars does that for a whole list.
TarvicChar::TarvicChar(const TarvicChar& other)
    : line_(other.line_),
      box_(other.box_),
      shape_(copyShape(other.shape_)),
      joinBlocked_(other.joinBlocked_),
      value_(other.value_),
      font_(other.font_),
      score_(other.score_),
      certain_(other.certain_),
      candidates_(other.candidates_) {}

TarvicChar& TarvicChar::operator=(const TarvicChar& other) {
    // The copy is built in full before the move assignment, so an exception while copying leaves
    // the target as it was.
    if (this != &other) *this = TarvicChar(other);
    return *this;
}

TarvicChar::TarvicChar(TarvicChar&& other) noexcept { *this = std::move(other); }

TarvicChar& TarvicChar::operator=(TarvicChar&& other) noexcept {
    if (this == &other) return *this;
    line_ = other.line_;
    box_ = other.box_;
    // Both characters now hold the same shape object, and a change to its runs shows in both until
    // one lets go.
    shape_ = other.shape_;
    joinBlocked_ = other.joinBlocked_;
    value_ = other.value_;
    font_ = other.font_;
    score_ = other.score_;
    certain_ = other.certain_;
    candidates_ = std::move(other.candidates_);
    other.candidates_.clear();
    return *this;
}

// ---- containers ------------------------------------------------------------

namespace {

// Children with zero width or height take part like any other.
template <class List>
void uniteChildren(cv::Rect& box, const List& children) {
    if (children.empty()) return;
    // Starting from the first child instead of the old box lets the box shrink after children are
    // removed.
    box = children.front().box_;
    for (const auto& child : children) box = rect::unite(box, child.box_);
}

}  // namespace

// The copied characters carry the source line's address until adoptChars replaces it. block_ stays
// the source's; when a whole block is copied, adoptLines corrects it.
TarvicLine::TarvicLine(const TarvicLine& other) : box_(other.box_), chars_(other.chars_), block_(other.block_) {
    adoptChars();
}

TarvicLine& TarvicLine::operator=(const TarvicLine& other) {
    if (this != &other) *this = TarvicLine(other);
    return *this;
}

TarvicLine::TarvicLine(TarvicLine&& other) noexcept { *this = std::move(other); }

TarvicLine& TarvicLine::operator=(TarvicLine&& other) noexcept {
    if (this == &other) return *this;
    box_ = other.box_;
    // Taking over the list's nodes keeps the characters' addresses, so only their line_ needs
    // changing, and adoptChars must come after this step.
    chars_ = std::move(other.chars_);
    block_ = other.block_;
    adoptChars();
    return *this;
}

void TarvicLine::adoptChars() {
    for (TarvicChar& c : chars_) c.line_ = this;
}

void TarvicLine::calculateBox() { uniteChildren(box_, chars_); }

TarvicBlock::TarvicBlock(const TarvicBlock& other) : box_(other.box_), lines_(other.lines_) { adoptLines(); }

TarvicBlock& TarvicBlock::operator=(const TarvicBlock& other) {
    if (this != &other) *this = TarvicBlock(other);
    return *this;
}

TarvicBlock::TarvicBlock(TarvicBlock&& other) noexcept { *this = std::move(other); }

TarvicBlock& TarvicBlock::operator=(TarvicBlock&& other) noexcept {
    if (this == &other) return *this;
    box_ = other.box_;
    lines_ = std::move(other.lines_);
    adoptLines();
    return *this;
}

void TarvicBlock::adoptLines() {
    // Only block_ needs setting: each line re-pointed its own characters when it was copied, and
    // moving the list leaves the lines where they are.
    for (TarvicLine& l : lines_) l.block_ = this;
}

void TarvicBlock::calculateBox() {
    for (TarvicLine& line : lines_) line.calculateBox();
    uniteChildren(box_, lines_);
}

void TarvicResult::calculateBox() {
    for (TarvicBlock& block : blocks_) block.calculateBox();
    uniteChildren(box_, blocks_);
}

// ---- conversion ------------------------------------------------------------

namespace {

// score * 100 truncated toward zero, kept in 8 bits (NaN counts as 0).
uint8_t qualityOf(float score) {
    const float q = score * 100.0f;
    if (!(q == q)) return 0;
    // The upper bound is the largest float below 2 to the power 31, which keeps the cast to
    // int32_t defined. The 8-bit cast then keeps the low byte: 0.875 gives 87, while 3.0 gives 300
    // and so 44.
    const float clamped = std::clamp(q, -2147483648.0f, 2147483520.0f);
    return static_cast<uint8_t>(static_cast<int32_t>(clamped));
}

Box outputBox(const cv::Rect& r, const cv::Point& offset) {
    return Box{static_cast<int16_t>(r.x + offset.x), static_cast<int16_t>(r.y + offset.y),
               static_cast<int16_t>(r.width), static_cast<int16_t>(r.height)};
}

CharWithVariants convertChar(const TarvicChar& c, const cv::Point& offset, uint8_t maxAlternatives) {
    CharWithVariants out;
    const Box box = outputBox(c.box_, offset);
    out.char_.box = box;
    out.char_.value = static_cast<uint16_t>(c.value_);
    out.char_.quality = qualityOf(c.score_);
    out.char_.font = c.font_;
    out.char_.score = 1.0f;
    out.char_.height = static_cast<uint16_t>(c.box_.height);
    out.char_.isUncertain = !c.certain_;

    const size_t count = c.candidates_.size();
    if (maxAlternatives == 0 || count == 0) return out;
    // One more than wanted is kept, because the chosen class may be among them and is taken out
    // below. With 5 candidates and a limit of 3, the best 4 are kept and 3 remain once the chosen
    // one is gone.
    std::vector<TarvicCandidate> best(std::min<size_t>(count, size_t{maxAlternatives} + 1));
    std::partial_sort_copy(c.candidates_.begin(), c.candidates_.end(), best.begin(), best.end(),
                           [](const TarvicCandidate& a, const TarvicCandidate& b) { return a.score > b.score; });
    // Value, font and score must all match, so the same character proposed for another font stays
    // a variant.
    const auto chosen = std::find_if(best.begin(), best.end(), [&](const TarvicCandidate& k) {
        return k.value == c.value_ && k.font == c.font_ && k.score == c.score_;
    });
    if (chosen != best.end()) best.erase(chosen);
    size_t taken = 0;
    for (const TarvicCandidate& k : best) {
        // The second test caps the variants at one fewer than the candidates, even when the chosen
        // class was not found and nothing was erased: 2 candidates then give 1 variant.
        if (taken >= maxAlternatives || taken + 1 >= count) break;
        OcrChar v;
        v.box = box;
        v.value = static_cast<uint16_t>(k.value);
        v.quality = qualityOf(k.score);
        v.font = k.font;
        v.score = 1.0f;
        v.height = 10;
        v.isUncertain = false;
        out.variants_.push_back(v);
        ++taken;
    }
    return out;
}

float ratio(int32_t overlap, int32_t extent) { return static_cast<float>(overlap) / static_cast<float>(extent); }

// Where a line stands when lines are put in reading order: its whole width,
// but only the rows most of its characters share (from the median top to the
// median bottom), so that a stray piece joined from a picture beside the text
// does not move the line above or below its neighbours.
Box readingBox(const TarvicLine& line, const cv::Point& offset) {
    std::vector<int32_t> tops, bottoms;
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (const TarvicChar& c : line.chars_) {
        if (c.box_.area() == 0) continue;
        tops.push_back(c.box_.y);
        bottoms.push_back(c.box_.y + c.box_.height);
        left = std::min(left, c.box_.x);
        right = std::max(right, c.box_.x + c.box_.width);
    }
    if (tops.empty()) return Box{};
    const int32_t top = upperMedian(std::move(tops));
    // The two medians may come from different characters, so the bottom is held no higher than the
    // top to keep the height from going negative.
    const int32_t bottom = std::max(top, upperMedian(std::move(bottoms)));
    return outputBox(cv::Rect(left, top, right - left, bottom - top), offset);
}

// Side by side (sharing a quarter of the smaller height, at most a tenth of
// the smaller width) lines go left to right, all others top to bottom.
bool lineBefore(const Box& a, const Box& b) {
    const float v = ratio(std::min(a.y + a.height, b.y + b.height) - std::max<int32_t>(a.y, b.y),
                          std::min<int32_t>(a.height, b.height));
    const float h = ratio(std::min(a.x + a.width, b.x + b.width) - std::max<int32_t>(a.x, b.x),
                          std::min<int32_t>(a.width, b.width));
    // Boxes at y 10 and 24, both 20 high, share 6 rows, 0.3 of the height, and go by x when their
    // columns lie apart. Written as a negation, the width test also passes when a zero width makes
    // the ratio NaN; a NaN height ratio fails the first test and y decides.
    if (v >= 0.25f && !(h > 0.1f)) return a.x < b.x;
    return a.y < b.y;
}

bool blockBefore(const OcrBlock& ba, const OcrBlock& bb) {
    const Box& a = ba.box_;
    const Box& b = bb.box_;
    // Touching counts as one row: a block whose y + height is 40 and another starting at y 40 are
    // ordered by x.
    if (a.y <= b.y + b.height && b.y <= a.y + a.height) return a.x < b.x;
    return a.y < b.y;
}

}  // namespace

OcrResult toOcrResult(const TarvicResult& result, bool flipped, cv::Point offset, uint8_t maxAlternatives) {
    std::list<OcrBlock> blocks;
    for (const TarvicBlock& block : result.blocks_) {
        std::list<std::pair<Box, const TarvicLine*>> order;
        for (const TarvicLine& line : block.lines_) {
            if (!line.chars_.empty()) order.emplace_back(readingBox(line, offset), &line);
        }
        if (order.empty()) continue;
        order.sort([](const auto& a, const auto& b) { return lineBefore(a.first, b.first); });
        std::list<OcrLine> lines;
        for (const auto& [where, line] : order) {
            std::list<CharWithVariants> chars;
            for (const TarvicChar& c : line->chars_) chars.push_back(convertChar(c, offset, maxAlternatives));
            lines.emplace_back(std::move(chars), outputBox(line->box_, offset));
            lines.back().appendLineFeed();
        }
        lines.front().prependLineFeed();
        blocks.emplace_back(std::move(lines), outputBox(block.box_, offset));
    }
    blocks.sort(blockBefore);
    return OcrResult(std::move(blocks), outputBox(result.box_, offset), flipped);
}

// The pointers stay good while the lists are reordered, but one dangles as soon as its character
// is erased.
std::vector<TarvicChar*> collectChars(TarvicResult& result) {
    std::vector<TarvicChar*> chars;
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            for (TarvicChar& c : line.chars_) chars.push_back(&c);
        }
    }
    return chars;
}

float averageCharScore(const TarvicResult& result) {
    float sum = 0.0f;
    int32_t count = 0;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            for (const TarvicChar& c : line.chars_) {
                if (isOcrWhitespace(static_cast<uint16_t>(c.value_))) continue;
                sum += c.score_;
                ++count;
            }
        }
    }
    return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

}  // namespace ocr
