// The parser group's reading with the deep engine: the network's detections
// filtered by size, position and whitelist, with their alternatives, laid out
// into lines and limited by the options. The Mrz network's reading is a
// machine-readable zone's lines as ReadingLines.h lays out and settles them.

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

#include "core/imaging/ImageKernels.h"
#include "core/runtime/Allocator.h"
#include "ocr/deep/ReadingLines.h"
#include "ocr/deep/networks/OcrNetworkPass.h"
#include "ocr/result/Layouter.h"
#include "parsing/GroupDeepNetworks.h"
#include "parsing/ParserGroupProcessor.h"

namespace qzx {
namespace processor {
namespace Processors {

namespace {

// The network's reading as arrays; every count comes from the sizes of the
// blocks, every index is checked against them before use.
class DetectionView {
public:
    explicit DetectionView(const ocr::DeepOcrDetections& d)
        : boxes_(reinterpret_cast<const ocr::CharBox*>(d.boxes->data)),
          scores_(reinterpret_cast<const ocr::CharScore*>(d.scores->data)),
          count_(std::min(d.boxes->size / sizeof(ocr::CharBox), d.scores->size / sizeof(ocr::CharScore))),
          cells_(reinterpret_cast<allocator::Block* const*>(d.cells->data)),
          cellCount_(d.cells->size / sizeof(allocator::Block*)) {}

    size_t cellCount() const { return cellCount_; }
    // The groups of one cell; none for a missing cell block.
    std::pair<const ocr::CharGroup*, size_t> cell(size_t i) const {
        const allocator::Block* block = cells_[i];
        if (block == nullptr || block->data == nullptr) return {nullptr, 0};
        return {reinterpret_cast<const ocr::CharGroup*>(block->data), block->size / sizeof(ocr::CharGroup)};
    }
    bool has(size_t index) const { return index < count_; }
    const ocr::CharBox& box(size_t index) const { return boxes_[index]; }
    const ocr::CharScore& score(size_t index) const { return scores_[index]; }

private:
    const ocr::CharBox* boxes_;
    const ocr::CharScore* scores_;
    size_t count_;
    allocator::Block* const* cells_;
    size_t cellCount_;
};

bool isHeightExempt(uint16_t code) {
    return code == '"' || code == '\'' || code == ',' || code == '-' || code == '.' || code == '_';
}

// The character test: a detection whose centre lies inside the image (the
// network reads an image extended beyond it, so a character at the border
// may reach past it), of a height within the limits (punctuation may be
// lower) and allowed by the whitelist.
struct CharacterTest {
    const ocr::DeepEngineOptions& options;
    float rows;
    float cols;
    float minHeight;
    float maxHeight;

    bool passes(const ocr::CharBox& b, uint16_t code) const {
        const float h = b.y1 - b.y0;
        const float w = b.x1 - b.x0;
        if (!(h > 0.0f && h <= maxHeight)) return false;
        if (!(b.y0 >= 0.0f && b.x0 >= 0.0f && w > 0.0f && ocr::centreInside(b, rows, cols))) return false;
        if (!(h >= minHeight) && !isHeightExempt(code)) return false;
        return options.whitelist_.empty() ||
               ocr::findCharKey(options.whitelist_, ocr::OcrCharKey{code, ocr::kAnyFont}) != options.whitelist_.end();
    }
};

// The other fields keep their defaults: font 0, score 1.0, height 10, certain.
ocr::OcrChar makeChar(uint16_t code, ocr::Box box, uint8_t quality) {
    ocr::OcrChar c;
    c.box = box;
    c.value = code;
    c.quality = quality;
    return c;
}

// Box edges rounded to the nearest integer, halves to even; quality the
// score in percent, rounded the same way.
ocr::OcrChar scoredChar(const ocr::CharBox& b, const ocr::CharScore& s) {
    const long x0 = std::lrint(b.x0);
    const long y0 = std::lrint(b.y0);
    const long x1 = std::lrint(b.x1);
    const long y1 = std::lrint(b.y1);
    const float percent = s.score * 100.0f;
    const long quality = std::isnan(percent) ? 0 : std::clamp(std::lrint(percent), 0L, 100L);
    return makeChar(s.code,
                    ocr::Box{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1 - x0),
                             static_cast<int16_t>(y1 - y0)},
                    static_cast<uint8_t>(quality));
}

ocr::OcrChar detectionChar(const DetectionView& view, size_t index) {
    return scoredChar(view.box(index), view.score(index));
}

std::list<ocr::CharWithVariants> readPositions(const DetectionView& view, const CharacterTest& test,
                                               uint8_t maxAlternatives) {
    std::list<ocr::CharWithVariants> positions;
    auto passes = [&](size_t index) { return view.has(index) && test.passes(view.box(index), view.score(index).code); };
    for (size_t c = 0; c < view.cellCount(); ++c) {
        const auto [groups, groupCount] = view.cell(c);
        for (size_t g = 0; g < groupCount; ++g) {
            const ocr::CharGroup& group = groups[g];
            std::list<ocr::OcrChar> alternatives;
            const unsigned members = std::min<unsigned>(group.memberCount, ocr::CharGroup::kMaxMembers);
            for (unsigned m = 0; m < members && alternatives.size() < maxAlternatives; ++m) {
                if (passes(group.members[m])) alternatives.push_back(detectionChar(view, group.members[m]));
            }
            if (passes(group.leader)) {
                positions.push_back(ocr::CharWithVariants{detectionChar(view, group.leader), std::move(alternatives)});
            } else if (!alternatives.empty()) {
                ocr::OcrChar first = alternatives.front();
                alternatives.pop_front();
                positions.push_back(ocr::CharWithVariants{first, std::move(alternatives)});
            }
        }
    }
    return positions;
}

// A zone's character (scoredChar); its alternatives the other characters its group read there, best first.
ocr::CharWithVariants zoneChar(const ocr::ReadChar& c, uint8_t maxAlternatives) {
    std::vector<ocr::CharScore> others = c.others;
    std::stable_sort(others.begin(), others.end(),
                     [](const ocr::CharScore& a, const ocr::CharScore& b) { return a.score > b.score; });
    ocr::CharWithVariants position{scoredChar(c.box, c.score), {}};
    for (const ocr::CharScore& other : others) {
        if (position.variants_.size() >= maxAlternatives) break;
        if (other.code != c.score.code) position.variants_.push_back(scoredChar(c.box, other));
    }
    return position;
}

// The Mrz network's reading as the zone's lines (settledReading), one block;
// characters outside the whitelist left out; nothing for more characters
// than the options expect. The zone's own layout stands for the layouter and
// the height limits.
ocr::OcrResult zoneResult(const cv::Mat& gray, ocr::DeepOcrDetections& detections,
                          const ocr::DeepEngineOptions& options) {
    const std::vector<ocr::LaidLine> laid = ocr::settledReading(ocr::DeepOcrModel::Mrz, gray, detections);
    std::list<ocr::OcrLine> lines;
    size_t count = 0;
    for (const ocr::LaidLine& l : laid) {
        std::list<ocr::CharWithVariants> chars;
        for (const ocr::ReadChar& c : l.chars) {
            if (!options.whitelist_.empty() &&
                ocr::findCharKey(options.whitelist_, ocr::OcrCharKey{c.score.code, ocr::kAnyFont}) ==
                    options.whitelist_.end())
                continue;
            chars.push_back(zoneChar(c, options.maxCharAlternatives_));
        }
        count += chars.size();
        if (!chars.empty()) lines.emplace_back(std::move(chars), ocr::Box{});
    }
    if (lines.empty() || count > options.maxCharsExpected_) return ocr::OcrResult();
    lines.front().prependLineFeed();
    for (ocr::OcrLine& l : lines) l.appendLineFeed();
    std::list<ocr::OcrBlock> blocks;
    blocks.emplace_back(std::move(lines), ocr::Box{});
    ocr::OcrResult result(std::move(blocks), ocr::Box{}, false);
    result.calculateBox(true);
    return result;
}

// A layout coordinate truncated toward zero, held to the 16 bits of a box.
int16_t boxCoordinate(float v) {
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}

ocr::OcrChar layoutChar(const layouter::LayoutChar& c) {
    return makeChar(c.code,
                    ocr::Box{boxCoordinate(c.x), boxCoordinate(c.y), boxCoordinate(c.width), boxCoordinate(c.height)},
                    100);
}

// Lines from the aligner and the spacer, one block; lines outside the line
// height limits dropped; line feeds around every line.
ocr::OcrResult layOut(std::list<ocr::CharWithVariants>&& positions, const ocr::DeepEngineOptions& options, float rows) {
    ocr::OcrLine line(std::move(positions), ocr::Box{});
    layouter::LayoutLine layoutLine;
    layoutLine.reserve(line.chars_.size());
    for (const ocr::CharWithVariants& p : line.chars_) layoutLine.push_back(layouter::toLayoutChar(p));
    const std::vector<layouter::LayoutLine> aligned = layouter::align(options.layouterParameters_.first, {layoutLine});
    const std::vector<layouter::LayoutLine> spaced = layouter::space(options.layouterParameters_.second, aligned);

    std::list<ocr::OcrLine> lines;
    for (const layouter::LayoutLine& l : spaced) {
        std::list<ocr::CharWithVariants> chars;
        for (const layouter::LayoutChar& c : l) {
            ocr::CharWithVariants position{layoutChar(c), {}};
            for (const layouter::LayoutChar& v : c.variants) position.variants_.push_back(layoutChar(v));
            chars.push_back(std::move(position));
        }
        lines.emplace_back(std::move(chars), ocr::Box{});
    }
    std::list<ocr::OcrBlock> blocks;
    blocks.emplace_back(std::move(lines), ocr::Box{});
    ocr::OcrResult result(std::move(blocks), ocr::Box{}, false);
    result.calculateBox(true);

    const float minLine = options.minimalLineHeight_ * rows;
    const float maxLine = options.maximalLineHeight_ * rows;
    for (ocr::OcrBlock& block : result.blocks_) {
        block.lines_.remove_if([&](const ocr::OcrLine& l) {
            const float h = static_cast<float>(l.box_.height);
            return h < minLine || h > maxLine;
        });
    }
    result.blocks_.remove_if([](const ocr::OcrBlock& b) { return b.lines_.empty(); });
    for (ocr::OcrBlock& block : result.blocks_) {
        block.lines_.front().prependLineFeed();
        for (ocr::OcrLine& l : block.lines_) l.appendLineFeed();
    }
    result.calculateBox(true);
    return result;
}

}  // namespace

ocr::OcrResult ParserGroupProcessor::ocrWithDeepEngine(const cv::Mat& image, const ocr::DeepEngineOptions& options,
                                                       RecognizerDelegate& delegate) {
    cv::Mat gray;
    if (image.type() == CV_8UC1) {
        gray = image;
    } else if (options.colorDropoutEnabled_) {
        mv::convertToGrayWithSaturation(image, gray);
    } else {
        mv::convertToGray(image, gray, 28);
    }
    if (gray.empty()) return ocr::OcrResult();
    // The card network learned embossed print of either tone; the others
    // learned dark print on a light ground, so light print is turned dark.
    if (options.model_ != ocr::DeepOcrModel::PaymentCard && mv::isLightOnDark(gray)) {
        cv::Mat inverted;
        cv::bitwise_not(gray, inverted);
        gray = inverted;
    }
    delegate.showImage(gray);

    const ocr::DeepOcrNetwork& network = groupDeepOcrNetwork(options.model_);
    network.setPostprocessorThresholds(options.deepOcrPostprocessorNmsThreshold_,
                                       options.deepOcrPostprocessorScoreThreshold_);
    ocr::DeepOcrDetections detections =
        network.recognize(ocr::extendToPaddedSize(options.model_, gray), &delegate.cancel_);

    if (options.model_ == ocr::DeepOcrModel::Mrz) return zoneResult(gray, detections, options);

    const float rows = static_cast<float>(gray.rows);
    const CharacterTest test{options, rows, static_cast<float>(gray.cols), options.minimalCharHeight_ * rows,
                             options.maximalCharHeight_ * rows};
    allocator::beginRun();
    std::list<ocr::CharWithVariants> positions =
        readPositions(DetectionView(detections), test, options.maxCharAlternatives_);
    allocator::endRun();
    ocr::releaseTensorList(detections);

    if (positions.empty() || positions.size() > options.maxCharsExpected_) return ocr::OcrResult();
    return layOut(std::move(positions), options, rows);
}

}  // namespace Processors
}  // namespace processor
}  // namespace qzx
