#pragma once
// The classic engine's mutable working result: blocks of lines of segmented
// characters, each with its pixel shape, chosen class and classification
// candidates. Segmentation builds it, classification fills it, the
// post-processors edit it, and toOcrResult turns it into the public result.
//
// Characters and lines refer to their parents by address, and stages keep
// pointers to characters while they edit the lists, so every container is a
// linked list: an element never moves while it belongs to a list.

#include <cstdint>
#include <list>
#include <vector>

#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <opencv2/core/types.hpp>

#include "ocr/result/OcrResult.h"

namespace ocr {

/// One horizontal run of component pixels: columns first..last (inclusive)
/// of one row.
struct TarvicRun {
    int32_t first = 0;
    int32_t last = 0;
    int32_t row = 0;

    bool operator==(const TarvicRun&) const = default;
};

/// The pixels of one connected component. The use count is plain: a shape is
/// shared and released by one thread at a time.
struct TarvicShape {
    uint32_t useCount_ = 0;
    std::vector<TarvicRun> runs_;

    TarvicShape() = default;
    explicit TarvicShape(std::vector<TarvicRun> runs) : runs_(std::move(runs)) {}

    /// Merges the shapes of joined characters: the source's runs go after the
    /// target's when both have runs; an empty target stays empty, and an empty
    /// source empties the target.
    static void appendRuns(TarvicShape& target, const TarvicShape& source);

    friend void intrusive_ptr_add_ref(TarvicShape* shape) { ++shape->useCount_; }
    friend void intrusive_ptr_release(TarvicShape* shape) {
        if (--shape->useCount_ == 0) delete shape;
    }
};

using TarvicShapeRef = boost::intrusive_ptr<TarvicShape>;

/// One class a classifier proposed for a character.
struct TarvicCandidate {
    /// Character code; the UTF-16 code unit is the low 16 bits.
    int32_t value = 0;
    /// Font id (255 any font).
    uint8_t font = 0;
    float score = 0.0f;
    /// Copied into the character's certain_ when this becomes its class.
    bool certain = false;
    /// 2 from the classifiers; the case and ratio post-processors lower it.
    int32_t status = 0;
};

class TarvicLine;
class TarvicBlock;

/// One segmented character.
struct TarvicChar {
    /// The line that holds it; not owned.
    TarvicLine* line_ = nullptr;
    cv::Rect box_;
    /// Null for characters a post-processor made up.
    TarvicShapeRef shape_;
    /// Another candidate lies at least 80 percent inside this box; the char
    /// joiner leaves such characters alone.
    bool joinBlocked_ = false;
    /// Chosen class; -1 before classification.
    int32_t value_ = -1;
    uint8_t font_ = 0;
    float score_ = 0.0f;
    bool certain_ = false;
    std::vector<TarvicCandidate> candidates_;

    TarvicChar() = default;
    /// A copy gets its own copy of the shape's runs and of the candidates.
    TarvicChar(const TarvicChar& other);
    TarvicChar& operator=(const TarvicChar& other);
    /// Shares the source's shape and takes over its candidates.
    TarvicChar(TarvicChar&& other) noexcept;
    TarvicChar& operator=(TarvicChar&& other) noexcept;
    ~TarvicChar() = default;
};

class TarvicLine {
public:
    TarvicLine() = default;
    /// Copies the characters and points them at the new line; block_ is kept.
    TarvicLine(const TarvicLine& other);
    TarvicLine& operator=(const TarvicLine& other);
    /// Takes the characters (their addresses stay) and points them here.
    TarvicLine(TarvicLine&& other) noexcept;
    TarvicLine& operator=(TarvicLine&& other) noexcept;
    virtual ~TarvicLine() = default;

    /// box_ becomes the union of the characters' boxes; unchanged without any.
    virtual void calculateBox();

    cv::Rect box_;
    std::list<TarvicChar> chars_;
    /// The block that holds the line; not owned.
    TarvicBlock* block_ = nullptr;

private:
    void adoptChars();
};

class TarvicBlock {
public:
    TarvicBlock() = default;
    /// Copies the lines and points them at the new block.
    TarvicBlock(const TarvicBlock& other);
    TarvicBlock& operator=(const TarvicBlock& other);
    TarvicBlock(TarvicBlock&& other) noexcept;
    TarvicBlock& operator=(TarvicBlock&& other) noexcept;
    virtual ~TarvicBlock() = default;

    /// Each line's box first, then box_ becomes their union.
    virtual void calculateBox();

    cv::Rect box_;
    std::list<TarvicLine> lines_;

private:
    void adoptLines();
};

class TarvicResult {
public:
    virtual ~TarvicResult() = default;

    /// Each block's box first, then box_ becomes their union.
    virtual void calculateBox();

    cv::Rect box_;
    std::list<TarvicBlock> blocks_;
    /// Lines the line height filter dropped as too low that would pass at
    /// twice the size: at least kLowLineLeastChars characters and at least
    /// half the least height allowed. A low line of small letters the filter
    /// keeps (kSmallLettersShare) counts too.
    int32_t lowLinesDropped_ = 0;
};

/// One component the segmenter keeps as a possible character.
struct CharCandidate {
    TarvicShapeRef shape;
    /// Smallest rectangle holding all runs.
    cv::Rect box_;
    /// The run centre nearest the component's mean centre.
    cv::Point anchor;
    /// Number of other candidates lying at least 80 percent inside box_.
    int32_t containedCount = 0;
};

/// The public result in reading order: lines of a block sorted side by side
/// left to right, otherwise top to bottom; blocks on one text row left to
/// right, otherwise top to bottom. Every output line ends with a line feed
/// and the first line of a block starts with one; lines and blocks left
/// without characters are dropped. Each character gets up to
/// `maxAlternatives` variants from its best candidates.
OcrResult toOcrResult(const TarvicResult& result, bool flipped, cv::Point offset, uint8_t maxAlternatives);

/// Every character, in block, line and character order.
std::vector<TarvicChar*> collectChars(TarvicResult& result);

/// Mean score_ of the characters that are not white space; 0 when none is.
float averageCharScore(const TarvicResult& result);

}  // namespace ocr
