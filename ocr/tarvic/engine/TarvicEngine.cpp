#include "ocr/tarvic/engine/TarvicEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
#include "ocr/result/Histogram.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/HalfTurn.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/engine/TextTurn.h"
#include "ocr/tarvic/engine/ZoneCells.h"
#include "ocr/tarvic/engine/ZoneFields.h"
#include "ocr/tarvic/engine/ZoneLines.h"
#include "ocr/tarvic/engine/ZonePage.h"
#include "ocr/tarvic/engine/ZoneRoundGlyphs.h"
#include "ocr/tarvic/models/RecognitionProcessor.h"
#include "ocr/tarvic/postprocessing/CandidateFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/CharFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/CharJoinerPostProcessor.h"
#include "ocr/tarvic/postprocessing/CutoffLineFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/DictionaryPostProcessor.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/LineHeightFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/NoisePostProcessor.h"
#include "ocr/tarvic/postprocessing/RatioPostProcessor.h"
#include "ocr/tarvic/postprocessing/SpacerPostProcessor.h"
#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"
#include "ocr/tarvic/postprocessing/VerticalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/WordPostProcessor.h"

namespace ocr {

TarvicEngine::TarvicEngine() : TarvicEngine(std::make_unique<TarvicModelStorage>()) {}

TarvicEngine::TarvicEngine(std::unique_ptr<TarvicModelStorage> storage) : storage_(std::move(storage)) {
    buildChain();
}

TarvicEngine::~TarvicEngine() {
    for (auto& postProcessor : postProcessors_) postProcessor.reset();
    postProcessors_.clear();
    storage_.reset();
}

void TarvicEngine::buildChain() {
    // The chain in run order.
    TarvicModelStorage* s = storage_.get();
    postProcessors_.push_back(std::make_unique<CutoffLineFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<RatioPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CasePostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CandidateFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CharJoinerPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<LineHeightFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<HorizontalSplitPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<VerticalSplitPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CharJoinerPostProcessor>(s, CharJoinerPostProcessor::Pass::kAfterSplits));
    postProcessors_.push_back(std::make_unique<CandidateFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CharFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<NoisePostProcessor>(s));
    postProcessors_.push_back(std::make_unique<SpecialCasePostProcessor>(s));
    postProcessors_.push_back(std::make_unique<SpacerPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<WordPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<DictionaryPostProcessor>(s));
}

int32_t lineHeightAcross(const TarvicLine& line) {
    if (line.chars_.size() < 2) return line.box_.height;
    std::vector<cv::Point> points;
    points.reserve(line.chars_.size() * 4);
    for (const TarvicChar& c : line.chars_) {
        const cv::Rect& b = c.box_;
        points.emplace_back(b.x, b.y);
        points.emplace_back(b.x + b.width, b.y);
        points.emplace_back(b.x, b.y + b.height);
        points.emplace_back(b.x + b.width, b.y + b.height);
    }
    cv::Point2f corners[4];
    cv::minAreaRect(points).points(corners);
    std::sort(corners, corners + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    const cv::Point2f left = (corners[0] + corners[1]) * 0.5f;
    const cv::Point2f right = (corners[2] + corners[3]) * 0.5f;
    const float turn = std::fabs(std::atan2(right.y - left.y, right.x - left.x)) * 57.295776f;
    if (turn < kLeastTurnedLineDegrees) return line.box_.height;
    const float across = std::hypot(corners[0].x - corners[1].x, corners[0].y - corners[1].y);
    return std::min(line.box_.height, static_cast<int32_t>(std::lround(across)));
}

bool readsSmallText(cv::Size size, const TarvicResult& result, int documentType) {
    const int64_t limit = result.lowLinesDropped_ > 0 ? kLowLinesMaxPixels : kSmallTextMaxPixels;
    if (documentType == kZoneDocumentType || int64_t(size.width) * size.height > limit) return false;
    std::vector<int32_t> heights;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) heights.push_back(lineHeightAcross(line));
    }
    if (heights.empty()) return true;
    // The low lines dropped count among the page's lines: under a large
    // heading the few body lines tall enough to pass (those with a j or an
    // @) must not hide the rest.
    heights.insert(heights.end(), size_t(std::max(result.lowLinesDropped_, 0)), 0);
    return upperMedian(std::move(heights)) < kSmallTextLineHeight;
}

namespace {

/// The glyphs of a read (white space left out), its spaces, and the glyphs'
/// least score and sum of scores.
struct ReadTally {
    int32_t glyphs = 0;
    int32_t spaces = 0;
    float least = 1.0f;
    float sum = 0.0f;
};

ReadTally tallyRead(const TarvicResult& result) {
    ReadTally tally;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            for (const TarvicChar& c : line.chars_) {
                if (isOcrWhitespace(static_cast<uint16_t>(c.value_))) {
                    ++tally.spaces;
                } else {
                    ++tally.glyphs;
                    tally.least = std::min(tally.least, c.score_);
                    tally.sum += c.score_;
                }
            }
        }
    }
    return tally;
}

/// Puts another read of the image in place of the one held. The lists trade
/// their nodes: the characters keep their addresses.
void takeRead(TarvicResult& result, bool& flipped, TarvicResult& read, bool readFlipped) {
    result.blocks_.swap(read.blocks_);
    result.box_ = read.box_;
    flipped = readFlipped;
}

bool isDigitCode(uint32_t code) { return code >= '0' && code <= '9'; }

bool isLetterOrDigit(uint32_t code) { return code != 0 && (isDigitCode(code) || qzx::unicode::isLetter(code)); }

/// The stray glyphs (countStrayGlyphs) of one word, its character codes.
int32_t strayGlyphsOfWord(const std::vector<uint32_t>& word) {
    // The marks a glyph broken apart reads as, which no word or number holds
    // between its letters and digits.
    constexpr std::u16string_view kBrokenGlyphMarks = u"()<>[]{}|\\!?;*^~\"\u00F7";
    // The small letters a digit reads as: a one's flag and foot read t, i or
    // l, a zero o, a five s, a two z, a six b, a nine g or q.
    constexpr std::u16string_view kDigitLikeSmallLetters = u"ilotszbgq";
    const auto smallLetters =
        std::count_if(word.begin(), word.end(), [](uint32_t code) { return qzx::unicode::isLower(code); });
    int32_t stray = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const uint32_t code = word[i];
        const uint32_t before = i > 0 ? word[i - 1] : 0, after = i + 1 < word.size() ? word[i + 1] : 0;
        const bool between = isLetterOrDigit(before) && isLetterOrDigit(after);
        const bool besideDigit = isDigitCode(before) || isDigitCode(after);
        if (code == '\'') {
            stray += between && (besideDigit || (qzx::unicode::isLower(before) && qzx::unicode::isUpper(after)));
        } else if (code == '@') {
            stray += (isDigitCode(before) && !isLetterOrDigit(after)) || (isDigitCode(after) && !isLetterOrDigit(before));
        } else if (qzx::unicode::isLower(code)) {
            stray += smallLetters == 1 && besideDigit && kDigitLikeSmallLetters.find(char16_t(code)) != std::u16string_view::npos;
        } else if (code <= 0xFFFF && kBrokenGlyphMarks.find(char16_t(code)) != std::u16string_view::npos) {
            stray += between;
        }
    }
    return stray;
}

/// One glyph of a read (white space left out): its code, score and columns,
/// and the character it stands for.
struct PlacedGlyph {
    uint32_t code = 0;
    float score = 0.0f;
    int32_t left = 0;
    int32_t right = 0;
    const TarvicChar* character = nullptr;
};

/// The glyphs of a read of one line, left to right; empty when the read holds
/// another count of blocks or lines.
std::vector<PlacedGlyph> glyphsOfOneLine(const TarvicResult& result) {
    std::vector<PlacedGlyph> glyphs;
    if (result.blocks_.size() != 1 || result.blocks_.front().lines_.size() != 1) return glyphs;
    for (const TarvicChar& c : result.blocks_.front().lines_.front().chars_) {
        const uint32_t code = static_cast<uint16_t>(c.value_);
        if (!isOcrWhitespace(code)) glyphs.push_back({code, c.score_, c.box_.x, c.box_.x + c.box_.width, &c});
    }
    return glyphs;
}

/// True when the two reads of one line hold different glyphs at one place or
/// more and the first is the surer at each (keepsFirstRead).
bool firstWinsEachDifferingPlace(const TarvicResult& first, const TarvicResult& second) {
    const std::vector<PlacedGlyph> a = glyphsOfOneLine(first), b = glyphsOfOneLine(second);
    if (a.empty() || b.empty()) return false;
    // A place: the glyphs of both reads joined by overlapping columns, each
    // pair over more than kSamePlaceOverlap of the narrower glyph.
    const size_t n = a.size() + b.size();
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = i;
    const auto root = [&parent](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            const int32_t overlap = std::min(a[i].right, b[j].right) - std::max(a[i].left, b[j].left);
            const int32_t narrower = std::min(a[i].right - a[i].left, b[j].right - b[j].left);
            if (overlap > 0 && float(overlap) > kSamePlaceOverlap * float(narrower)) {
                parent[root(i)] = root(a.size() + j);
            }
        }
    }
    struct Place {
        std::vector<uint32_t> codes[2];
        float least[2] = {1.0f, 1.0f};
        int32_t width[2] = {0, 0};
    };
    std::vector<Place> places(n);
    for (size_t i = 0; i < n; ++i) {
        const bool inSecond = i >= a.size();
        const PlacedGlyph& g = inSecond ? b[i - a.size()] : a[i];
        Place& place = places[root(i)];
        place.codes[inSecond].push_back(g.code);
        place.least[inSecond] = std::min(place.least[inSecond], g.score);
        place.width[inSecond] = std::max(place.width[inSecond], g.right - g.left);
    }
    // The usual width of the second read's digits.
    std::vector<int32_t> digitWidths;
    for (const PlacedGlyph& g : b) {
        if (isDigitCode(g.code)) digitWidths.push_back(g.right - g.left);
    }
    const int32_t digitWidth = digitWidths.size() >= 2 ? upperMedian(std::move(digitWidths)) : 0;
    const auto isMark = [](uint32_t code) { return code == ',' || code == '.'; };
    bool differs = false;
    for (const Place& place : places) {
        if (place.codes[0].empty() && place.codes[1].empty()) continue;
        // A glyph that only one read holds (a speck, a mark lost) is weighed
        // by no score here.
        if (place.codes[0].empty() || place.codes[1].empty()) return false;
        if (place.codes[0] == place.codes[1]) continue;
        // A number's mark the second read ran into the digit beside it: one
        // digit there, wider than its fellows by kMergedMarkWidth, where the
        // first read holds the mark and the digit.
        const std::vector<uint32_t>& pair = place.codes[0];
        if (digitWidth > 0 && place.codes[1].size() == 1 && isDigitCode(place.codes[1][0]) && pair.size() == 2 &&
            ((isMark(pair[0]) && isDigitCode(pair[1])) || (isDigitCode(pair[0]) && isMark(pair[1]))) &&
            float(place.width[1]) >= kMergedMarkWidth * float(digitWidth)) {
            differs = true;
            continue;
        }
        if (place.least[0] < kKeptPlaceLeastScore || place.least[0] <= place.least[1] + kKeptPlaceScoreGap) {
            return false;
        }
        differs = true;
    }
    return differs;
}

}  // namespace

bool addsStopsOnTheBaseline(const TarvicResult& first, const TarvicResult& second) {
    const std::vector<PlacedGlyph> a = glyphsOfOneLine(first), b = glyphsOfOneLine(second);
    if (a.empty() || b.size() <= a.size()) return false;
    std::vector<uint32_t> firstWithout, without;
    for (const PlacedGlyph& g : a) {
        if (g.code != '.') firstWithout.push_back(g.code);
    }
    std::vector<const TarvicChar*> stops;
    std::vector<int32_t> bottoms, heights;
    for (const PlacedGlyph& g : b) {
        if (g.code == '.') {
            stops.push_back(g.character);
            continue;
        }
        without.push_back(g.code);
        bottoms.push_back(g.character->box_.y + g.character->box_.height);
        heights.push_back(g.character->box_.height);
    }
    if (stops.empty() || bottoms.empty() || without != firstWithout) return false;
    const int32_t baseline = upperMedian(bottoms), height = upperMedian(heights);
    for (const TarvicChar* stop : stops) {
        const int32_t bottom = stop->box_.y + stop->box_.height;
        if (!stop->certain_ || float(std::abs(bottom - baseline)) > kStopOnBaselineShare * float(height) ||
            float(stop->box_.height) > kStopHeightShare * float(height)) {
            return false;
        }
    }
    return true;
}

int32_t countStrayGlyphs(const TarvicResult& result) {
    int32_t stray = 0;
    std::vector<uint32_t> word;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            for (const TarvicChar& c : line.chars_) {
                const uint32_t code = static_cast<uint16_t>(c.value_);
                if (!isOcrWhitespace(code)) {
                    word.push_back(code);
                    continue;
                }
                stray += strayGlyphsOfWord(word);
                word.clear();
            }
            stray += strayGlyphsOfWord(word);
            word.clear();
        }
    }
    return stray;
}

bool readsStrayGlyphsAgain(cv::Size size, const TarvicResult& result, int documentType) {
    if (documentType == kZoneDocumentType || int64_t(size.width) * size.height > kSmallTextMaxPixels) return false;
    return countStrayGlyphs(result) > 0;
}

bool takesLargestRead(int32_t strays, int32_t glyphs, const TarvicResult& largest) {
    if (largest.blocks_.empty() || countStrayGlyphs(largest) >= strays) return false;
    return float(std::abs(tallyRead(largest).glyphs - glyphs)) <= kLargestReadGlyphShare * float(glyphs);
}

bool keepsFirstRead(const TarvicResult& first, const TarvicResult& second, bool sameTurn) {
    const ReadTally a = tallyRead(first), b = tallyRead(second);
    if (a.glyphs == 0) return false;
    // Where the two reads of a line differ, the glyphs each read holds there
    // are weighed against each other: a glyph broken or run together at
    // twice the size ("u" read "ti", "tf" read as one glyph, "h" read "/1")
    // or read as its look-alike ("t" read "l", "J" read "I", "p" read "D")
    // scores below the first read's glyph at its place.
    if (sameTurn && firstWinsEachDifferingPlace(first, second)) return true;
    // Of reads as long, or the second longer by the pieces of a broken
    // glyph, the one with fewer stray glyphs is kept, whatever the scores or
    // the spaces: the pieces read as marks beside each other's letters and
    // digits, and may stand a gap apart.
    if (b.glyphs >= a.glyphs && b.glyphs <= a.glyphs + kKeptReadExtraPieces) {
        const int32_t strayFirst = countStrayGlyphs(first), straySecond = countStrayGlyphs(second);
        if (strayFirst != straySecond) return strayFirst < straySecond;
    }
    if (b.glyphs < a.glyphs || b.glyphs > a.glyphs + kKeptReadExtraPieces || a.spaces != b.spaces) return false;
    if (addsStopsOnTheBaseline(first, second)) return false;
    // The pieces of a broken glyph may read surer than the whole (a stem read
    // '1'): the means weigh reads of as many glyphs only.
    if (a.glyphs == b.glyphs && a.sum / float(a.glyphs) <= b.sum / float(b.glyphs)) return false;
    return a.least > b.least + kKeptReadLeastScoreGap;
}

bool readsBlurredTextAgain(cv::Size size, const TarvicResult& result, int documentType) {
    if (result.blocks_.empty() || readsSmallText(size, result, documentType)) return false;
    if (documentType == kZoneDocumentType || int64_t(size.width) * size.height > kSmallTextMaxPixels) return false;
    std::vector<int32_t> heights;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) heights.push_back(lineHeightAcross(line));
    }
    return !heights.empty() && upperMedian(std::move(heights)) < kBlurredTextLineHeight;
}

bool takesBlurredTextRead(const TarvicResult& first, const TarvicResult& second, bool sameTurn) {
    if (keepsFirstRead(first, second, sameTurn)) return false;
    const ReadTally a = tallyRead(first), b = tallyRead(second);
    return b.glyphs <= a.glyphs && float(b.glyphs) >= kBlurredReadLeastGlyphShare * float(a.glyphs) &&
           b.spaces <= a.spaces && countStrayGlyphs(second) <= countStrayGlyphs(first);
}

void keepFirstStemCase(const TarvicResult& first, TarvicResult& second) {
    std::vector<const TarvicLine*> a;
    std::vector<TarvicLine*> b;
    for (const TarvicBlock& block : first.blocks_) {
        for (const TarvicLine& line : block.lines_) a.push_back(&line);
    }
    for (TarvicBlock& block : second.blocks_) {
        for (TarvicLine& line : block.lines_) b.push_back(&line);
    }
    if (a.size() != b.size()) return;
    const auto isStem = [](int32_t code) { return code == 'I' || code == 'l'; };
    const auto isLetter = [](int32_t code) { return code > 0 && qzx::unicode::isLetter(uint32_t(code)); };
    const auto lower = [](int32_t code) { return qzx::unicode::toLower(uint32_t(code)); };
    const auto isStop = [](int32_t code) { return code == '.' || code == ':' || code == ',' || code == ';'; };
    const auto isStemOrHook = [&isStem](int32_t code) { return isStem(code) || code == 'J' || code == 'i'; };
    // Elsewhere the first read's glyph stands only where it read surer, and
    // the two are the same letter of another case, two stops, or a stem and
    // a hooked or dotted stem.
    const auto keepsSurerFirst = [&](const TarvicChar& was, const TarvicChar& c) {
        if (was.score_ <= c.score_) return false;
        if (isLetter(was.value_) && isLetter(c.value_) && lower(was.value_) == lower(c.value_)) return true;
        return (isStop(was.value_) && isStop(c.value_)) || (isStemOrHook(was.value_) && isStemOrHook(c.value_));
    };
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]->chars_.size() != b[i]->chars_.size()) continue;
        auto next = b[i]->chars_.begin();
        for (const TarvicChar& was : a[i]->chars_) {
            TarvicChar& c = *next++;
            if (c.value_ == was.value_) continue;
            if (!(isStem(c.value_) && isStem(was.value_)) && !keepsSurerFirst(was, c)) continue;
            const int32_t overlap = std::min(was.box_.x + was.box_.width, c.box_.x + c.box_.width) -
                                    std::max(was.box_.x, c.box_.x);
            if (overlap <= 0) continue;
            c.value_ = was.value_;
            c.score_ = was.score_;
            c.certain_ = was.certain_;
            c.candidates_ = was.candidates_;
        }
    }
}

float textSharpness(const cv::Mat& gray, const cv::Rect& box) {
    const cv::Rect b = box & cv::Rect(0, 0, gray.cols, gray.rows);
    if (b.empty()) return 0.0f;
    std::vector<int32_t> histogram;
    computeHistogram(histogram, gray(b), 256, 1);
    const int64_t n = int64_t(b.area());
    const int low = AdvancedImageProcessor::lowLevel(histogram, n);
    const int high = AdvancedImageProcessor::highLevel(histogram, n, low);
    return AdvancedImageProcessor::sharpness(gray, b, low, high);
}

void shrinkBoxes(TarvicResult& result, int32_t factor) {
    const auto shrink = [factor](cv::Rect& box) {
        const int32_t left = box.x / factor, top = box.y / factor;
        box = cv::Rect(left, top, (box.x + box.width + factor - 1) / factor - left,
                       (box.y + box.height + factor - 1) / factor - top);
    };
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            for (TarvicChar& c : line.chars_) shrink(c.box_);
        }
    }
    result.calculateBox();
}

void halveBoxes(TarvicResult& result) { shrinkBoxes(result, 2); }

int32_t smallTextScale(float sharpness) {
    return sharpness >= AdvancedImageProcessor::kSharpEdges ? kSharpSmallTextScale : 2;
}

bool TarvicEngine::readOnce(const cv::Mat& image, const TarvicEngineOptions& options, OcrEngineDelegate& delegate,
                            bool show, TarvicResult& result, bool& flipped, cv::Mat& gray, double zoneGain) {
    if (image.channels() > 1) {
        if (options.colorDropoutEnabled_) {
            mv::convertToGrayWithSaturation(image, gray);
        } else {
            mv::convertToGray(image, gray, 28);
        }
    } else {
        gray = image;
    }
    // The zone model reads its own page (ZonePage.h). Dark ink on even white
    // paper already, it takes the place of the advanced image processing:
    // tone-mapped once more, zones read worse (spaces put beside narrow
    // letters, more noise kept; tools/tarvic-models/measured.txt).
    const bool zone = options.documentType_ == kZoneDocumentType;
    const cv::Mat taken = gray;
    if (zone) gray = zonePage(gray, nullptr, zoneGain);
    if (delegate.cancel_.load()) return false;
    if (delegate.pAnalyzer_) delegate.pAnalyzer_->beginRun(gray);

    TarvicImageSet images(image, gray, gray);
    if (options.advancedImageProcessingEnabled_ && !zone &&
        !AdvancedImageProcessor::process(images, options, &delegate)) {
        return false;
    }
    if (delegate.cancel_.load()) return false;
    images.imageFlipped_ = false;
    if (show) delegate.showImage(images.processedImage_);

    TarvicCharRecognitionProcessor* processor = storage_->processorFor(options);
    if (!processor) return false;
    processor->run(result, images, options, delegate);
    if (delegate.cancel_.load()) return false;

    for (auto& postProcessor : postProcessors_) {
        runPostProcessor(*postProcessor, result, images, options, delegate);
        if (delegate.cancel_.load()) return false;
    }
    // Pieces of a zone's lines joined to them, characters too many taken
    // out and glyphs run together cut apart where a line's length misses the
    // zone's width (ZoneLines.h), a line still off its width read again cell
    // by cell and every character of the zone's lines read a second time
    // from its cell on the page smoothed least (ZoneCells.h), a Q without
    // its tail read as its O or G and a '<' as high as its line's glyphs as
    // its best other candidate on that page, then O and 0
    // by their height in the line (ZoneRoundGlyphs.h), then each place held
    // to its field's kind and an O or 0 turned, or else a candidate nearly
    // as sure as the glyph's class taken, where that alone makes the failing
    // check digits hold (ZoneFields.h).
    if (zone) {
        joinZonePieces(result);
        trimZoneLines(result);
        splitZoneWideChars(result, storage_.get(), images, options);
        readZoneCells(result, storage_.get(), images, options);
        // The faint page lies as the read does: turned with it when the
        // upside-down reading was kept.
        cv::Mat faint = zonePage(taken, nullptr, kZoneFaintGain);
        if (images.imageFlipped_) turnGrayHalfTurn(faint);
        readZoneCellsAgain(result, storage_.get(), TarvicImageSet(images.image_, faint, faint), options);
        settleTailedGlyphs(result, faint);
        settleFillerGlyphs(result, faint);
        RoundGlyphMargins margins;
        settleRoundGlyphs(result, images.processedImage_, &margins);
        settleZoneFields(result);
        settleZoneRoundChecks(result, margins);
        settleZoneCheckTies(result);
    }
    flipped = images.imageFlipped_;
    return true;
}

bool TarvicEngine::readField(const cv::Mat& image, const TarvicEngineOptions& options, OcrEngineDelegate& delegate,
                            bool show, TarvicResult& result, bool& flipped) {
    cv::Mat gray;
    if (!readOnce(image, options, delegate, show, result, flipped, gray)) return false;
    const float sharpness = textSharpness(gray, result.box_);
    const bool small = readsSmallText(image.size(), result, options.documentType_) &&
                       (result.blocks_.empty() || result.lowLinesDropped_ > 0 ||
                        sharpness <= AdvancedImageProcessor::kBlurredEdges);
    const bool blurred = !small && readsBlurredTextAgain(image.size(), result, options.documentType_) &&
                         sharpness <= AdvancedImageProcessor::kBlurredEdges;
    const bool stray = readsStrayGlyphsAgain(image.size(), result, options.documentType_);
    if (!small && !blurred && !stray) return true;
    // The image read again at `scale` times its size, bicubic.
    const auto readScaled = [&](double scale, TarvicResult& read, bool& readFlipped) {
        cv::Mat scaled, scaledGray;
        cv::resize(image, scaled, cv::Size(), scale, scale, cv::INTER_CUBIC);
        return readOnce(scaled, options, delegate, false, read, readFlipped, scaledGray);
    };
    TarvicResult second;
    bool secondFlipped = false;
    const int32_t scale = small ? smallTextScale(sharpness) : 2;
    if (!readScaled(double(scale), second, secondFlipped)) return !delegate.cancel_.load();
    if (second.blocks_.empty()) return true;
    // The boxes are brought back to the image's pixels first: the choice
    // weighs the glyphs of both reads at their places.
    shrinkBoxes(second, scale);
    const bool taken = small     ? !keepsFirstRead(result, second, secondFlipped == flipped)
                       : blurred ? takesBlurredTextRead(result, second, secondFlipped == flipped) ||
                                       (stray && countStrayGlyphs(second) < countStrayGlyphs(result))
                                 : countStrayGlyphs(second) < countStrayGlyphs(result);
    if (!taken) return true;
    const bool again = small && readsStrayGlyphsAgain(cv::Size(scale * image.cols, scale * image.rows), second,
                                                      options.documentType_);
    const int32_t strays = countStrayGlyphs(second), glyphs = tallyRead(second).glyphs;
    if (blurred && secondFlipped == flipped) keepFirstStemCase(result, second);
    takeRead(result, flipped, second, secondFlipped);
    if (!again) return true;
    TarvicResult third;
    bool thirdFlipped = false;
    if (!readScaled(4.0, third, thirdFlipped)) return !delegate.cancel_.load();
    if (takesLargestRead(strays, glyphs, third)) {
        halveBoxes(third);
        halveBoxes(third);
        takeRead(result, flipped, third, thirdFlipped);
    }
    return true;
}

OcrResult TarvicEngine::recognize(const cv::Mat& image, const TarvicEngineOptions& options,
                                  OcrEngineDelegate& delegate) {
    if (!storage_) {
        qzx::log(qzx::kLogError, "func", "line", 51, "TARVIC model not loaded");
        return OcrResult();
    }
    const int type = image.type();
    if (image.empty() || (type != CV_8UC1 && type != CV_8UC3 && type != CV_8UC4)) {
        qzx::log(qzx::kLogError, "func", "line", 56, "image of type %d and size %dx%d cannot be read", type,
                 image.cols, image.rows);
        return OcrResult();
    }
    TarvicResult result;
    bool flipped = false;
    cv::Mat gray;
    if (options.documentType_ == kZoneDocumentType) {
        // The zone's page read with each gain in turn until a read agrees
        // with the layout; the best read is kept.
        int32_t best = 0;
        for (size_t g = 0; g < std::size(kZoneReadingGains); ++g) {
            TarvicResult read;
            bool readFlipped = false;
            if (!readOnce(image, options, delegate, g == 0, read, readFlipped, gray, kZoneReadingGains[g])) {
                if (g == 0 || delegate.cancel_.load()) return OcrResult();
                break;
            }
            const int32_t agreement = zoneAgreement(read);
            if (g == 0 || agreement > best) {
                takeRead(result, flipped, read, readFlipped);
                best = agreement;
            }
            // A single line names no zone to agree with.
            if (best >= zoneFullAgreement(result) || zoneLineCount(result) < 2) break;
        }
        return toOcrResult(result, flipped, {0, 0}, options.maxCharAlternatives_);
    }
    if (!readField(image, options, delegate, true, result, flipped)) return OcrResult();
    // Turned text is read level.
    const float turn = textTurn(result);
    if (levelsTurn(turn)) {
        cv::Matx23d back;
        const cv::Mat level = levelImage(image, turn, back);
        TarvicResult levelled;
        bool levelledFlipped = false;
        if (!readField(level, options, delegate, false, levelled, levelledFlipped)) {
            if (delegate.cancel_.load()) return OcrResult();
        } else if (!levelled.blocks_.empty()) {
            mapBoxesBack(levelled, back, image.size());
            takeRead(result, flipped, levelled, levelledFlipped);
        }
    }
    return toOcrResult(result, flipped, {0, 0}, options.maxCharAlternatives_);
}

}  // namespace ocr
