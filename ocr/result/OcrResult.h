#pragma once
// The OCR result model: characters with alternatives, lines, blocks and the
// recognised page, as every text reader of the system hands them on.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include <opencv2/core/matx.hpp>

#include "ocr/result/Box.h"

namespace ocr {

/// One recognised character.
struct OcrChar {
    Box box;
    /// One UTF-16 code unit.
    uint16_t value = 0;
    /// 0 to 100.
    uint8_t quality = 0;
    /// Font id of the font table (0 unknown, 255 any).
    uint8_t font = 0;
    /// 1.0 from every producer; the multi-frame vote scales it within 0.4..2.0.
    float score = 1.0f;
    /// Box height for the classic engine's chosen characters, else 10.
    uint16_t height = 10;
    bool isUncertain = false;

    /// Equal boxes and fields, scores within 1e-5.
    bool operator==(const OcrChar& other) const;

    /// The zero-size line-feed character that producers put at line ends.
    static OcrChar lineFeed(int16_t x, int16_t y);
};

/// A recognised position: the chosen character and its alternatives in the
/// producer's order.
struct CharWithVariants {
    OcrChar char_;
    std::list<OcrChar> variants_;

    bool operator==(const CharWithVariants& other) const = default;
};

/// Characters are 16-bit code units; whitespace is the POSIX space class
/// below 128 plus U+2028 and U+2029.
bool isOcrWhitespace(uint32_t code);

struct OcrLine {
    std::list<CharWithVariants> chars_;
    Box box_;
    bool boxCalculated_ = false;

    OcrLine() = default;
    /// Stores `box`; the box counts as calculated unless it is empty.
    OcrLine(const std::list<CharWithVariants>& chars, const Box& box);
    OcrLine(std::list<CharWithVariants>&& chars, const Box& box);

    /// Union of the boxes of the chosen characters that have an area.
    const Box& calculateBox();
    /// Inserts a line-feed character before the first character.
    void prependLineFeed();
    /// Appends a line-feed character after the last character.
    void appendLineFeed();

    /// Same characters with the same variants and equal boxes; a line without
    /// characters equals no line.
    bool operator==(const OcrLine& other) const;

    /// Sum over the chosen characters of trunc(score * quality * class weight).
    int32_t weightedQuality() const;
};

/// Copies of the characters from the first to the last non-whitespace one,
/// with the box calculated.
OcrLine makeTrimmedLine(const std::list<CharWithVariants>& chars);

struct OcrBlock {
    std::list<OcrLine> lines_;
    Box box_;
    bool boxCalculated_ = false;

    OcrBlock() = default;
    OcrBlock(const std::list<OcrLine>& lines, const Box& box);
    OcrBlock(std::list<OcrLine>&& lines, const Box& box);
};

class OcrResultCharIterator;

/// A recognised page.
struct OcrResult {
    std::list<OcrBlock> blocks_;
    Box boundingBox_;
    bool boxCalculated_ = false;
    /// The text was read upside down.
    bool flipped_ = false;
    /// Travels with the result to its readers; identity unless they set it.
    cv::Matx33d transform_ = cv::Matx33d::eye();

    /// The empty result: no blocks, empty box, not calculated.
    OcrResult() = default;
    /// A result laid out from UTF-8 text: blank lines split blocks, every
    /// character a 10-pixel step of a 20-pixel grid (see the .cpp).
    OcrResult(const char* text, size_t length);
    explicit OcrResult(std::string_view text) : OcrResult(text.data(), text.size()) {}
    OcrResult(const std::list<OcrBlock>& blocks, const Box& box);
    OcrResult(std::list<OcrBlock>&& blocks, const Box& box, bool flipped);

    /// Recomputes `boundingBox_`; with `force` every line and block box too,
    /// otherwise only those not calculated yet.
    void calculateBox(bool force);

    /// UTF-8 text of the whole result, a line feed after every block.
    std::string text() const;
    /// UTF-8 text from `from`, at most `limit` characters when limit >= 1.
    std::string textFrom(const OcrResultCharIterator& from, size_t limit = 0) const;

    /// Sum of the lines' weighted qualities over the number of characters.
    int32_t averageWeightedQuality() const;
    /// Number of chosen characters, line-feed characters included.
    size_t charCount() const;
};

/// Walks the chosen characters of a result in reading order, skipping empty
/// lines and blocks. The result must outlive the iterator and keep its lists.
class OcrResultCharIterator {
public:
    /// An iterator at its end.
    OcrResultCharIterator() = default;
    /// On the first character of `result`, or at the end when it has none
    /// (or `result` is null).
    explicit OcrResultCharIterator(const OcrResult* result);

    bool atEnd() const { return blocks_ == nullptr || block_ == blocks_->end(); }
    /// Moves to the next character; `atEnd` is true exactly when the end was
    /// reached (or the iterator was there already).
    void advance(bool& atEnd);

    /// Current position and its chosen character; valid when not at the end.
    const CharWithVariants& position() const { return *char_; }
    const OcrChar& current() const { return char_->char_; }

    /// On the last character of a line that is the last line of its block.
    bool isLastOfBlock() const;
    /// On the last character of the last line of the last block.
    bool isLastOfResult() const;

private:
    // Stands on the first character at or after (block, line); at the end
    // when none remains.
    void settle(std::list<OcrBlock>::const_iterator block, std::list<OcrLine>::const_iterator line);

    const std::list<OcrBlock>* blocks_ = nullptr;
    std::list<OcrBlock>::const_iterator block_{};
    std::list<OcrLine>::const_iterator line_{};
    std::list<CharWithVariants>::const_iterator char_{};
};

}  // namespace ocr
