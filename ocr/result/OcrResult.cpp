/*
 * Implements the tree of blocks, lines and character positions that holds recognised text, with
 * its boxes, quality figures and conversion to and from UTF-8. Boxes are cached behind flags at
 * each level: calculateBox fills them from the lines upward, and a constructor given a non-empty
 * box counts it as calculated. Text output walks the tree through the character iterator, which
 * skips empty lines and blocks. The iterator points into the result's lists, so the result must
 * outlive it and keep the elements it stands on.
 */
#include "ocr/result/OcrResult.h"
#include "ocr/result/Box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/runtime/Unicode.h"

namespace ocr {
namespace {

bool isSeparator(uint16_t unit) { return unit == 10 || unit == 13 || unit == 0x2028 || unit == 0x2029; }

// I, i and l are letters too, so their test must come before the letter test, which would give
// them 1.0.
float classWeight(uint16_t value) {
    if (value == 'I' || value == 'i' || value == 'l') return 0.9f;
    if (qzx::unicode::isLetter(value) || qzx::unicode::isDigit(value)) return 1.0f;
    if (value == ',' || value == '-' || value == '.' || value == '/') return 0.96f;
    return 0.9f;
}

// A character as the producers make a certain one: full quality, unknown
// font, score 1, height 10.
OcrChar certainChar(uint16_t value, const Box& box) {
    OcrChar c;
    c.box = box;
    c.value = value;
    c.quality = 100;
    c.font = 0;
    c.score = 1.0f;
    c.height = 10;
    c.isUncertain = false;
    return c;
}

// Boxes are 20 wide while the text constructor places characters 10 apart, so neighbours overlap
// by half.
OcrChar gridChar(uint16_t value, int x, int y) { return certainChar(value, Box{wrap16(x), wrap16(y), 20, 20}); }

}  // namespace

// Scores within 0.00001 count as equal, so rounding differences don't separate two characters.
// Such equality isn't transitive and can't serve as the basis of a hash or an ordering.
bool OcrChar::operator==(const OcrChar& other) const {
    return box == other.box && value == other.value && quality == other.quality && font == other.font &&
           height == other.height && isUncertain == other.isUncertain && std::fabs(score - other.score) <= 1e-5f;
}

OcrChar OcrChar::lineFeed(int16_t x, int16_t y) { return certainChar(10, Box{x, y, 0, 0}); }

// Covers tab to carriage return, the space and the two Unicode line and paragraph separators.
// Other Unicode spaces, such as the no-break space 0xA0, count as text and survive trimming.
bool isOcrWhitespace(uint32_t code) {
    if (code < 128) return code == ' ' || (code >= '\t' && code <= '\r');
    return code == 0x2028 || code == 0x2029;
}

// ---- lines and blocks ----------------------------------------------------

OcrLine::OcrLine(const std::list<CharWithVariants>& chars, const Box& box)
    : chars_(chars), box_(box), boxCalculated_(!box.isEmpty()) {}

OcrLine::OcrLine(std::list<CharWithVariants>&& chars, const Box& box)
    : chars_(std::move(chars)), box_(box), boxCalculated_(!box.isEmpty()) {}

// Starts from an empty box, so it also shrinks after characters are removed. Positions without
// area, such as line feeds, are left out and can't stretch the box; a line of nothing else keeps
// an empty box.
const Box& OcrLine::calculateBox() {
    box_ = Box{};
    for (const CharWithVariants& position : chars_) {
        const Box& b = position.char_.box;
        if (int32_t{b.width} * int32_t{b.height} != 0) box_.unite(b);
    }
    boxCalculated_ = true;
    return box_;
}

void OcrLine::prependLineFeed() {
    if (chars_.empty()) {
        chars_.push_front(CharWithVariants{OcrChar::lineFeed(-2, -1), {}});
    } else {
        const Box& first = chars_.front().char_.box;
        chars_.push_front(CharWithVariants{OcrChar::lineFeed(wrap16(first.x - 1), first.y), {}});
    }
    calculateBox();
}

// The line feed goes one unit past the last right edge: after a character at x 30, 20 wide, it
// sits at x 51. That keeps it behind its own text when positions are sorted by x.
void OcrLine::appendLineFeed() {
    if (chars_.empty()) {
        chars_.push_back(CharWithVariants{OcrChar::lineFeed(0, -1), {}});
    } else {
        const Box& last = chars_.back().char_.box;
        chars_.push_back(CharWithVariants{OcrChar::lineFeed(wrap16(last.x + last.width + 1), last.y), {}});
    }
    calculateBox();
}

// An empty line equals nothing, not even another empty line or itself.
bool OcrLine::operator==(const OcrLine& other) const {
    if (chars_.empty() || chars_.size() != other.chars_.size()) return false;
    return chars_ == other.chars_ && box_ == other.box_;
}

int32_t OcrLine::weightedQuality() const {
    int32_t sum = 0;
    for (const CharWithVariants& position : chars_) {
        const OcrChar& c = position.char_;
        // Each product is truncated before it is added: score 0.5 and quality 95 on a letter give
        // 47.5 and contribute 47.
        sum += static_cast<int32_t>(c.score * static_cast<float>(c.quality) * classWeight(c.value));
    }
    return sum;
}

// Whitespace between the first and last visible characters stays, and kept positions retain their
// variants. Input of whitespace alone gives an empty line.
OcrLine makeTrimmedLine(const std::list<CharWithVariants>& chars) {
    auto first = std::find_if(chars.begin(), chars.end(),
                              [](const CharWithVariants& p) { return !isOcrWhitespace(p.char_.value); });
    std::list<CharWithVariants> kept;
    if (first != chars.end()) {
        // base() of the reverse iterator points just past the last visible character, which is the
        // end that assign needs. One exists, because the forward search already found a visible
        // character.
        auto last = std::find_if(chars.rbegin(), chars.rend(),
                                 [](const CharWithVariants& p) { return !isOcrWhitespace(p.char_.value); })
                        .base();
        kept.assign(first, last);
    }
    OcrLine line(std::move(kept), Box{});
    line.calculateBox();
    return line;
}

OcrBlock::OcrBlock(const std::list<OcrLine>& lines, const Box& box)
    : lines_(lines), box_(box), boxCalculated_(!box.isEmpty()) {}

OcrBlock::OcrBlock(std::list<OcrLine>&& lines, const Box& box)
    : lines_(std::move(lines)), box_(box), boxCalculated_(!box.isEmpty()) {}

// ---- results ---------------------------------------------------------------

OcrResult::OcrResult(const std::list<OcrBlock>& blocks, const Box& box)
    : blocks_(blocks), boundingBox_(box), boxCalculated_(!box.isEmpty()) {}

OcrResult::OcrResult(std::list<OcrBlock>&& blocks, const Box& box, bool flipped)
    : blocks_(std::move(blocks)), boundingBox_(box), boxCalculated_(!box.isEmpty()), flipped_(flipped) {}

OcrResult::OcrResult(const char* text, size_t length) {
    if (text == nullptr || length == 0) return;
    std::u16string units;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    qzx::unicode::utf8ToUtf16(bytes, bytes + length, units);
    if (units.empty()) return;

    // Split into blocks of lines: a separator ends a line, two in a row end
    // the block as well; a separator at the very end starts nothing new.
    std::vector<std::vector<std::u16string>> blocks(1);
    std::u16string line;
    bool lineOpen = false;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint16_t unit = units[i];
        if (!isSeparator(unit)) {
            line.push_back(unit);
            lineOpen = true;
            continue;
        }
        blocks.back().push_back(std::move(line));
        line.clear();
        lineOpen = false;
        // The second separator is consumed here. A third in the same run therefore ends an empty
        // line, which becomes the first line of the new block.
        if (i + 1 < units.size() && isSeparator(units[i + 1])) {
            ++i;
            blocks.emplace_back();
        }
    }
    if (lineOpen) blocks.back().push_back(std::move(line));
    // Text ending in two separators has just opened a block that received no line.
    if (blocks.back().empty()) blocks.pop_back();

    int y = 0;
    int resultWidth = 0;
    bool firstLine = true;
    for (const auto& blockLines : blocks) {
        const int blockY = y;
        int blockWidth = 0;
        std::list<OcrLine> lines;
        for (const std::u16string& lineUnits : blockLines) {
            std::list<CharWithVariants> chars;
            int x0 = 0;
            // The very first line alone gets a leading space at x 0, and its text starts at x 1:
            // "AB" puts A at 1 and B at 11.
            if (firstLine) {
                chars.push_back(CharWithVariants{gridChar(32, 0, y), {}});
                x0 = 1;
                firstLine = false;
            }
            for (size_t k = 0; k < lineUnits.size(); ++k) {
                chars.push_back(CharWithVariants{gridChar(lineUnits[k], x0 + 10 * static_cast<int>(k), y), {}});
            }
            const int xEnd = x0 + 10 * static_cast<int>(lineUnits.size());
            chars.push_back(CharWithVariants{OcrChar::lineFeed(wrap16(xEnd - 20), wrap16(y)), {}});
            lines.emplace_back(std::move(chars), Box{0, wrap16(y), wrap16(xEnd), 20});
            // Set explicitly so that an empty line, whose box is 0 wide, counts as calculated too.
            lines.back().boxCalculated_ = true;
            blockWidth = std::max(blockWidth, xEnd);
            y += 20;
        }
        const int lineCount = static_cast<int>(blockLines.size());
        blocks_.emplace_back(std::move(lines), Box{0, wrap16(blockY), wrap16(blockWidth), wrap16(20 * lineCount)});
        blocks_.back().boxCalculated_ = true;
        resultWidth = std::max(resultWidth, blockWidth);
    }
    boundingBox_ = Box{0, 0, wrap16(resultWidth), wrap16(y)};
    boxCalculated_ = true;
}

// Without force, a block marked as calculated is taken as it is and its lines aren't looked at.
// After changing characters or lines inside such a block, call this with force, or the old box
// remains.
void OcrResult::calculateBox(bool force) {
    boundingBox_ = Box{};
    for (OcrBlock& block : blocks_) {
        if (force || !block.boxCalculated_) {
            block.box_ = Box{};
            for (OcrLine& line : block.lines_) {
                if (force || !line.boxCalculated_) line.calculateBox();
                block.box_.unite(line.box_);
            }
            block.boxCalculated_ = true;
        }
        boundingBox_.unite(block.box_);
    }
    boxCalculated_ = true;
}

std::string OcrResult::text() const { return textFrom(OcrResultCharIterator(this)); }

// Starts at the given position and stops after `limit` positions; 0 means no limit. Starting at
// the end or on the last position gives an empty string.
std::string OcrResult::textFrom(const OcrResultCharIterator& from, size_t limit) const {
    std::string out;
    if (from.atEnd() || from.isLastOfResult()) return out;
    std::u16string units;
    size_t count = 0;
    OcrResultCharIterator it = from;
    bool atEnd = false;
    while (!atEnd) {
        units.push_back(it.current().value);
        ++count;
        // A block that closes with its own line feed thus ends in two, which the text constructor
        // reads back as a block boundary. The extra one doesn't count towards the limit.
        if (it.isLastOfBlock()) units.push_back(10);
        it.advance(atEnd);
        if (limit >= 1 && count >= limit) break;
    }
    // Code units go out one by one, except that a surrogate pair is joined
    // into the code point it encodes.
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The pair D83D, DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Encoding the halves
            // separately would not produce valid UTF-8.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        qzx::unicode::appendUtf8CodePoint(unit, out);
    }
    return out;
}

// Averages over positions, not lines, so long lines weigh more; spaces and line feeds count as
// well. The division truncates, and a result without positions gives 0.
int32_t OcrResult::averageWeightedQuality() const {
    int32_t sum = 0;
    int32_t count = 0;
    for (const OcrBlock& block : blocks_) {
        for (const OcrLine& line : block.lines_) {
            sum += line.weightedQuality();
            count += static_cast<int32_t>(line.chars_.size());
        }
    }
    return count == 0 ? 0 : sum / count;
}

size_t OcrResult::charCount() const {
    size_t count = 0;
    for (const OcrBlock& block : blocks_) {
        for (const OcrLine& line : block.lines_) count += line.chars_.size();
    }
    return count;
}

// ---- character iterator ----------------------------------------------------

OcrResultCharIterator::OcrResultCharIterator(const OcrResult* result) {
    if (result == nullptr) return;
    blocks_ = &result->blocks_;
    block_ = blocks_->begin();
    // Without blocks there is no first line to read, so the iterator stays at the end.
    if (block_ == blocks_->end()) return;
    settle(block_, block_->lines_.begin());
}

// Moves to the first character at or after the given line, passing over empty lines and blocks,
// which keeps char_ valid whenever the iterator isn't at the end. `line` must belong to `block`.
// If nothing is left, block_ becomes the end marker.
void OcrResultCharIterator::settle(std::list<OcrBlock>::const_iterator block,
                                   std::list<OcrLine>::const_iterator line) {
    while (block != blocks_->end()) {
        for (; line != block->lines_.end(); ++line) {
            if (!line->chars_.empty()) {
                block_ = block;
                line_ = line;
                char_ = line->chars_.begin();
                return;
            }
        }
        ++block;
        if (block != blocks_->end()) line = block->lines_.begin();
    }
    block_ = blocks_->end();
}

// Steps to the next character, then the next line, then the next block. At the end it stays put
// and reports the end again, so repeated calls are harmless.
void OcrResultCharIterator::advance(bool& atEndOut) {
    if (atEnd()) {
        atEndOut = true;
        return;
    }
    auto nextChar = std::next(char_);
    if (nextChar != line_->chars_.end()) {
        char_ = nextChar;
        atEndOut = false;
        return;
    }
    auto nextLine = std::next(line_);
    if (nextLine != block_->lines_.end()) {
        settle(block_, nextLine);
    } else {
        auto nextBlock = std::next(block_);
        if (nextBlock == blocks_->end()) {
            block_ = blocks_->end();
        } else {
            settle(nextBlock, nextBlock->lines_.begin());
        }
    }
    // settle may have found just empty lines and run off the end, so the flag is taken from the
    // final state.
    atEndOut = atEnd();
}

bool OcrResultCharIterator::isLastOfBlock() const {
    if (atEnd()) return false;
    return std::next(char_) == line_->chars_.end() && std::next(line_) == block_->lines_.end();
}

bool OcrResultCharIterator::isLastOfResult() const {
    return isLastOfBlock() && std::next(block_) == blocks_->end();
}

}  // namespace ocr
