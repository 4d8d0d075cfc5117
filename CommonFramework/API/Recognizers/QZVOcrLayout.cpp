/*
 * Copies a native OCR result into a tree of shared blocks, lines and characters, turns that tree
 * into text, and paints characters, strings and outlines onto an 8-bit OpenCV canvas. Conversion
 * runs top down through the tree, and native boxes become positions through positionFromOcrBox.
 * Text is gathered per line as UTF-16 and converted to UTF-8 once, while blocks and the layout
 * only add separators. Character and string drawing ends in drawText, which renders into a mask
 * and lets blendMask mix a colour into the canvas. Null entries in the tree are tolerated
 * throughout.
 */
#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "core/runtime/Unicode.h"

namespace {

/// UTF-8 of UTF-16 code units: pairs are joined, a lone surrogate becomes U+FFFD.
std::string utf8Of(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
        // consumes the low half, which would otherwise be seen again as a lone surrogate.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Surrogates are not valid code points in UTF-8, so an unpaired half must be replaced
            // before it is encoded.
            unit = 0xFFFD;
        }
        qzx::unicode::appendUtf8CodePoint(unit, out);
    }
    return out;
}

// Takes the chosen reading of each position and ignores the alternatives. The units are collected
// before any conversion, so a surrogate pair spread over two neighbouring positions still becomes
// one character; converting position by position would give two U+FFFD.
std::u16string valuesOf(const QZVOcrLine& line) {
    std::u16string units;
    for (const auto& position : line.chars())
        if (position && position->character()) units.push_back(position->character()->value());
    return units;
}

// ---- drawing -------------------------------------------------------------

/// The colour as the canvas stores it: gray, B,G,R or B,G,R,A, 0..255.
cv::Scalar canvasColor(const QZVDrawColor& color, int channels) {
    const double r = color.red * 255, g = color.green * 255, b = color.blue * 255;
    // Alpha is not part of this result; callers hand it to blendMask as a weight. The light green
    // (2/3, 1, 2/3) becomes 0.114 * 170 + 0.587 * 255 + 0.299 * 170, about 220.
    if (channels == 1) return cv::Scalar(0.114 * b + 0.587 * g + 0.299 * r);
    // The fourth component makes drawn pixels of a BGRA canvas opaque; with three channels
    // blendMask never reads it.
    return cv::Scalar(b, g, r, 255);
}

// blendMask addresses channels as single bytes, so a canvas of another depth has to be turned away
// before drawing.
bool drawable(const cv::Mat& canvas) {
    return !canvas.empty() && canvas.depth() == CV_8U &&
           (canvas.channels() == 1 || canvas.channels() == 3 || canvas.channels() == 4);
}

/// Mixes `target` into the region `roi` of the canvas with the per-pixel
/// weight mask * alpha / 255.
void blendMask(cv::Mat& canvas, const cv::Rect& roi, const cv::Mat& mask, double alpha, const cv::Scalar& target) {
    // The mask is indexed from its own corner and must be as large as roi, and roi must lie inside
    // the canvas, because the loops check no bounds.
    const int cn = canvas.channels();
    for (int y = 0; y < roi.height; ++y) {
        uint8_t* row = canvas.ptr<uint8_t>(roi.y + y) + size_t(roi.x) * cn;
        const uint8_t* m = mask.ptr<uint8_t>(y);
        for (int x = 0; x < roi.width; ++x) {
            const double w = m[x] * alpha / 255.0;
            if (w <= 0) continue;
            for (int c = 0; c < cn; ++c) {
                uint8_t& p = row[size_t(x) * cn + c];
                // With mask 255, alpha 0.05 and a black target, a value of 200 becomes 200 * 0.95
                // = 190. A fourth channel is mixed in the same way, towards 255.
                p = cv::saturate_cast<uint8_t>(p * (1 - w) + target[c] * w);
            }
        }
    }
}

/// Length of one layout unit on the canvas.
double unitScale(const QZVAffineTransform& ctm) { return std::sqrt(std::abs(ctm.a * ctm.d - ctm.b * ctm.c)); }

void drawText(cv::Mat& canvas, const QZVAffineTransform& ctm, const std::string& text, const QZVPosition& position,
              double fontSize, const QZVDrawColor& color, bool shadow) {
    if (!drawable(canvas) || text.empty()) return;
    // The root of the determinant's absolute value ignores rotation and mirroring; factors of 2
    // and 8 along the axes give 4. Only the size and the drawing point follow the transform, the
    // letters themselves stay upright.
    const double scale = unitScale(ctm);
    const double pixelHeight = fontSize * scale;
    // Written as a negation so that NaN is rejected too. It also stops a scale of 0 before the
    // divisions below, and the upper limit keeps the mask from growing far beyond the canvas.
    if (!(pixelHeight >= 1) || pixelHeight > 4 * std::max(canvas.rows, canvas.cols)) return;

    constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
    // Strokes grow with the text: 36 pixels give 3, and anything below 18 pixels gives 1.
    const int thickness = std::max(1, int(std::lround(pixelHeight / 12)));
    const double fontScale = cv::getFontScaleFromHeight(kFont, int(std::lround(pixelHeight)), thickness);
    int baseline = 0;
    // The measured height ends at the baseline; the part below it is returned separately and is
    // added to the mask height for descenders.
    const cv::Size measured = cv::getTextSize(text, kFont, fontScale, thickness, &baseline);

    // Measured size in layout units; the drawing point is the top-left corner
    // of the text's box.
    const double width = measured.width / scale, height = measured.height / scale;
    cv::Point2d point = position.center() - cv::Point2d(width / 2, height / 2);
    // Only the first byte decides, so a longer string starting with one of these letters is
    // shifted as a whole. Capitals are not affected.
    const char first = text[0];
    if (first == 'a' || first == 'c' || first == 'e') point.y -= 0.075 * height;
    if (first == 'b' || first == 'd' || first == 'f') point.y += 0.025 * height;
    const cv::Point2d topLeft = ctm.apply(point);
    if (!std::isfinite(topLeft.x) || !std::isfinite(topLeft.y)) return;

    // The shadow's margin of 6 is four times the blur's sigma of 1.5, which lets the blur fade out
    // before the mask ends.
    const int pad = shadow ? 6 : 2;
    const cv::Rect wanted(int(std::floor(topLeft.x)) - pad, int(std::floor(topLeft.y)) - pad,
                          measured.width + 2 * pad, measured.height + baseline + 2 * pad);
    const cv::Rect roi = wanted & cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (roi.empty()) return;

    // The mask covers the whole text even where it leaves the canvas, and inMask selects the
    // visible part. If wanted starts at x = -10, roi starts at 0 and inMask at 10.
    cv::Mat mask = cv::Mat::zeros(wanted.size(), CV_8UC1);
    // putText expects the left end of the baseline, not the top-left corner, hence the added text
    // height.
    const cv::Point origin(pad, pad + measured.height);
    cv::putText(mask, text, origin, kFont, fontScale, cv::Scalar(255), thickness, cv::LINE_AA);
    const cv::Rect inMask(roi.x - wanted.x, roi.y - wanted.y, roi.width, roi.height);
    if (shadow) {
        cv::Mat blurred;
        // An empty kernel size makes OpenCV derive it from the sigma.
        cv::GaussianBlur(mask, blurred, cv::Size(0, 0), 1.5);
        // The white halo has to go in before the text, or it would wash out the letters.
        blendMask(canvas, roi, blurred(inMask), 0.9, canvasColor({1, 1, 1, 1}, canvas.channels()));
    }
    blendMask(canvas, roi, mask(inMask), std::clamp(color.alpha, 0.0, 1.0), canvasColor(color, canvas.channels()));
}

// A character without a position is skipped, as there is no centre to place it on.
void drawCharacter(cv::Mat& canvas, const QZVAffineTransform& ctm, const QZVOcrChar& character, bool shadow) {
    if (!character.position()) return;
    static constexpr QZVDrawColor kCharColor{2.0 / 3.0, 1.0, 2.0 / 3.0, 0.9};
    drawText(canvas, ctm, character.description(), *character.position(), character.height() * 1.1, kCharColor,
             shadow);
}

}  // namespace

// ---- QZVPosition -----------------------------------------------------------

QZVPosition::QZVPosition(const cv::Point2d& ul, const cv::Point2d& ur, const cv::Point2d& ll, const cv::Point2d& lr)
    : ul_(ul), ur_(ur), ll_(ll), lr_(lr) {
    initialize();
}

// Corner setters do not call this, so after moving corners the middles, centre and height stay as
// they were until it is called again.
void QZVPosition::initialize() {
    upperMiddle_ = (ul_ + ur_) / 2;
    lowerMiddle_ = (ll_ + lr_) / 2;
    center_ = (ul_ + ur_ + ll_ + lr_) / 4;
    // The height follows the slanted axis of the element: middles that differ by (3, 4) give 5,
    // not 4.
    const cv::Point2d d = lowerMiddle_ - upperMiddle_;
    const float squared = static_cast<float>(d.x * d.x + d.y * d.y);
    height_ = static_cast<double>(std::sqrt(squared));
}

// Goes through the constructor, so a height or centre set by hand is not carried over to the new
// position.
std::shared_ptr<QZVPosition> QZVPosition::positionWithOffset(const cv::Point2d& offset) const {
    return std::make_shared<QZVPosition>(ul_ + offset, ur_ + offset, ll_ + offset, lr_ + offset);
}

// Uses two corners only. For a rotated element this is not the enclosing rectangle, and the size
// turns negative when lr lies left of or above ul.
cv::Rect2d QZVPosition::rect() const { return {ul_.x, ul_.y, lr_.x - ul_.x, lr_.y - ul_.y}; }

// ---- QZVOcrChar --------------------------------------------------------------

QZVOcrChar::QZVOcrChar(const ocr::OcrChar& native)
    : QZVOcrChar(native.value, QZVOcrLayout::positionFromOcrBox(native.box), double(native.box.height)) {
    // The delegated constructor has set the defaults for a certain character; these three lines
    // replace them with the native values.
    uncertain_ = native.isUncertain;
    quality_ = native.quality;
    font_ = publicFontOf(native.font);
}

QZVOcrChar::QZVOcrChar(char16_t value, std::shared_ptr<QZVPosition> position, double height)
    : value_(value), position_(std::move(position)), height_(height) {}

int64_t QZVOcrChar::publicFontOf(uint8_t f) {
    switch (f) {
        case 255: return 77;
        case 0: return 75;
        case 1: return 0;
        case 2: return 71;
        case 14: return 72;
        case 73: return 81;
        case 74: return 73;
        case 75: return 74;
        case 76: return 30;
        case 77: return 76;
        case 78: return 78;
        case 79: return 79;
        case 80: return 80;
        default: break;
    }
    // The three ranges close the gaps left by the single cases: 3..13 become 1..11, 15..32 become
    // 12..29 and 33..72 become 31..70, with 30 taken by native 76.
    if (f >= 3 && f <= 13) return f - 2;
    if (f >= 15 && f <= 32) return f - 3;
    if (f >= 33 && f <= 72) return f - 2;
    // Native numbers 81 to 254 land here and share 0 with native 1, so 0 cannot be mapped back to
    // one native font.
    return 0;
}

std::string QZVOcrChar::description() const { return utf8Of(std::u16string(1, value_)); }

// ---- QZVCharWithVariants -------------------------------------------------------

QZVCharWithVariants::QZVCharWithVariants(const ocr::CharWithVariants& native)
    : character_(std::make_shared<QZVOcrChar>(native.char_)) {
    variants_.reserve(native.variants_.size());
    for (const ocr::OcrChar& variant : native.variants_) variants_.push_back(std::make_shared<QZVOcrChar>(variant));
}

QZVCharWithVariants::QZVCharWithVariants(std::shared_ptr<QZVOcrChar> character)
    : character_(std::move(character)) {}

std::string QZVCharWithVariants::description() const { return character_ ? character_->description() : ""; }

// ---- lines, blocks, layout -----------------------------------------------------

std::string QZVOcrLine::description() const { return utf8Of(valuesOf(*this)); }

std::string QZVOcrLine::string() const { return utf8Of(valuesOf(*this)); }

std::string QZVOcrBlock::description() const {
    std::string text;
    int index = 0;
    for (const auto& line : lines_) {
        text += "Line " + std::to_string(index++) + ":" + (line ? line->description() : "") + ";";
    }
    return text;
}

std::string QZVOcrBlock::string() const {
    std::string text;
    for (const auto& line : lines_) text += (line ? line->string() : "") + "\n";
    return text;
}

// Builds the tree in locals and then assigns a layout made by the constructor below, so position_
// and the transform check are set up in one place.
QZVOcrLayout::QZVOcrLayout(const ocr::OcrResult& result) {
    Blocks blocks;
    for (const ocr::OcrBlock& nativeBlock : result.blocks_) {
        std::vector<std::shared_ptr<QZVOcrLine>> lines;
        for (const ocr::OcrLine& nativeLine : nativeBlock.lines_) {
            std::vector<std::shared_ptr<QZVCharWithVariants>> chars;
            for (const ocr::CharWithVariants& position : nativeLine.chars_)
                chars.push_back(std::make_shared<QZVCharWithVariants>(position));
            lines.push_back(std::make_shared<QZVOcrLine>(std::move(chars), positionFromOcrBox(nativeLine.box_)));
        }
        blocks.push_back(std::make_shared<QZVOcrBlock>(std::move(lines), positionFromOcrBox(nativeBlock.box_)));
    }
    // The bounding box is computed after the lines and blocks were read, so
    // they keep the boxes they held.
    ocr::OcrResult boxed = result;
    boxed.calculateBox(false);
    const ocr::Box& b = boxed.boundingBox_;
    *this = QZVOcrLayout(std::move(blocks), QZVAffineTransform::fromMatrix(result.transform_),
                         cv::Rect2d(b.x, b.y, b.width, b.height), result.flipped_);
}

QZVOcrLayout::QZVOcrLayout(Blocks blocks, const QZVAffineTransform& transform, const cv::Rect2d& box, bool flipped)
    : flipped_(flipped), blocks_(std::move(blocks)), box_(box), transform_(transform) {
    // The corners are derived from the box once; a later setBox leaves this position unchanged. A
    // box at (10, 20) of size 100 x 50 gets lr (110, 70).
    position_ = std::make_shared<QZVPosition>(cv::Point2d(box.x, box.y), cv::Point2d(box.x + box.width, box.y),
                                              cv::Point2d(box.x, box.y + box.height),
                                              cv::Point2d(box.x + box.width, box.y + box.height));
    checkTransformValid();
}

QZVOcrLayout::QZVOcrLayout(Blocks blocks)
    : QZVOcrLayout(std::move(blocks), QZVAffineTransform::identity(), cv::Rect2d(), false) {}

std::shared_ptr<QZVPosition> QZVOcrLayout::positionFromOcrBox(const ocr::Box& box) {
    // The far edges are origin plus size: x 10 and width 30 give a right edge of 40, one past the
    // last covered pixel.
    const int32_t x = box.x, y = box.y;
    const int32_t right = x + int32_t(box.width), bottom = y + int32_t(box.height);
    return std::make_shared<QZVPosition>(cv::Point2d(x, y), cv::Point2d(right, y), cv::Point2d(x, bottom),
                                         cv::Point2d(right, bottom));
}

void QZVOcrLayout::checkTransformValid() {
    const QZVAffineTransform& t = transform_;
    // Infinite numbers are not flagged, only NaN.
    transformInvalid_ = std::isnan(t.a) || std::isnan(t.b) || std::isnan(t.c) || std::isnan(t.d) ||
                        std::isnan(t.tx) || std::isnan(t.ty);
}

std::string QZVOcrLayout::description() const {
    std::string text;
    int index = 0;
    for (const auto& block : blocks_) {
        text += "******** Block " + std::to_string(index++) + " ******\n" + (block ? block->description() : "") +
                "\n";
    }
    return text;
}

// Block text already ends in a line feed, so the added one leaves a blank line after each block:
// lines A and B give "A\nB\n\n".
std::string QZVOcrLayout::string() const {
    std::string text;
    for (const auto& block : blocks_) text += (block ? block->string() : "") + "\n";
    return text;
}

void QZVOcrLayout::draw(cv::Mat& canvas, const QZVAffineTransform& ctm) const {
    // The layout's own transform is applied first and ctm second; swapping them would scale the
    // layout's offsets wrongly. The invalid flag is not consulted, but drawText gives up when its
    // scale or drawing point is NaN.
    const QZVAffineTransform full = transform_.concat(ctm);
    for (const auto& block : blocks_) {
        if (!block) continue;
        for (const auto& line : block->lines()) {
            if (!line) continue;
            for (const auto& position : line->chars())
                if (position && position->character()) drawCharacter(canvas, full, *position->character(), true);
        }
    }
}

void QZVOcrLayout::drawChar(cv::Mat& canvas, const QZVAffineTransform& ctm, const QZVOcrChar& character) {
    drawCharacter(canvas, ctm, character, false);
}

void QZVOcrLayout::drawString(cv::Mat& canvas, const QZVAffineTransform& ctm, const std::string& text,
                              const QZVPosition& position, double fontSize, const QZVDrawColor& color) {
    drawText(canvas, ctm, text, position, fontSize, color, false);
}

void QZVOcrLayout::drawPosition(cv::Mat& canvas, const QZVAffineTransform& ctm, const QZVPosition& position) {
    if (!drawable(canvas)) return;
    // Corners moved by half a pixel, so that a whole coordinate strokes the
    // pixel that starts there (the canvas has its pixel centres on whole
    // coordinates, hence the half pixel taken off again); 1/16 pixel steps.
    constexpr int kShift = 4;
    std::vector<cv::Point> corners;
    // The corners are visited around the edge; taking ll before lr would make the outline cross
    // itself.
    for (const cv::Point2d& corner : {position.ul(), position.ur(), position.lr(), position.ll()}) {
        const cv::Point2d p = ctm.apply(corner + cv::Point2d(0.5, 0.5)) - cv::Point2d(0.5, 0.5);
        // The limit also keeps the later multiplication by 16 within int. One unusable corner
        // drops the whole shape, before anything is painted.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1e6 || std::abs(p.y) > 1e6) return;
        corners.emplace_back(int(std::lround(p.x * (1 << kShift))), int(std::lround(p.y * (1 << kShift))));
    }
    // fillPoly would overwrite pixels at full strength, so the shape is filled in a mask and mixed
    // in at 5 percent: white 255 turns into 242.
    cv::Mat fill = cv::Mat::zeros(canvas.size(), CV_8UC1);
    cv::fillPoly(fill, std::vector<std::vector<cv::Point>>{corners}, cv::Scalar(255), cv::LINE_8, kShift);
    blendMask(canvas, cv::Rect(0, 0, canvas.cols, canvas.rows), fill, 0.05,
              canvasColor({0, 0, 0, 1}, canvas.channels()));
    // Stroked after the fill so that the tint does not darken the red. The shift must match the
    // factor used for the corners.
    cv::polylines(canvas, std::vector<std::vector<cv::Point>>{corners}, true,
                  canvasColor({1, 0, 0, 1}, canvas.channels()), 1, cv::LINE_8, kShift);
}
