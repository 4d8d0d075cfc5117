#pragma once
// The public, self-contained picture of one OCR result: blocks of lines of
// characters, each character with its alternatives, every element with a
// four-corner position in the coordinates of the OCR result, plus the
// result's bounding box, transform and flipped flag. Once built, a layout
// holds plain values only and may be handed between threads freely.
//
//   QZVOcrLayout  >  QZVOcrBlock  >  QZVOcrLine  >  QZVCharWithVariants  >  QZVOcrChar
//   every level has a QZVPosition
//
// Every property is a plain value with a plain setter (no checks, nothing is
// recomputed). Drawing goes into an 8-bit canvas (gray, BGR or BGRA) through
// a current transform, the way a view's drawing pass would.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Images/QZVAffineTransform.h"
#include "ocr/result/OcrResult.h"

/// A drawing colour, each component from 0 to 1.
struct QZVDrawColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

/// Four corners of an element and the points derived from them once, when
/// the position is made.
class QZVPosition {
public:
    /// Stores the corners, then initialize().
    QZVPosition(const cv::Point2d& ul, const cv::Point2d& ur, const cv::Point2d& ll, const cv::Point2d& lr);

    /// upperMiddle, lowerMiddle and center from the corners, and height as
    /// the distance between the two middles (in single precision).
    void initialize();

    /// A new position with every corner moved by `offset` and its derived
    /// points computed anew.
    std::shared_ptr<QZVPosition> positionWithOffset(const cv::Point2d& offset) const;
    /// Origin ul, size (lr.x - ul.x, lr.y - ul.y).
    cv::Rect2d rect() const;

    double height() const { return height_; }
    const cv::Point2d& ul() const { return ul_; }
    const cv::Point2d& ur() const { return ur_; }
    const cv::Point2d& ll() const { return ll_; }
    const cv::Point2d& lr() const { return lr_; }
    const cv::Point2d& center() const { return center_; }
    const cv::Point2d& upperMiddle() const { return upperMiddle_; }
    const cv::Point2d& lowerMiddle() const { return lowerMiddle_; }
    void setHeight(double value) { height_ = value; }
    void setUl(const cv::Point2d& p) { ul_ = p; }
    void setUr(const cv::Point2d& p) { ur_ = p; }
    void setLl(const cv::Point2d& p) { ll_ = p; }
    void setLr(const cv::Point2d& p) { lr_ = p; }
    void setCenter(const cv::Point2d& p) { center_ = p; }
    void setUpperMiddle(const cv::Point2d& p) { upperMiddle_ = p; }
    void setLowerMiddle(const cv::Point2d& p) { lowerMiddle_ = p; }

private:
    double height_ = 0;
    cv::Point2d ul_, ur_, ll_, lr_;
    cv::Point2d center_, upperMiddle_, lowerMiddle_;
};

/// One reading of a character.
class QZVOcrChar {
public:
    /// From a native character: its box as position, the box height, its
    /// uncertainty, quality and public font number.
    explicit QZVOcrChar(const ocr::OcrChar& native);
    /// Certain, quality 100, font 0.
    QZVOcrChar(char16_t value, std::shared_ptr<QZVPosition> position, double height);

    /// The public font number of a native font number (255 = any font).
    static int64_t publicFontOf(uint8_t nativeFont);

    bool isUncertain() const { return uncertain_; }
    void setUncertain(bool value) { uncertain_ = value; }
    /// One UTF-16 code unit.
    char16_t value() const { return value_; }
    void setValue(char16_t value) { value_ = value; }
    const std::shared_ptr<QZVPosition>& position() const { return position_; }
    void setPosition(std::shared_ptr<QZVPosition> position) { position_ = std::move(position); }
    double height() const { return height_; }
    void setHeight(double value) { height_ = value; }
    int64_t quality() const { return quality_; }
    void setQuality(int64_t value) { quality_ = value; }
    int64_t font() const { return font_; }
    void setFont(int64_t value) { font_ = value; }

    /// The character itself (UTF-8; a lone surrogate becomes U+FFFD).
    std::string description() const;

private:
    bool uncertain_ = false;
    char16_t value_ = 0;
    std::shared_ptr<QZVPosition> position_;
    double height_ = 0;
    int64_t quality_ = 100;
    int64_t font_ = 0;
};

/// A recognised position: the chosen reading and the alternatives (each a
/// distinct object; their order carries no meaning).
class QZVCharWithVariants {
public:
    explicit QZVCharWithVariants(const ocr::CharWithVariants& native);
    /// No alternatives.
    explicit QZVCharWithVariants(std::shared_ptr<QZVOcrChar> character);

    const std::shared_ptr<QZVOcrChar>& character() const { return character_; }
    void setCharacter(std::shared_ptr<QZVOcrChar> character) { character_ = std::move(character); }
    const std::vector<std::shared_ptr<QZVOcrChar>>& variants() const { return variants_; }
    void setVariants(std::vector<std::shared_ptr<QZVOcrChar>> variants) { variants_ = std::move(variants); }

    /// The chosen character's description.
    std::string description() const;

private:
    std::shared_ptr<QZVOcrChar> character_;
    std::vector<std::shared_ptr<QZVOcrChar>> variants_;
};

class QZVOcrLine {
public:
    QZVOcrLine(std::vector<std::shared_ptr<QZVCharWithVariants>> chars, std::shared_ptr<QZVPosition> position)
        : chars_(std::move(chars)), position_(std::move(position)) {}

    const std::vector<std::shared_ptr<QZVCharWithVariants>>& chars() const { return chars_; }
    void setChars(std::vector<std::shared_ptr<QZVCharWithVariants>> chars) { chars_ = std::move(chars); }
    const std::shared_ptr<QZVPosition>& position() const { return position_; }
    void setPosition(std::shared_ptr<QZVPosition> position) { position_ = std::move(position); }

    /// The characters' descriptions joined without separator.
    std::string description() const;
    /// The chosen characters' values as text.
    std::string string() const;

private:
    std::vector<std::shared_ptr<QZVCharWithVariants>> chars_;
    std::shared_ptr<QZVPosition> position_;
};

class QZVOcrBlock {
public:
    QZVOcrBlock(std::vector<std::shared_ptr<QZVOcrLine>> lines, std::shared_ptr<QZVPosition> position)
        : lines_(std::move(lines)), position_(std::move(position)) {}

    const std::vector<std::shared_ptr<QZVOcrLine>>& lines() const { return lines_; }
    void setLines(std::vector<std::shared_ptr<QZVOcrLine>> lines) { lines_ = std::move(lines); }
    const std::shared_ptr<QZVPosition>& position() const { return position_; }
    void setPosition(std::shared_ptr<QZVPosition> position) { position_ = std::move(position); }

    /// "Line <i>:<line description>;" for every line.
    std::string description() const;
    /// Every line's text followed by a line feed.
    std::string string() const;

private:
    std::vector<std::shared_ptr<QZVOcrLine>> lines_;
    std::shared_ptr<QZVPosition> position_;
};

class QZVOcrLayout {
public:
    using Blocks = std::vector<std::shared_ptr<QZVOcrBlock>>;

    /// Converts a native result. Line and block positions come from the
    /// boxes the native lines and blocks hold (an empty box gives four
    /// corners at (-1, -1)); the layout's box is the result's bounding box,
    /// computed where it was not yet (on a copy; `result` is not changed).
    explicit QZVOcrLayout(const ocr::OcrResult& result);
    QZVOcrLayout(Blocks blocks, const QZVAffineTransform& transform, const cv::Rect2d& box, bool flipped);
    /// Identity transform, zero box, not flipped.
    explicit QZVOcrLayout(Blocks blocks);

    /// The four corners of a native box, the far edges summed in 32 bits.
    static std::shared_ptr<QZVPosition> positionFromOcrBox(const ocr::Box& box);

    /// transformInvalid = some number of the transform is not a number.
    void checkTransformValid();

    bool transformInvalid() const { return transformInvalid_; }
    void setTransformInvalid(bool value) { transformInvalid_ = value; }
    bool flipped() const { return flipped_; }
    void setFlipped(bool value) { flipped_ = value; }
    const Blocks& blocks() const { return blocks_; }
    void setBlocks(Blocks blocks) { blocks_ = std::move(blocks); }
    const std::shared_ptr<QZVPosition>& position() const { return position_; }
    void setPosition(std::shared_ptr<QZVPosition> position) { position_ = std::move(position); }
    const cv::Rect2d& box() const { return box_; }
    void setBox(const cv::Rect2d& box) { box_ = box; }
    /// Setting it does not check it again.
    const QZVAffineTransform& transform() const { return transform_; }
    void setTransform(const QZVAffineTransform& transform) { transform_ = transform; }

    /// "******** Block <i> ******\n<block description>\n" for every block.
    std::string description() const;
    /// Every block's text followed by a line feed.
    std::string string() const;

    // Drawing into `canvas` (8-bit, 1, 3 or 4 channels in OpenCV's order)
    // through the current transform `ctm` (layout coordinates -> canvas
    // pixels for drawChar, drawString and drawPosition; draw() puts the
    // layout's own transform in front of it).

    /// Every chosen character, with a soft white shadow.
    void draw(cv::Mat& canvas, const QZVAffineTransform& ctm = QZVAffineTransform::identity()) const;
    /// The character in a light green at 1.1 times its height, centred on
    /// its position.
    static void drawChar(cv::Mat& canvas, const QZVAffineTransform& ctm, const QZVOcrChar& character);
    /// `text` at `fontSize`, its measured box centred on the position's
    /// centre (raised a little for a, c, e and lowered for b, d, f).
    static void drawString(cv::Mat& canvas, const QZVAffineTransform& ctm, const std::string& text,
                           const QZVPosition& position, double fontSize, const QZVDrawColor& color);
    /// The outline ul -> ur -> lr -> ll in red over a faint black fill.
    static void drawPosition(cv::Mat& canvas, const QZVAffineTransform& ctm, const QZVPosition& position);

private:
    bool transformInvalid_ = false;
    bool flipped_ = false;
    Blocks blocks_;
    std::shared_ptr<QZVPosition> position_;
    cv::Rect2d box_;
    QZVAffineTransform transform_;
};
