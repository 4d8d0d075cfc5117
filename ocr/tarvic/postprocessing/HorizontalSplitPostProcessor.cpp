#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/engine/Components.h"
#include "ocr/tarvic/postprocessing/JoinRule.h"

namespace ocr {

namespace {

constexpr int32_t kDeleteCode = 127;
constexpr int32_t kInfinityCode = 0x221E;
/// An edge spans at most this many cut intervals.
constexpr int32_t kMaxSpan = 5;
/// A character whose graph needs more pieces classified is left alone.
constexpr size_t kMaxPieces = 100;
/// A piece of the cut graph lower than this is the edge of a stroke that its
/// columns grazed (the lower arc of a P's bowl read as '-'), not a glyph.
constexpr int32_t kMinPieceRows = 2;
/// Glyphs drawn as a stroke and a dot or as two dots.
constexpr std::u16string_view kDottedGlyphs = u"!?:;";
/// Marks that stand low in a line, well under its glyphs' height.
constexpr std::u16string_view kLowMarks = u"-_.,~";
/// The shifts of the equal-width trial's inner cuts, in the order tried.
constexpr int32_t kEqualCutShifts[] = {0, -1, 1, -2, 2};

bool touchesBorder(const cv::Rect& box, const cv::Mat& image) {
    return box.x == 0 || box.y == 0 || box.x + box.width == image.cols || box.y + box.height == image.rows;
}

/// The piece's bottom row lies at or above the middle of the whole's rows.
bool endsInUpperHalf(const cv::Rect& piece, const cv::Rect& whole) {
    return 2 * (piece.y + piece.height) <= 2 * whole.y + whole.height;
}

/// True when the run has ink in column a or column b of the piece between them.
bool reachesPieceSide(const TarvicRun& run, int32_t a, int32_t b) {
    return run.last >= a && run.first <= b && (run.first <= a || run.last >= b);
}

}  // namespace

TarvicShapeRef restrictShape(const TarvicShape& shape, const cv::Rect& box) {
    TarvicShapeRef out(new TarvicShape());
    for (const TarvicRun& run : shape.runs_) {
        if (run.row < box.y || run.row >= box.y + box.height) continue;
        if (run.last < box.x || run.first >= box.x + box.width) continue;
        out->runs_.push_back({std::max(run.first, box.x), std::min(run.last, box.x + box.width - 1), run.row});
    }
    return out;
}

TarvicChar makePiece(const TarvicChar& source, const cv::Rect& box) {
    TarvicChar piece;
    piece.line_ = source.line_;
    piece.box_ = box;
    piece.shape_ = source.shape_ ? restrictShape(*source.shape_, box) : TarvicShapeRef(new TarvicShape());
    return piece;
}

ShapeBounds::ShapeBounds(const TarvicShape& shape, cv::Size image) : shape_(shape) {
    int32_t minX = image.width, minY = image.height, maxX = 0, maxY = 0;
    for (const TarvicRun& run : shape.runs_) {
        minX = std::min(minX, run.first);
        minY = std::min(minY, run.row);
        maxX = std::max(maxX, run.last + 1);
        maxY = std::max(maxY, run.row + 1);
    }
    box_ = cv::Rect(minX, minY, maxX - minX, maxY - minY);
}

cv::Rect ShapeBounds::pieceBox(int32_t a, int32_t b) const {
    const cv::Rect& B = box_;
    if (b < a || shape_.runs_.empty() || B.x > a || B.x + B.width <= b || B.height <= 0) return {};
    std::vector<int32_t> rows(size_t(B.height), 0);
    // Rows with ink in the piece's first or last column: where a stroke of
    // a neighbour runs into the piece through the cut.
    std::vector<bool> atSide(size_t(B.height), false);
    // Each row's leftmost and rightmost inked column within the piece.
    std::vector<int32_t> inkLeft(size_t(B.height), std::numeric_limits<int32_t>::max());
    std::vector<int32_t> inkRight(size_t(B.height), std::numeric_limits<int32_t>::min());
    for (const TarvicRun& run : shape_.runs_) {
        const int32_t r = run.row - B.y;
        if (r < 0 || r >= B.height) continue;
        rows[size_t(r)] += std::max(std::min(run.last, b) - std::max(run.first, a), 0);
        if (reachesPieceSide(run, a, b)) atSide[size_t(r)] = true;
        const int32_t first = std::max(run.first, a), last = std::min(run.last, b);
        if (last >= first) {
            inkLeft[size_t(r)] = std::min(inkLeft[size_t(r)], first);
            inkRight[size_t(r)] = std::max(inkRight[size_t(r)], last);
        }
    }
    const float cols = float(b - a + 1);
    const float limit = cols / float(B.height) < 0.2f ? 0.5f : 0.25f;
    const int32_t thr = int32_t(0.1f * cols);
    const int32_t half = int32_t(0.5f * float(B.height));

    // Thin rows at the bottom (a serif or the foot of the next glyph) go,
    // up to the first row whose ink keeps clear of both sides of the piece:
    // that is the glyph's own stroke (the stem of a 4 or a T below its
    // bar), not a neighbour's foot cut off with the piece.
    int32_t bottom = B.y + B.height;
    int32_t thin = 0;
    for (int32_t i = B.height; i >= half + 1; --i) {
        const int32_t v = rows[size_t(i - 1)];
        thin = v > thr ? 0 : thin + 1;
        if (float(v) / cols > limit) break;
        if (v > 0 && !atSide[size_t(i - 1)]) break;
        if (i >= 2 && rows[size_t(i - 2)] <= thr && thin > 2) bottom = B.y + i - 1;
    }
    // Empty rows at the top go.
    int32_t top = B.y;
    int32_t sum = 0, empty = 0;
    for (int32_t t = 0; t < half; ++t) {
        sum += rows[size_t(t)];
        empty = rows[size_t(t)] != 0 ? 0 : empty + 1;
        if (float(sum) > 0.01f * float(B.width) * float(B.height)) break;
        if (empty > 5) top = B.y + t;
    }
    // A neighbour's stroke cut off into a top corner of the piece (the hook
    // of an f beside an x): the first ink from the top, above an empty row in
    // the upper half, all of it running out through one side of the piece
    // and keeping to the third of the piece's width at that side, goes.
    int32_t inked = 0;
    while (inked < half && rows[size_t(inked)] == 0) ++inked;
    const float third = cols / 3.0f;
    // A narrow piece's third is a stroke of its own (the top of a t).
    bool leftCorner = cols >= kCornerPieceWidthShare * float(B.height), rightCorner = leftCorner;
    for (int32_t t = inked; t < half; ++t) {
        if (rows[size_t(t)] == 0) {
            if (t > inked && (leftCorner || rightCorner)) top = std::max(top, B.y + t);
            break;
        }
        const bool side = atSide[size_t(t)];
        leftCorner = leftCorner && side && float(inkRight[size_t(t)] - a + 1) <= third;
        rightCorner = rightCorner && side && float(b - inkLeft[size_t(t)] + 1) <= third;
        if (!leftCorner && !rightCorner) break;
    }

    int32_t x0 = std::numeric_limits<int32_t>::max(), y0 = x0;
    int32_t x1 = std::numeric_limits<int32_t>::min(), y1 = x1;
    for (const TarvicRun& run : shape_.runs_) {
        const int32_t first = std::max(run.first, a), last = std::min(run.last, b);
        if (last <= first || run.row < top || run.row >= bottom) continue;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, run.row);
        y1 = std::max(y1, run.row);
    }
    if (x1 < x0) return {};
    return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

cv::Rect withoutBarEnds(const TarvicShape& shape, const cv::Rect& box) {
    if (box.width <= 0 || box.height <= 0) return box;
    const int32_t band = int32_t(kBarEndBand * float(box.height));
    // Per column of the box: 0 no ink, 1 ink above and below the middle
    // rows only, 2 ink in the middle rows.
    std::vector<int32_t> ink(size_t(box.width), 0);
    bool barLeft = false, barRight = false;
    for (const TarvicRun& run : shape.runs_) {
        const int32_t r = run.row - box.y;
        if (r < 0 || r >= box.height) continue;
        const int32_t first = std::max(run.first, box.x), last = std::min(run.last, box.x + box.width - 1);
        const int32_t kind = r >= band && r < box.height - band ? 2 : 1;
        for (int32_t x = first; x <= last; ++x) ink[size_t(x - box.x)] = std::max(ink[size_t(x - box.x)], kind);
        if (r < band && first == box.x) barLeft = true;
        if (r < band && last == box.x + box.width - 1) barRight = true;
    }
    // The outer columns hold the bars' ends.
    if (!barLeft || !barRight) return box;
    const int32_t most = int32_t(kBarEndWidthShare * float(box.width));
    int32_t left = 0, right = box.width - 1;
    while (left <= most && ink[size_t(left)] == 1) ++left;
    while (box.width - 1 - right <= most && ink[size_t(right)] == 1) --right;
    if (left == 0 || right == box.width - 1 || left > most || box.width - 1 - right > most) return box;
    return cv::Rect(box.x + left, box.y, right - left + 1, box.height);
}

cv::Rect withoutHangingTop(const TarvicShape& shape, const cv::Rect& box) {
    if (box.width <= 0 || box.height <= 0) return box;
    const int32_t middle = box.x + box.width / 2;
    // Per row of the box: its leftmost and rightmost inked column.
    std::vector<int32_t> left(size_t(box.height), INT32_MAX), right(size_t(box.height), -1);
    for (const TarvicRun& run : shape.runs_) {
        const int32_t r = run.row - box.y;
        if (r < 0 || r >= box.height || run.last < box.x || run.first >= box.x + box.width) continue;
        left[size_t(r)] = std::min(left[size_t(r)], std::max(run.first, box.x));
        right[size_t(r)] = std::max(right[size_t(r)], std::min(run.last, box.x + box.width - 1));
    }
    int32_t hanging = 0;
    while (hanging < box.height && right[size_t(hanging)] <= middle) ++hanging;
    if (hanging < kHangingTopRows || float(hanging) > kHangingTopShare * float(box.height) || left[0] != box.x)
        return box;
    int32_t foot = hanging - 1;
    while (foot > 0 && right[size_t(foot)] < 0) --foot;
    const int32_t bodyLeft = *std::min_element(left.begin() + hanging, left.end());
    if (bodyLeft >= left[size_t(foot)]) return box;
    return cv::Rect(box.x, box.y + hanging, box.width, box.height - hanging);
}

bool takesHangFreeReading(const TarvicChar& hangFree, const TarvicChar& piece) {
    return charCode(hangFree.value_) == u'o' && hangFree.score_ >= kHungRingScore &&
           pathValue(hangFree) > pathValue(piece);
}

bool takesBarFreeReading(const TarvicChar& barFree, const TarvicChar& span) {
    return barFree.value_ >= 0 && kRoundUnderBars.find(charCode(barFree.value_)) != std::u16string_view::npos &&
           barFree.score_ >= kRoundUnderBarsScore && pathValue(barFree) > pathValue(span);
}

namespace {

/// The runs of the rows in the lower 60 percent of the character's box, by row.
std::map<int32_t, std::vector<TarvicRun>> lowerRows(const TarvicChar& c) {
    const int32_t firstRow = c.box_.y + c.box_.height * 4 / 10;
    std::map<int32_t, std::vector<TarvicRun>> rows;
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row >= firstRow && run.row < c.box_.y + c.box_.height) rows[run.row].push_back(run);
    }
    return rows;
}

}  // namespace

ThreeStems measureThreeStems(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height <= 0) return {};
    std::map<int32_t, std::vector<TarvicRun>> rows = lowerRows(c);
    std::vector<int32_t> left, right, middle;
    for (auto& [row, runs] : rows) {
        if (runs.size() != 3) continue;
        std::sort(runs.begin(), runs.end(), [](const TarvicRun& a, const TarvicRun& b) { return a.first < b.first; });
        left.push_back(runs[1].first - runs[0].last - 1);
        right.push_back(runs[2].first - runs[1].last - 1);
        middle.push_back(runs[1].first - c.box_.x);
    }
    if (left.empty() || 4 * int32_t(left.size()) < c.box_.height) return {};
    return {int32_t(left.size()), upperMedian(left), upperMedian(right), upperMedian(middle)};
}

namespace {

/// How much lighter the first counter's bridge stands than the second's, as
/// shares of the contrast: over the whole counters (first) and over their
/// right halves (second); zeros where nothing is measured (see
/// measureLooseJoin).
std::pair<float, float> measureJoinShares(const TarvicChar& c, const cv::Mat& image) {
    const cv::Rect& b = c.box_;
    if (!c.shape_ || b.height <= 0 || image.type() != CV_8UC1 || b.x < 0 || b.y < 0 || b.x + b.width > image.cols ||
        b.y + b.height > image.rows) {
        return {0.0f, 0.0f};
    }
    std::map<int32_t, std::vector<TarvicRun>> rows = lowerRows(c);
    // The columns of the two counters, from the rows of three runs.
    std::vector<int32_t> ends[4];
    for (auto& [row, runs] : rows) {
        if (runs.size() != 3) continue;
        std::sort(runs.begin(), runs.end(), [](const TarvicRun& p, const TarvicRun& q) { return p.first < q.first; });
        ends[0].push_back(runs[0].last + 1);
        ends[1].push_back(runs[1].first - 1);
        ends[2].push_back(runs[1].last + 1);
        ends[3].push_back(runs[2].first - 1);
    }
    if (ends[0].empty() || 4 * int32_t(ends[0].size()) < b.height) return {0.0f, 0.0f};
    const int32_t a0 = upperMedian(ends[0]), a1 = upperMedian(ends[1]);
    const int32_t b0 = upperMedian(ends[2]), b1 = upperMedian(ends[3]);
    if (a1 < a0 || b1 < b0) return {0.0f, 0.0f};
    // The arches lie in the rows above those measured for the stems.
    const int32_t top = b.y, bottom = b.y + b.height * 4 / 10;
    if (bottom - top < 2) return {0.0f, 0.0f};
    // The lightest column of a counter's bridge, or of its right half:
    // per column, its darkest pixel over the top rows.
    const auto weakest = [&image, top, bottom](int32_t first, int32_t last, bool half) {
        int32_t weak = 0;
        for (int32_t x = half ? first + (last - first + 1) / 2 : first; x <= last; ++x) {
            int32_t darkest = 255;
            for (int32_t y = top; y < bottom; ++y) darkest = std::min(darkest, int32_t(image.at<uint8_t>(y, x)));
            weak = std::max(weak, darkest);
        }
        return weak;
    };
    std::vector<int32_t> ink, all;
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row < b.y || run.row >= b.y + b.height) continue;
        for (int32_t x = std::max(run.first, b.x); x <= std::min(run.last, b.x + b.width - 1); ++x) {
            ink.push_back(image.at<uint8_t>(run.row, x));
        }
    }
    for (int32_t y = b.y; y < b.y + b.height; ++y) {
        for (int32_t x = b.x; x < b.x + b.width; ++x) all.push_back(image.at<uint8_t>(y, x));
    }
    if (ink.empty()) return {0.0f, 0.0f};
    std::sort(all.begin(), all.end());
    const int32_t paper = all[all.size() * 9 / 10], inkLevel = upperMedian(ink);
    if (paper - inkLevel < kDotMinContrast) return {0.0f, 0.0f};
    const int32_t whole = weakest(a0, a1, false) - weakest(b0, b1, false);
    const int32_t right = weakest(a0, a1, true) - weakest(b0, b1, true);
    return {float(whole) / float(paper - inkLevel), float(right) / float(paper - inkLevel)};
}

}  // namespace

float measureLooseJoin(const TarvicChar& c, const cv::Mat& image) {
    const auto [whole, right] = measureJoinShares(c, image);
    return std::min(whole, right);
}

float measureOpenTop(const TarvicChar& c, const cv::Mat& image) {
    return -measureJoinShares(c, image).first;
}

ClosedFeet measureClosedFeet(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height <= 0) return {};
    std::map<int32_t, std::vector<TarvicRun>> rows = lowerRows(c);
    // The middle columns of the counters in the rows of three runs.
    std::vector<int32_t> left, right;
    int32_t lowest = -1;
    for (auto& [row, runs] : rows) {
        if (runs.size() != 3) continue;
        std::sort(runs.begin(), runs.end(), [](const TarvicRun& a, const TarvicRun& b) { return a.first < b.first; });
        left.push_back(runs[0].last + 1 + (runs[1].first - runs[0].last - 1) / 2);
        right.push_back(runs[1].last + 1 + (runs[2].first - runs[1].last - 1) / 2);
        lowest = row;
    }
    if (left.empty() || 4 * int32_t(left.size()) < c.box_.height) return {};
    const int32_t leftMiddle = upperMedian(left), rightMiddle = upperMedian(right);
    ClosedFeet feet;
    for (const auto& entry : rows) {
        if (entry.first <= lowest) continue;
        const std::vector<TarvicRun>& runs = entry.second;
        const auto covers = [&runs](int32_t column) {
            return std::any_of(runs.begin(), runs.end(),
                               [column](const TarvicRun& r) { return r.first <= column && column <= r.last; });
        };
        feet.left += covers(leftMiddle);
        feet.right += covers(rightMiddle);
    }
    return feet;
}

bool closesOneFoot(const ClosedFeet& feet, int32_t height) {
    const auto closed = [height](int32_t rows) { return float(rows) >= kClosedFootShare * float(height); };
    return closed(feet.left) != closed(feet.right);
}

bool isUnsureLetter(const TarvicChar& c, const TarvicEngineOptions& options) {
    if (c.value_ < 0) return false;
    const uint16_t code = charCode(c.value_);
    if (qzx::unicode::isUpper(code)) return !keepsCertainReadings(options) && c.score_ < kUnsureCapitalScore;
    if (qzx::unicode::isDigit(code)) return !keepsCertainReadings(options) && c.score_ < kUnsureDigitScore;
    return qzx::unicode::isLower(code) && c.score_ < kUnsureLowerCaseScore;
}

bool raisesFirstStem(const TarvicChar& c) {
    if (c.value_ != 'm' || !c.shape_ || c.box_.height <= 0 || c.box_.width < 4) return false;
    std::map<int32_t, int32_t> rightmost;
    for (const TarvicRun& run : c.shape_->runs_) {
        auto [entry, added] = rightmost.try_emplace(run.row, run.last);
        if (!added) entry->second = std::max(entry->second, run.last);
    }
    const int32_t quarter = c.box_.x + c.box_.width / 4;
    int32_t rows = 0;
    for (int32_t row = c.box_.y; row < c.box_.y + c.box_.height; ++row) {
        const auto entry = rightmost.find(row);
        if (entry == rightmost.end()) continue;
        if (entry->second >= quarter) break;
        ++rows;
    }
    return float(rows) >= kRaisedFirstStemShare * float(c.box_.height);
}

bool isWiderThanItsFellows(const TarvicChar& c, const TarvicBlock& block) {
    if (c.value_ < 0 || kFellowWidthGlyphs.find(charCode(c.value_)) == std::u16string_view::npos) return false;
    std::vector<int32_t> widths;
    for (const TarvicLine& line : block.lines_) {
        for (const TarvicChar& k : line.chars_) {
            if (&k == &c || k.value_ != c.value_ || !k.certain_ || std::abs(k.box_.height - c.box_.height) > 1) continue;
            widths.push_back(k.box_.width);
        }
    }
    return !widths.empty() && float(c.box_.width) >= kFellowWidthShare * float(upperMedian(std::move(widths)));
}

bool isWideF(const TarvicChar& c) {
    return charCode(c.value_) == u'f' && float(c.box_.width) >= kWideFShare * float(c.box_.height);
}

bool isTallLowMark(const TarvicChar& c, const TarvicLine& line) {
    if (c.value_ < 0 || kLowMarks.find(charCode(c.value_)) == std::u16string_view::npos) return false;
    return float(c.box_.height) >= kTallMarkHeight * float(line.box_.height);
}

HorizontalSplitPostProcessor::HorizontalSplitPostProcessor(TarvicModelStorage* storage)
    : PostProcessor(storage),
      casePostProcessor_(std::make_unique<CasePostProcessor>(storage)),
      ratioPostProcessor_(std::make_unique<RatioPostProcessor>(storage)),
      merger_(std::make_unique<CharMerger>(storage)) {
    // A ring cut twice: its left arc, the top and bottom arcs between the
    // cuts (read as a colon) and its right arc.
    const std::set<std::u16string> round = {u"()", u"C)", u"(:)"};
    const std::set<std::u16string> dashes = {u"--", u"-_", u"_-", u"__"};
    confusables_ = {
        {'z', {u"z:"}},  {'4', {u"ct"}},  {'2', {u"2:"}},       {'0', round},   {'O', round},
        {'=', {u"=="}},  {'M', {u"I,I"}}, {'c', {u"(:"}},       {'-', dashes}, {'_', dashes},
        {'W', {u"VV", u"vV"}},   {'U', {u"lJ", u"IJ"}},  {'L', {u"I_", u"l_", u"1_"}},
    };
    // A P cut after its bars: the stem and bars read F, the bowl a bracket;
    // a b cut into a t and a bracket, likewise (an h cut into an f and a 1
    // is among the stem imitations).
    // A T cut through its bar reads as a 7 and a hyphen, the bar's right end.
    const std::pair<int32_t, std::u16string> imitations[] = {{'P', u"F)"}, {'b', u"t)"}, {'T', u"7-"}};
    for (const auto& [whole, pieces] : imitations) confusables_[whole].insert(pieces);
    // An r whose thin arm broke off its stem: the stem reads l, I, 1 or,
    // with its foot, J, and the arm a hyphen.
    for (const char16_t* pieces : {u"l-", u"I-", u"1-", u"J-"}) confusables_['r'].insert(pieces);
    // An L whose foot was cut off its stem: the foot, low and flat, reads a
    // hyphen or a full stop as well as a low line ("TOTAI." of TOTAL). Not
    // after a one: a one and the comma touching it read L as well ("1,722");
    // a one with a foot in two pieces is measured (isCutLFoot).
    for (const char16_t stem : std::u16string_view(u"Il")) {
        for (const char16_t foot : std::u16string_view(u"-.")) confusables_['L'].insert(std::u16string{stem, foot});
    }
    // A one-storey a read o, cut into its bowl's left arc, the ends of the
    // bowl's top and bottom (a colon) and its stem.
    confusables_['o'] = round;
    for (const char16_t* pieces : {u"(:1", u"(:l", u"(:I"}) confusables_['o'].insert(pieces);
    addStemImitations(confusables_);
}

void addStemImitations(std::map<int32_t, std::set<std::u16string>>& confusables) {
    const std::set<std::u16string> stems = {u"l1", u"lI", u"ll"};
    for (const int32_t glyph : {'u', 'n', 'h'}) confusables[glyph].insert(stems.begin(), stems.end());
    confusables['n'].insert({u"r1", u"rI", u"rl"});
    confusables['h'].insert(u"f1");
    // An H whose thin bar falls into a piece of its own: stem, hyphen, stem.
    for (const char16_t left : std::u16string_view(u"lI1")) {
        for (const char16_t right : std::u16string_view(u"lI1")) confusables['H'].insert(std::u16string{left, u'-', right});
    }
}

void HorizontalSplitPostProcessor::process(TarvicResult& result, const TarvicImageSet& images,
                                           const TarvicEngineOptions& options, OcrEngineDelegate& delegate) {
    stamp(kHorizontalSplitPostProcessor);
    if (!options.horizontalSplitPostprocessorEnabled_) return;
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            if (delegate.cancel_.load()) return;
            // Glyphs and pieces whose neighbourhood gives no baseline before
            // the blobs around them are read: their case came from the
            // classes alone. Measured at the line's first cut, before which
            // it stands as it came.
            std::unordered_set<const TarvicChar*> unplaced;
            bool cut = false;
            for (auto it = line.chars_.begin(); it != line.chars_.end();) {
                if (delegate.cancel_.load()) return;
                const TarvicChar& c = *it;
                const bool measurable = c.shape_ && !c.shape_->runs_.empty() && c.box_.width >= 10 &&
                                        c.box_.height >= 10 &&
                                        (options.cutoffCharFilterEnabled_ || !touchesBorder(c.box_, images.image_));
                const bool uncertain = c.value_ == kDeleteCode || c.value_ == kInfinityCode || !c.certain_ ||
                                       isUnsureLetter(c, options) || isTallLowMark(c, line) || isWideF(c) ||
                                       raisesFirstStem(c) || isWiderThanItsFellows(c, block);
                std::vector<TarvicChar> replacement;
                if (measurable) replacement = splitDotted(c, images, options);
                if (measurable && c.value_ == 'm' && replacement.empty()) replacement = splitTightRn(c, images, options);
                if (measurable && c.value_ == 'm' && !uncertain && replacement.empty()) {
                    replacement = splitClosedFoot(c, images, options);
                }
                if (measurable && uncertain && replacement.empty()) {
                    replacement = split(c, images, options);
                    splitDottedPieces(replacement, images, options);
                    splitTightRnPieces(replacement, images, options);
                }
                if (replacement.empty()) {
                    ++it;
                    continue;
                }
                if (!cut) {
                    for (const TarvicChar& other : line.chars_) {
                        if (!casePostProcessor_->estimateBaseline(other, options, true)) unplaced.insert(&other);
                    }
                    cut = true;
                }
                joinCutBars(replacement);
                std::vector<TarvicChar*> inserted;
                for (TarvicChar& r : replacement) {
                    TarvicChar& placed = *line.chars_.insert(it, TarvicChar(r));
                    placed.line_ = &line;
                    inserted.push_back(&placed);
                }
                const CharIterator first = std::prev(it, std::ptrdiff_t(inserted.size()));
                unplaced.erase(&*it);
                it = line.chars_.erase(it);
                for (TarvicChar* r : inserted) {
                    // A glyph a ring join took out of the line stays in
                    // `unplaced`; a piece stored where it was is counted by
                    // its own baseline.
                    if (!casePostProcessor_->estimateBaseline(*r, options, true)) {
                        unplaced.insert(r);
                    } else {
                        unplaced.erase(r);
                    }
                    casePostProcessor_->processChar(*r, options);
                }
                it = joinRingHalves(line, first, it, images, options);
            }
            // Their case again, now that the whole line is read; only the
            // case changes.
            if (unplaced.empty()) continue;
            for (TarvicChar& c : line.chars_) {
                if (!unplaced.count(&c) || c.value_ < 0) continue;
                const TarvicChar before = c;
                casePostProcessor_->processChar(c, options);
                const bool otherCase =
                    c.value_ >= 0 && qzx::unicode::isLetter(charCode(c.value_)) &&
                    qzx::unicode::isLetter(charCode(before.value_)) &&
                    qzx::unicode::isUpper(charCode(c.value_)) != qzx::unicode::isUpper(charCode(before.value_));
                if (!otherCase) c = before;
            }
        }
    }
}

void joinCutBars(std::vector<TarvicChar>& pieces) {
    for (size_t i = 1; i < pieces.size();) {
        TarvicChar& a = pieces[i - 1];
        const TarvicChar& b = pieces[i];
        const int32_t between = b.box_.x - (a.box_.x + a.box_.width);
        if (charCode(a.value_) != u'-' || charCode(b.value_) != u'-' || between > 0) {
            ++i;
            continue;
        }
        TarvicChar bar = CharMerger::merge(a, {&a, &b});
        const TarvicChar& reading = b.score_ > a.score_ ? b : a;
        bar.value_ = reading.value_;
        bar.font_ = reading.font_;
        bar.score_ = reading.score_;
        bar.certain_ = reading.certain_;
        bar.candidates_ = reading.candidates_;
        a = std::move(bar);
        pieces.erase(pieces.begin() + std::ptrdiff_t(i));
    }
}

HorizontalSplitPostProcessor::CharIterator HorizontalSplitPostProcessor::joinRingHalves(
    TarvicLine& line, CharIterator first, CharIterator end, const TarvicImageSet& images,
    const TarvicEngineOptions& options) {
    if (first == end) return end;
    ParenthesesJoinRule ring(*merger_);
    if (first != line.chars_.begin() && ring.tryJoin(*std::prev(first), *first, images, options)) {
        first = line.chars_.erase(first);
        if (first == end) return end;
    }
    const CharIterator last = std::prev(end);
    if (end != line.chars_.end() && ring.tryJoin(*last, *end, images, options)) return line.chars_.erase(end);
    return end;
}

std::vector<int32_t> HorizontalSplitPostProcessor::cutColumns(const TarvicChar& character) {
    const cv::Rect& box = character.box_;
    const int32_t w = box.width, h = box.height;
    if (!character.shape_ || w < 5 || h <= 0) return {};
    std::vector<int32_t> raw(size_t(w), 0);
    for (const TarvicRun& run : character.shape_->runs_) {
        for (int32_t col = std::max(run.first, box.x); col < std::min(run.last, box.x + w); ++col) {
            ++raw[size_t(col - box.x)];
        }
    }
    const int32_t k = h < 45 ? 3 : 5;
    const int32_t r0 = k / 2;
    std::vector<int32_t> p(size_t(w), 0);
    for (int32_t i = 0; i < w; ++i) {
        const int32_t r = std::min({i, w - 1 - i, r0});
        int32_t sum = 0;
        for (int32_t j = i - r; j <= i + r; ++j) sum += raw[size_t(j)];
        p[size_t(i)] = sum / (2 * r + 1);
    }
    auto P = [&](int32_t i) { return p[size_t(i)]; };

    std::vector<int32_t> valleys;
    for (int32_t i = 2; i <= w - 3; ++i) {
        if (P(i - 2) >= P(i - 1) && P(i - 1) >= P(i) && P(i) <= P(i + 1) && P(i + 1) <= P(i + 2) &&
            (P(i - 1) > P(i) || P(i) < P(i + 1))) {
            valleys.push_back(i);
        }
    }
    if (valleys.empty()) return {};
    int32_t M = 0, sum = 0, minP = std::numeric_limits<int32_t>::max();
    for (int32_t v : p) {
        M = std::max(M, v);
        minP = std::min(minP, v);
        sum += v;
    }
    const int32_t mean = sum / w;
    if (0.1f * float(h) > float(M - mean)) return {};

    // Each valley moves to the column of strongest curvature near it.
    auto curvature = [&](int32_t i) { return std::abs(2 * P(i) - P(i + 1) - P(i - 1)); };
    for (size_t n = 0; n < valleys.size(); ++n) {
        const int32_t v = valleys[n];
        int32_t lo = v - r0 < 1 ? 1 : v - r0 + 1;
        int32_t hi = std::min(v + r0 + 1, w - 2);
        if (n > 0) lo = std::min(lo, valleys[n - 1] + k);
        if (n + 1 < valleys.size()) hi = std::min(hi, valleys[n + 1] - k);
        lo = std::max(lo, k);
        hi = std::min(w - k - 2, hi);
        int32_t best = v;
        if (v <= hi) {
            for (int32_t i = v;; ++i) {
                if (curvature(i) > curvature(best)) best = i;
                if (i >= hi || P(i + 1) - P(v) >= 2) break;
            }
        }
        if (v >= lo) {
            for (int32_t i = v;; --i) {
                if (curvature(i) > curvature(best)) best = i;
                if (i <= lo || P(i - 1) - P(v) >= 2) break;
            }
        }
        valleys[n] = best;
    }
    std::sort(valleys.begin(), valleys.end());

    std::vector<int32_t> cuts = {0};
    for (int32_t v : valleys) {
        if (v < k || v > w - k) continue;
        if (0.85f * float(M) < float(P(v))) continue;
        const int32_t from = std::max(v - k, 0), to = std::min(v + k, w - 1);
        int32_t local = 0;
        for (int32_t i = from; i <= to; ++i) local += P(i);
        if (local / (to - from + 1) < P(v)) continue;
        if (M - minP < 5) continue;
        if (v - cuts.back() < k) {
            cuts.back() = (cuts.back() + v) / 2;
        } else {
            cuts.push_back(v);
        }
    }
    cuts.push_back(w - 1);
    return cuts;
}

void HorizontalSplitPostProcessor::classifyPieces(const std::vector<TarvicChar*>& pieces, const TarvicChar& whole,
                                                  const TarvicImageSet& images, const TarvicEngineOptions& options) {
    classifyInParallel(storage_, pieces, images, options);
    for (TarvicChar* piece : pieces) ratioPostProcessor_->adjustChar(*piece, options);
    const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(whole, options, true);
    for (TarvicChar* piece : pieces) casePostProcessor_->correctChar(*piece, estimate, options);
}

bool HorizontalSplitPostProcessor::imitates(const std::u16string& codes) const {
    for (const auto& [value, sequences] : confusables_) {
        if (sequences.count(codes)) return true;
    }
    return false;
}

bool HorizontalSplitPostProcessor::splitEqually(const TarvicChar& c, int32_t n, std::vector<TarvicChar>& replacement,
                                                const TarvicImageSet& images, const TarvicEngineOptions& options) {
    const int32_t w = c.box_.width;
    if (!c.shape_ || n < 1 || w <= 0) return false;
    const int32_t step = int32_t(std::lround(double(w) / double(n)));
    if (step <= 0) return false;
    const ShapeBounds bounds(*c.shape_, images.image_.size());
    // Touching glyphs are seldom equally wide: the inner cuts are tried at
    // the equal columns first, then moved together one and two columns left
    // and right; the first placement whose pieces all pass wins.
    for (const int32_t shift : kEqualCutShifts) {
        bool throughStem = false;
        for (int32_t x0 = step; x0 < w - 1 && !throughStem && !keepsCertainReadings(options); x0 += step) {
            throughStem = cutsThroughStem(c, c.box_.x + x0 + shift);
        }
        if (throughStem) continue;
        std::vector<TarvicChar> pieces;
        for (int32_t x0 = 0; x0 < w; x0 += step) {
            const int32_t a = x0 == 0 ? 0 : x0 + shift;
            const int32_t b = x0 + step >= w - 1 ? w - 1 : x0 + step + shift;
            const cv::Rect box = bounds.pieceBox(c.box_.x + a, c.box_.x + b);
            if (box.area() != 0) pieces.push_back(makePiece(c, box));
        }
        if (int32_t(pieces.size()) != n) continue;
        for (int32_t k = 1; k < n && !throughStem && !keepsCertainReadings(options); ++k) {
            const cv::Rect& left = pieces[size_t(k - 1)].box_;
            const cv::Rect& right = pieces[size_t(k)].box_;
            const cv::Rect& lower = left.height <= right.height ? left : right;
            throughStem = cutsThroughStem(c, c.box_.x + k * step + shift, lower.y, lower.height);
        }
        if (throughStem) continue;
        if (piecesReadApart(pieces, c, images, options)) {
            replacement = std::move(pieces);
            return true;
        }
    }
    return false;
}

bool readsApartFrom(const TarvicChar& piece, const TarvicChar& whole) {
    const uint32_t v = uint32_t(piece.value_);
    return piece.score_ > whole.score_ && piece.certain_ && piece.value_ >= 0 &&
           (qzx::unicode::isDigit(v) || qzx::unicode::isLetter(v)) && piece.score_ > 0.8f;
}

bool HorizontalSplitPostProcessor::piecesReadApart(std::vector<TarvicChar>& pieces, const TarvicChar& c,
                                                   const TarvicImageSet& images, const TarvicEngineOptions& options) {
    std::vector<TarvicChar*> refs;
    for (TarvicChar& piece : pieces) refs.push_back(&piece);
    classifyPieces(refs, c, images, options);
    for (TarvicChar& piece : pieces) {
        if (piece.box_.x > c.box_.x) readHookedStemAsI(piece);
    }
    for (const TarvicChar& piece : pieces) {
        if (!readsApartFrom(piece, c)) return false;
    }
    const size_t n = pieces.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        std::u16string codes(1, charCode(pieces[i].value_));
        for (size_t j = i + 1; j < n; ++j) {
            codes += charCode(pieces[j].value_);
            if (imitates(codes)) return false;
        }
    }
    return true;
}

namespace {

/// The two pieces of `c` cut just before the stem that starts `column`
/// columns into its box; empty when either holds no ink.
std::vector<TarvicChar> cutBeforeStem(const TarvicChar& c, int32_t column, const TarvicImageSet& images) {
    const ShapeBounds bounds(*c.shape_, images.image_.size());
    const int32_t stem = c.box_.x + column;
    std::vector<TarvicChar> pieces;
    for (const cv::Rect& box : {bounds.pieceBox(c.box_.x, stem - 1), bounds.pieceBox(stem, c.box_.x + c.box_.width - 1)}) {
        if (box.area() == 0) return {};
        pieces.push_back(makePiece(c, box));
    }
    return pieces;
}

}  // namespace

std::vector<TarvicChar> HorizontalSplitPostProcessor::splitTightRn(const TarvicChar& c, const TarvicImageSet& images,
                                                                   const TarvicEngineOptions& options) {
    const ThreeStems stems = measureThreeStems(c);
    // Either counter may be the odd one: a sans r's short arm leaves the
    // first narrower, a serif r's arm and terminal reaching over to the n
    // leave it wider.
    const auto narrower = [](int32_t narrow, int32_t wide) {
        return wide > 0 && float(narrow) < kRnCounterRatio * float(wide) && wide - narrow >= kRnCounterDifference;
    };
    if (stems.rows == 0) return {};
    if (!narrower(stems.leftCounter, stems.rightCounter) && !narrower(stems.rightCounter, stems.leftCounter) &&
        measureLooseJoin(c, images.image_) < kRnLooseJoin) {
        return {};
    }
    // An r carries no dot: a dotted first stem that the i and n did not
    // read is left an m.
    if (dotOverFirstStem(c, stems.middleStem, images.image_).area() > 0) return {};
    // The r ends before the middle stem, the n starts with it; a serif n's
    // top serif reaches left of its stem, so the cut is also tried up to
    // kRnCutShift columns further left, and the best cut is kept.
    // The counters or the join already told the pair from an m; the
    // classifier need only confirm it: a certain r and n whose mean score
    // comes near the m's, with no floor of 0.8, as a touched n rarely scores
    // above 0.83.
    // A t's stem rises above the arch it touches; a u stands open at the
    // top, its counter's bridge the lighter one.
    const bool openTop = measureOpenTop(c, images.image_) >= kRnLooseJoin;
    std::vector<TarvicChar> best;
    float bestScore = c.score_ - kRnScoreMargin;
    for (int32_t shift = 0; shift <= kRnCutShift; ++shift) {
        std::vector<TarvicChar> pieces = cutBeforeStem(c, stems.middleStem - shift, images);
        if (pieces.empty()) continue;
        classifyPieces({&pieces[0], &pieces[1]}, c, images, options);
        const TarvicChar& r = pieces[0];
        const TarvicChar& n = pieces[1];
        const float mean = 0.5f * (r.score_ + n.score_);
        const bool raisedT = r.value_ == 't' && r.score_ >= kUnsureLowerCaseScore &&
                             float(n.box_.y - r.box_.y) >= kRaisedTStemShare * float(n.box_.height);
        const bool firstReads = (r.value_ == 'r' && r.certain_) || raisedT;
        const bool secondReads = (n.value_ == 'n' || (n.value_ == 'u' && openTop)) && n.certain_;
        if (!firstReads || !secondReads || !(mean > bestScore)) continue;
        bestScore = mean;
        best = std::move(pieces);
    }
    return best;
}

int32_t inkThreshold(const TarvicChar& c, const cv::Mat& image) {
    const cv::Rect& b = c.box_;
    const int32_t band = int32_t(std::lround(kMDotBandShare * float(b.height)));
    if (image.type() != CV_8UC1 || !c.shape_ || band < 3 || b.y - band < 0 || b.x < 0 ||
        b.x + b.width > image.cols || b.y + b.height > image.rows) {
        return -1;
    }
    std::vector<uint8_t> ink, paper;
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row < 0 || run.row >= image.rows) continue;
        const uint8_t* row = image.ptr<uint8_t>(run.row);
        for (int32_t x = std::max(run.first, 0); x <= std::min(run.last, image.cols - 1); ++x) ink.push_back(row[x]);
    }
    for (int32_t y = b.y - band; y < b.y; ++y) {
        const uint8_t* row = image.ptr<uint8_t>(y);
        paper.insert(paper.end(), row + b.x, row + b.x + b.width);
    }
    if (ink.empty()) return -1;
    const auto median = [](std::vector<uint8_t>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return int32_t(v[v.size() / 2]);
    };
    const int32_t inkLevel = median(ink), paperLevel = median(paper);
    if (paperLevel - inkLevel < kDotMinContrast) return -1;
    return (inkLevel + paperLevel + 1) / 2;
}

cv::Rect dotOverColumns(const TarvicChar& c, int32_t first, int32_t last, const cv::Mat& image) {
    const cv::Rect& b = c.box_;
    const int32_t threshold = inkThreshold(c, image);
    if (threshold < 0 || first < 0 || last < first || last >= b.width) return {};
    const int32_t band = int32_t(std::lround(kMDotBandShare * float(b.height)));
    int32_t x0 = b.x + b.width, x1 = -1, y0 = b.y, y1 = -1;
    // A column past the box on either side as well: an f's hook or a t's
    // bar reaching over the glyph after it runs on beyond its box.
    const int32_t left = std::max(b.x - 1, 0), right = std::min(b.x + b.width + 1, image.cols);
    for (int32_t y = b.y - band; y < b.y; ++y) {
        const uint8_t* row = image.ptr<uint8_t>(y);
        for (int32_t x = left; x < right; ++x) {
            if (row[x] >= threshold) continue;
            if (x < b.x + first || x > b.x + last) return {};
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0 || y0 == b.y - band || y1 >= b.y - 1) return {};
    if (x1 - x0 < 1 || y1 - y0 < 1) return {};
    if (float(y1 - y0 + 1) > kMDotHeightShare * float(b.height)) return {};
    return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

cv::Rect dotOverFirstStem(const TarvicChar& m, int32_t middleStem, const cv::Mat& image) {
    return middleStem > 0 ? dotOverColumns(m, 0, middleStem - 1, image) : cv::Rect();
}

int32_t measureLastStem(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height <= 0) return 0;
    std::vector<int32_t> starts;
    for (const auto& entry : lowerRows(c)) {
        const std::vector<TarvicRun>& runs = entry.second;
        if (runs.size() < 2) continue;
        const auto last = std::max_element(runs.begin(), runs.end(),
                                           [](const TarvicRun& a, const TarvicRun& b) { return a.first < b.first; });
        starts.push_back(last->first - c.box_.x);
    }
    if (starts.empty() || 4 * int32_t(starts.size()) < c.box_.height) return 0;
    return upperMedian(starts);
}

namespace {

/// `piece` with the ink of the i's dot `dot` (pixels of `image` darker than
/// `threshold`) added to its shape and box.
void takeDot(TarvicChar& piece, const cv::Rect& dot, int32_t threshold, const cv::Mat& image) {
    TarvicShapeRef shape(new TarvicShape(piece.shape_->runs_));
    for (int32_t y = dot.y; y < dot.y + dot.height; ++y) {
        const uint8_t* row = image.ptr<uint8_t>(y);
        for (int32_t x = dot.x; x < dot.x + dot.width;) {
            if (row[x] >= threshold) {
                ++x;
                continue;
            }
            const int32_t first = x;
            while (x < dot.x + dot.width && row[x] < threshold) ++x;
            shape->runs_.push_back({first, x - 1, y});
        }
    }
    std::sort(shape->runs_.begin(), shape->runs_.end(),
              [](const TarvicRun& a, const TarvicRun& b) { return a.row != b.row ? a.row < b.row : a.first < b.first; });
    piece.shape_ = shape;
    piece.box_ = piece.box_ | dot;
}

}  // namespace

bool HorizontalSplitPostProcessor::readDottedPieces(TarvicChar& dotted, TarvicChar& other, const TarvicChar& whole,
                                                    const TarvicImageSet& images, const TarvicEngineOptions& options) {
    // Beside the glyph it touched the i's stem carries a stub of that glyph
    // (an r's arm, a serif), and read freely it takes the stub for an f's
    // hook: with its dot it is an i or a j only, as a dotted stem is.
    TarvicEngineOptions dottedOptions = options;
    dottedOptions.whitelist_ = {{u'i', kAnyFont}, {u'j', kAnyFont}};
    classifyPieces({&dotted}, whole, images, dottedOptions);
    classifyPieces({&other}, whole, images, options);
    const TarvicCandidate* reading = bestCandidateOf(dotted, u'i');
    return dotted.value_ == u'i' && reading && reading->status == 2;
}

std::vector<TarvicChar> HorizontalSplitPostProcessor::splitDottedM(const TarvicChar& c, const TarvicImageSet& images,
                                                                   const TarvicEngineOptions& options) {
    const ThreeStems stems = measureThreeStems(c);
    if (stems.rows == 0) return {};
    const cv::Rect dot = dotOverFirstStem(c, stems.middleStem, images.image_);
    if (dot.area() == 0) return {};
    std::vector<TarvicChar> pieces = cutBeforeStem(c, stems.middleStem, images);
    if (pieces.empty()) return {};
    // The i takes its dot back.
    takeDot(pieces[0], dot, inkThreshold(c, images.image_), images.image_);
    if (!readDottedPieces(pieces[0], pieces[1], c, images, options) || pieces[1].value_ != 'n') return {};
    return pieces;
}

std::vector<TarvicChar> HorizontalSplitPostProcessor::splitDotted(const TarvicChar& c, const TarvicImageSet& images,
                                                                  const TarvicEngineOptions& options) {
    if (c.value_ != 'm' && c.value_ != 'n') return {};
    std::vector<TarvicChar> parts;
    if (c.value_ == 'm') parts = splitDottedM(c, images, options);
    if (parts.empty()) parts = splitDottedLastStem(c, images, options);
    return parts;
}

void HorizontalSplitPostProcessor::splitDottedPieces(std::vector<TarvicChar>& pieces, const TarvicImageSet& images,
                                                     const TarvicEngineOptions& options) {
    for (size_t k = 0; k < pieces.size(); ++k) {
        const TarvicChar& piece = pieces[k];
        if (piece.box_.width < 10 || piece.box_.height < 10) continue;
        std::vector<TarvicChar> parts = splitDotted(piece, images, options);
        if (parts.empty()) continue;
        pieces[k] = std::move(parts[0]);
        pieces.insert(pieces.begin() + std::ptrdiff_t(k) + 1, std::move(parts[1]));
        ++k;
    }
}

void HorizontalSplitPostProcessor::splitTightRnPieces(std::vector<TarvicChar>& pieces, const TarvicImageSet& images,
                                                      const TarvicEngineOptions& options) {
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TarvicChar& piece = pieces[i];
        if (piece.value_ != 'm' || !piece.shape_ || piece.box_.width < 10 || piece.box_.height < 10) continue;
        std::vector<TarvicChar> parts = splitTightRn(piece, images, options);
        if (parts.empty()) continue;
        pieces.erase(pieces.begin() + std::ptrdiff_t(i));
        pieces.insert(pieces.begin() + std::ptrdiff_t(i), parts.begin(), parts.end());
        i += parts.size() - 1;
    }
}

std::vector<TarvicChar> HorizontalSplitPostProcessor::splitDottedLastStem(const TarvicChar& c,
                                                                          const TarvicImageSet& images,
                                                                          const TarvicEngineOptions& options) {
    const int32_t stem = measureLastStem(c);
    if (stem <= 1) return {};
    // The dot may start a column before the stem: it is centred on it.
    const cv::Rect dot = dotOverColumns(c, stem - 1, c.box_.width - 1, images.image_);
    if (dot.area() == 0) return {};
    std::vector<TarvicChar> pieces = cutBeforeStem(c, stem, images);
    if (pieces.empty()) return {};
    takeDot(pieces[1], dot, inkThreshold(c, images.image_), images.image_);
    if (!readDottedPieces(pieces[1], pieces[0], c, images, options)) return {};
    // The glyph the i touched keeps a stub of the i's stem or serif and
    // scores low, as a touched n does (see splitTightRn): the dot told the
    // pair from the n or m already, so the pair need only come near it.
    const TarvicChar& left = pieces[0];
    const uint32_t code = uint32_t(left.value_);
    if (left.value_ < 0 || !qzx::unicode::isLetter(code) || !qzx::unicode::isLower(code) ||
        !(0.5f * (left.score_ + pieces[1].score_) + kDottedStemScoreMargin > c.score_)) {
        return {};
    }
    return pieces;
}

namespace {

float meanPathValue(const std::vector<TarvicChar>& pieces) {
    float sum = 0.0f;
    for (const TarvicChar& piece : pieces) sum += pathValue(piece);
    return sum / float(pieces.size());
}

}  // namespace

std::vector<TarvicChar> HorizontalSplitPostProcessor::splitClosedFoot(const TarvicChar& c,
                                                                      const TarvicImageSet& images,
                                                                      const TarvicEngineOptions& options) {
    const ThreeStems stems = measureThreeStems(c);
    if (stems.rows == 0) return {};
    const ClosedFeet feet = measureClosedFeet(c);
    if (!closesOneFoot(feet, c.box_.height)) return {};
    std::vector<TarvicChar> pieces = cutBeforeStem(c, stems.middleStem, images);
    if (pieces.empty()) return {};
    classifyPieces({&pieces[0], &pieces[1]}, c, images, options);
    const TarvicChar& a = pieces[0];
    const TarvicChar& b = pieces[1];
    // The piece whose foot closed is no n.
    const TarvicChar& closedSide = feet.right > feet.left ? b : a;
    if (!a.certain_ || !b.certain_ || !qzx::unicode::isLower(charCode(a.value_)) ||
        !qzx::unicode::isLower(charCode(b.value_)) || charCode(closedSide.value_) == u'n' ||
        !(0.5f * (a.score_ + b.score_) + kRnScoreMargin > c.score_)) {
        return {};
    }
    return pieces;
}

std::vector<TarvicChar> HorizontalSplitPostProcessor::split(const TarvicChar& c, const TarvicImageSet& images,
                                                            const TarvicEngineOptions& options) {
    const std::vector<int32_t> cuts = cutColumns(c);
    std::vector<TarvicChar> replacement;
    if (!cuts.empty()) {
        const bool equal = splitEqually(c, 2, replacement, images, options) ||
                           (cuts.size() >= 6 && splitEqually(c, 3, replacement, images, options)) ||
                           (cuts.size() >= 11 && splitEqually(c, 4, replacement, images, options));
        std::vector<TarvicChar> graph = splitByGraph(c, cuts, images, options);
        if (!equal) return withStepCuts(c, std::move(graph), images, options);
        // Equal widths only guess where the glyphs meet; the valleys of the
        // column profile follow the ink. Cut into as many glyphs that each
        // read apart as the equal pieces do, the path of the valley cuts
        // that reads better is taken.
        const bool graphReadsBetter =
            graph.size() == replacement.size() &&
            std::all_of(graph.begin(), graph.end(), [&](const TarvicChar& q) { return readsApartFrom(q, c); }) &&
            meanPathValue(graph) > meanPathValue(replacement);
        return graphReadsBetter ? graph : replacement;
    }
    return withStepCuts(c, std::move(replacement), images, options);
}

std::vector<TarvicChar> HorizontalSplitPostProcessor::withStepCuts(const TarvicChar& c,
                                                                   std::vector<TarvicChar> replacement,
                                                                   const TarvicImageSet& images,
                                                                   const TarvicEngineOptions& options) {
    std::vector<TarvicChar> stepped = splitUnderBars(c, images, options);
    if (stepped.empty()) return replacement;
    if (!replacement.empty()) return meanPathValue(stepped) > meanPathValue(replacement) ? stepped : replacement;
    const bool wholeIsGlyph = c.value_ >= 0 && (qzx::unicode::isLetter(uint32_t(c.value_)) ||
                                                qzx::unicode::isDigit(uint32_t(c.value_)));
    if (wholeIsGlyph && meanPathValue(stepped) < pathValue(c) + kWholeLetterMargin) return {};
    return stepped;
}

std::vector<BarGap> barGaps(const TarvicChar& c) {
    const cv::Rect& b = c.box_;
    if (!c.shape_ || b.width <= 0 || b.height <= 0) return {};
    const int32_t w = b.width;
    std::vector<int32_t> top(size_t(w), std::numeric_limits<int32_t>::max()), bottom(size_t(w), -1);
    for (const TarvicRun& run : c.shape_->runs_) {
        const int32_t row = run.row - b.y;
        for (int32_t col = std::max(run.first, b.x); col <= std::min(run.last, b.x + w - 1); ++col) {
            top[size_t(col - b.x)] = std::min(top[size_t(col - b.x)], row);
            bottom[size_t(col - b.x)] = std::max(bottom[size_t(col - b.x)], row);
        }
    }
    const float band = kBarBandShare * float(b.height), topBand = kBarTopShare * float(b.height);
    const auto barOnly = [&](int32_t i) {
        return bottom[size_t(i)] >= 0 && float(bottom[size_t(i)]) < band && float(top[size_t(i)]) <= topBand;
    };
    int32_t firstLow = -1, lastLow = -1;
    for (int32_t i = 0; i < w; ++i) {
        if (float(bottom[size_t(i)]) < band) continue;
        if (firstLow < 0) firstLow = i;
        lastLow = i;
    }
    std::vector<BarGap> gaps;
    for (int32_t i = 0; i < w;) {
        if (!barOnly(i)) {
            ++i;
            continue;
        }
        int32_t j = i, barBottom = 0;
        for (; j < w && barOnly(j); ++j) barBottom = std::max(barBottom, bottom[size_t(j)]);
        if (j - i >= kMinBarGapColumns && firstLow >= 0 && firstLow < i && lastLow >= j) {
            gaps.push_back({b.x + i, b.x + j - 1, b.y + barBottom});
        }
        i = j;
    }
    return gaps;
}

cv::Mat blankBeyondCuts(const cv::Mat& source, const cv::Rect& region, int32_t from, int32_t to, const StepCut* left,
                        const StepCut* right) {
    if (source.type() != CV_8UC1 || region.x < 0 || region.y < 0 || source.cols < region.x + region.width ||
        source.rows < region.y + region.height || region.area() == 0) {
        return source;
    }
    cv::Mat out = source(region).clone();
    std::vector<uint8_t> levels(out.begin<uint8_t>(), out.end<uint8_t>());
    const auto paperAt = levels.begin() + std::ptrdiff_t(levels.size() * 3 / 4);
    std::nth_element(levels.begin(), paperAt, levels.end());
    const uint8_t paper = *paperAt;
    for (int32_t y = 0; y < out.rows; ++y) {
        const int32_t row = region.y + y;
        uint8_t* pixels = out.ptr<uint8_t>(y);
        for (int32_t x = std::max(from, region.x); x < std::min(to, region.x + region.width); ++x) {
            if ((left && x <= left->boundary(row)) || (right && x > right->boundary(row))) pixels[x - region.x] = paper;
        }
    }
    return out;
}

TarvicChar makeStepPiece(const TarvicChar& source, const StepCut* left, const StepCut* right) {
    TarvicChar piece;
    piece.line_ = source.line_;
    TarvicShapeRef shape(new TarvicShape());
    int32_t x0 = std::numeric_limits<int32_t>::max(), y0 = x0;
    int32_t x1 = std::numeric_limits<int32_t>::min(), y1 = x1;
    if (source.shape_) {
        for (const TarvicRun& run : source.shape_->runs_) {
            const int32_t first = left ? std::max(run.first, left->boundary(run.row) + 1) : run.first;
            const int32_t last = right ? std::min(run.last, right->boundary(run.row)) : run.last;
            if (last < first) continue;
            shape->runs_.push_back({first, last, run.row});
            x0 = std::min(x0, first);
            x1 = std::max(x1, last);
            y0 = std::min(y0, run.row);
            y1 = std::max(y1, run.row);
        }
    }
    piece.shape_ = shape;
    if (x1 >= x0) piece.box_ = cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return piece;
}

void HorizontalSplitPostProcessor::classifyStepPiece(TarvicChar& piece, const StepCut* left, const StepCut* right,
                                                     const TarvicChar& whole, const TarvicImageSet& images,
                                                     const TarvicEngineOptions& options) {
    const cv::Rect box = piece.box_;
    if (box.area() == 0 || !piece.shape_) return;
    // The normaliser reads a square around the box with a margin: the copy
    // reaches as far.
    const int32_t reach = std::max(box.width, box.height);
    const cv::Rect region = cv::Rect(box.x - reach, box.y - reach, box.width + 2 * reach, box.height + 2 * reach) &
                            cv::Rect(0, 0, images.image_.cols, images.image_.rows);
    const auto blankable = [&](const cv::Mat& m) { return m.type() == CV_8UC1 && m.size() == images.image_.size(); };
    if (region.area() == 0 || !blankable(images.grayImage_) || !blankable(images.processedImage_)) return;
    const int32_t from = whole.box_.x, to = whole.box_.x + whole.box_.width;
    TarvicImageSet local(images.image_(region), blankBeyondCuts(images.grayImage_, region, from, to, left, right),
                         blankBeyondCuts(images.processedImage_, region, from, to, left, right));
    local.imageFlipped_ = images.imageFlipped_;
    TarvicChar moved(piece);
    moved.box_ = box - region.tl();
    moved.shape_ = TarvicShapeRef(new TarvicShape());
    for (const TarvicRun& run : piece.shape_->runs_) {
        moved.shape_->runs_.push_back({run.first - region.x, run.last - region.x, run.row - region.y});
    }
    classifyInParallel(storage_, {&moved}, local, options);
    moved.box_ = box;
    moved.shape_ = piece.shape_;
    piece = std::move(moved);
    ratioPostProcessor_->adjustChar(piece, options);
    casePostProcessor_->correctChar(piece, casePostProcessor_->estimateBaseline(whole, options, true), options);
}

std::vector<TarvicChar> HorizontalSplitPostProcessor::splitUnderBars(const TarvicChar& c, const TarvicImageSet& images,
                                                                     const TarvicEngineOptions& options) {
    const std::vector<BarGap> gaps = barGaps(c);
    if (gaps.empty() || gaps.size() > 2) return {};
    const int32_t reach = int32_t(kBarShiftShare * float(c.box_.height));
    const int32_t step = std::max(1, reach / 4);
    std::vector<StepCut> cuts;
    TarvicChar first, last;
    for (size_t g = 0; g < gaps.size(); ++g) {
        const BarGap& gap = gaps[g];
        const int32_t middle = (gap.first + gap.last) / 2;
        // The first gap's cut is judged by the piece left of it, the last
        // one's by the piece right of it, a lone gap's by the worse of both.
        const bool judgeLeft = g == 0, judgeRight = g + 1 == gaps.size();
        float best = -std::numeric_limits<float>::infinity();
        StepCut chosen;
        for (int32_t d = -reach; d <= reach; d += step) {
            const StepCut cut{middle, middle + d, gap.barBottom};
            TarvicChar left, right;
            float value = std::numeric_limits<float>::infinity();
            if (judgeLeft) {
                left = makeStepPiece(c, nullptr, &cut);
                if (left.box_.area() == 0) continue;
                classifyStepPiece(left, nullptr, &cut, c, images, options);
                value = std::min(value, pathValue(left));
            }
            if (judgeRight) {
                right = makeStepPiece(c, &cut, nullptr);
                if (right.box_.area() == 0) continue;
                classifyStepPiece(right, &cut, nullptr, c, images, options);
                value = std::min(value, pathValue(right));
            }
            if (!(value > best)) continue;
            best = value;
            chosen = cut;
            if (judgeLeft) first = std::move(left);
            if (judgeRight) last = std::move(right);
        }
        if (!(best > -std::numeric_limits<float>::infinity())) return {};
        cuts.push_back(chosen);
    }
    std::vector<TarvicChar> pieces;
    pieces.push_back(std::move(first));
    if (cuts.size() == 2) {
        TarvicChar middle = makeStepPiece(c, &cuts[0], &cuts[1]);
        if (middle.box_.area() == 0) return {};
        classifyStepPiece(middle, &cuts[0], &cuts[1], c, images, options);
        pieces.push_back(std::move(middle));
    }
    pieces.push_back(std::move(last));
    return stepPiecesRead(pieces) ? pieces : std::vector<TarvicChar>{};
}

bool stepPiecesRead(const std::vector<TarvicChar>& pieces) {
    const auto capital = [](const TarvicChar& q) { return q.value_ >= 0 && qzx::unicode::isUpper(uint32_t(q.value_)); };
    const bool capitals = std::all_of(pieces.begin(), pieces.end(), capital);
    for (const TarvicChar& piece : pieces) {
        const uint32_t v = uint32_t(piece.value_);
        if (piece.value_ < 0 || !(qzx::unicode::isLetter(v) || qzx::unicode::isDigit(v)) ||
            piece.score_ < kStepPieceScore) {
            return false;
        }
        if (!piece.certain_ && !(capitals && piece.score_ >= kUnsureCapitalStepPieceScore)) return false;
    }
    return true;
}

float pathValue(const TarvicChar& q) {
    const float s = q.score_ < 0.5f ? q.score_ - 0.1f : q.score_;
    const int32_t v = q.value_;
    if (v <= '9') {
        if (v == ',' || v == '.') return s - 0.1f;
        if (v == '/') return s - 0.15f;
        if (v == '(' || v == ')') return s - kParenthesisPiecePenalty;
        if (v == '!' || v == '\'') return s - kStrokeMarkPiecePenalty;
        return s;
    }
    if (v <= 123) {
        if (v == ':' || v == ';') return s - kColonPiecePenalty;
        if (v == '_') return s - kLowLinePiecePenalty;
        if (v == 'I' && q.certain_ && q.font_ == 3) return s - 0.1f;
        return s;
    }
    if (v == kDeleteCode) return 0.0f;
    if (v == '|') return s - 0.15f;
    return s;
}

void readHookedStemAsI(TarvicChar& piece) {
    const auto isHookReading = [](int32_t value) { return value == 'J' || value == ')' || value == '/'; };
    if (!isHookReading(piece.value_)) return;
    const TarvicCandidate* stem = nullptr;
    for (const TarvicCandidate& k : piece.candidates_) {
        if (k.value == 'I' && k.status == 2 && (!stem || k.score > stem->score)) stem = &k;
    }
    if (!stem || stem->score < piece.score_ - kHookedStemMargin) return;
    const TarvicCandidate chosen = *stem;
    // The hook's readings go, so that choosing again later keeps the stem.
    auto& candidates = piece.candidates_;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const TarvicCandidate& k) { return isHookReading(k.value); }),
                     candidates.end());
    piece.value_ = chosen.value;
    piece.font_ = chosen.font;
    piece.score_ = chosen.score;
    piece.certain_ = chosen.certain;
}

bool inkOnlyBelowMiddle(const TarvicChar& span, int32_t column) {
    if (!span.shape_) return false;
    const int32_t middle = span.box_.y + span.box_.height / 2;
    for (const TarvicRun& run : span.shape_->runs_) {
        if (run.first <= column && column <= run.last && run.row < middle) return false;
    }
    return true;
}

bool cutsThroughStem(const TarvicChar& c, int32_t column) {
    return cutsThroughStem(c, column, c.box_.y, c.box_.height);
}

bool cutsThroughStem(const TarvicChar& c, int32_t column, int32_t top, int32_t height) {
    if (!c.shape_ || height <= 0) return false;
    const float least = kStemCutShare * float(height);
    for (int32_t x = column - 1; x <= column + 1; ++x) {
        std::set<int32_t> rows;
        for (const TarvicRun& run : c.shape_->runs_) {
            if (run.first <= x && x <= run.last && run.row >= top && run.row < top + height) rows.insert(run.row);
        }
        if (float(rows.size()) < least) return false;
    }
    return true;
}

bool isStrokeEndReadAsStop(const TarvicChar& piece, const cv::Rect& whole) {
    if (piece.value_ != '.' && piece.value_ != ',') return false;
    return endsInUpperHalf(piece.box_, whole);
}

void readRaisedStopAsHyphen(TarvicChar& piece, const cv::Rect& whole) {
    if (charCode(piece.value_) != u'.') return;
    const int32_t lift = (whole.y + whole.height) - (piece.box_.y + piece.box_.height);
    if (float(lift) >= kRaisedStopLift * float(whole.height)) recodeAs(piece, u'.', u'-');
}

bool isDottedGlyphInOnePart(const TarvicChar& piece) {
    if (piece.value_ < 0 || kDottedGlyphs.find(charCode(piece.value_)) == std::u16string_view::npos) return false;
    const cv::Rect& box = piece.box_;
    if (!piece.shape_ || box.width <= 0 || box.height <= 0) return false;
    cv::Mat ink(box.height, box.width, CV_8UC1, cv::Scalar(0));
    for (const TarvicRun& run : piece.shape_->runs_) {
        const int32_t first = std::max(run.first, box.x), last = std::min(run.last, box.x + box.width - 1);
        if (run.row < box.y || run.row >= box.y + box.height || last < first) continue;
        ink.row(run.row - box.y).colRange(first - box.x, last - box.x + 1).setTo(1);
    }
    return findComponents(ink).size() <= 1;
}

bool readHookAsDigit(TarvicChar& piece) {
    if (charCode(piece.value_) != u'?') return false;
    const TarvicCandidate* best = nullptr;
    for (const TarvicCandidate& k : piece.candidates_) {
        if (!k.certain || !qzx::unicode::isDigit(charCode(k.value))) continue;
        if (!best || k.score > best->score) best = &k;
    }
    if (!best) return false;
    takeCandidate(piece, *best);
    const auto dotted = [](const TarvicCandidate& k) {
        return kDottedGlyphs.find(charCode(k.value)) != std::u16string_view::npos;
    };
    piece.candidates_.erase(std::remove_if(piece.candidates_.begin(), piece.candidates_.end(), dotted),
                            piece.candidates_.end());
    return true;
}

bool isBarEndReadAsDash(const TarvicChar& piece, const cv::Rect& whole) {
    if (piece.value_ != '-' && piece.value_ != '_') return false;
    return endsInUpperHalf(piece.box_, whole) && 10 * (piece.box_.y - whole.y) <= whole.height;
}

bool piecesBeatWhole(const TarvicChar& whole, const std::vector<const SplitEdge*>& path) {
    if (whole.value_ < 0) return true;
    const uint32_t v = uint32_t(whole.value_);
    if (!qzx::unicode::isLetter(v) && !qzx::unicode::isDigit(v)) return true;
    float sum = 0.0f;
    for (const SplitEdge* edge : path) sum += pathValue(*edge->character);
    return sum / float(path.size()) >= pathValue(whole) + kWholeLetterMargin;
}

void readP(TarvicChar& c, const TarvicCandidate& p) {
    const TarvicCandidate chosen = p;
    // The readings above the P go, so that choosing again later keeps it.
    std::erase_if(c.candidates_,
                  [&](const TarvicCandidate& k) { return k.value != 'P' && k.score > chosen.score; });
    takeCandidate(c, chosen);
}

const TarvicCandidate* cutPReading(std::u16string_view pieces, const TarvicChar& span) {
    if (pieces.size() != 2 || kCutPStems.find(pieces[0]) == std::u16string_view::npos ||
        kCutPBowls.find(pieces[1]) == std::u16string_view::npos) {
        return nullptr;
    }
    return closePReading(span);
}

const TarvicCandidate* closePReading(const TarvicChar& span) {
    if (span.value_ != 'P' && span.value_ != 'R') return nullptr;
    const TarvicCandidate* best = nullptr;
    for (const TarvicCandidate& k : span.candidates_) {
        if (k.value == 'P' && k.status == 2 && (!best || k.score > best->score)) best = &k;
    }
    if (!best || best->score < span.score_ - kCutPMargin) return nullptr;
    return best;
}

std::vector<const SplitEdge*> bestMeanPath(const std::vector<std::vector<SplitEdge>>& ends) {
    if (ends.size() < 2) return {};
    const size_t m = ends.size() - 1;
    // The best sum of each node for each number of edges: the mean of a path
    // is not the mean of its best prefix (a stem and a bowl may read better
    // on average than the P they make, and still the path through the P and
    // the glyphs after it reads best).
    struct Best {
        const SplitEdge* edge = nullptr;
        float sum = 0.0f;
    };
    std::vector<std::vector<Best>> table(m + 1, std::vector<Best>(m + 1));
    const auto reached = [&](size_t node, size_t count) {
        return node == 0 ? count == 0 : count > 0 && table[node][count].edge != nullptr;
    };
    for (size_t j = 1; j <= m; ++j) {
        for (const SplitEdge& edge : ends[j]) {
            const auto from = size_t(edge.from);
            for (size_t count = 0; count < j; ++count) {
                if (!reached(from, count)) continue;
                const float sum = table[from][count].sum + pathValue(*edge.character);
                // A prefix that counts nothing (a first piece read 127) reaches no node.
                if (!(sum > 0.0f)) continue;
                Best& here = table[j][count + 1];
                if (!here.edge || sum > here.sum) here = {&edge, sum};
            }
        }
    }
    size_t bestCount = 0;
    float bestMean = 0.0f;
    for (size_t count = 1; count <= m; ++count) {
        if (!table[m][count].edge) continue;
        const float mean = table[m][count].sum / float(count);
        if (mean > bestMean) bestCount = count, bestMean = mean;
    }
    std::vector<const SplitEdge*> path;
    for (size_t node = m, count = bestCount; count > 0; --count) {
        const SplitEdge* edge = table[node][count].edge;
        path.push_back(edge);
        node = size_t(edge->from);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<TarvicChar> HorizontalSplitPostProcessor::splitByGraph(const TarvicChar& c,
                                                                   const std::vector<int32_t>& cuts,
                                                                   const TarvicImageSet& images,
                                                                   const TarvicEngineOptions& options) {
    const int32_t m = int32_t(cuts.size()) - 1;
    if (m < 1) return {};
    const ShapeBounds bounds(*c.shape_, images.image_.size());
    // Pieces live in a list so that edges may point at them.
    std::list<TarvicChar> pieces;
    TarvicChar whole(c);
    std::vector<std::vector<SplitEdge>> ends(size_t(m) + 1);
    ends[size_t(m)].push_back({&whole, 0, m, true, false});
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t s = 1; i + s <= m && s <= kMaxSpan; ++s) {
            if (i == 0 && i + s == m) continue;
            const cv::Rect box = bounds.pieceBox(c.box_.x + cuts[size_t(i)], c.box_.x + cuts[size_t(i + s)]);
            if (box.height < kMinPieceRows) continue;
            pieces.push_back(makePiece(c, box));
            ends[size_t(i + s)].push_back({&pieces.back(), i, i + s, false, false});
        }
    }
    for (SplitEdge& e : ends[size_t(m)]) e.reachable = true;
    for (int32_t e = m; e >= 1; --e) {
        for (const SplitEdge& edge : ends[size_t(e)]) {
            if (!edge.reachable) continue;
            for (SplitEdge& before : ends[size_t(edge.from)]) before.reachable = true;
        }
    }
    std::vector<TarvicChar*> toClassify;
    for (auto& list : ends) {
        for (SplitEdge& edge : list) {
            if (edge.reachable && !edge.isWhole) toClassify.push_back(edge.character);
        }
    }
    if (toClassify.size() > kMaxPieces) return {};
    classifyPieces(toClassify, c, images, options);
    // Reachable pieces that `tried` takes are read once more in their box
    // less what `trim` leaves out, and a reading that `takes` accepts takes
    // their place.
    const auto readTrimmed = [&](const auto& tried, const auto& trim, const auto& takes) {
        std::list<TarvicChar> trimmed;
        std::vector<TarvicChar*> originals, again;
        for (auto& list : ends) {
            for (SplitEdge& edge : list) {
                if (!edge.reachable || edge.isWhole || !tried(edge)) continue;
                const cv::Rect box = trim(*c.shape_, edge.character->box_);
                if (box == edge.character->box_) continue;
                trimmed.push_back(makePiece(c, box));
                originals.push_back(edge.character);
                again.push_back(&trimmed.back());
            }
        }
        if (!again.empty()) classifyPieces(again, c, images, options);
        for (size_t k = 0; k < again.size(); ++k) {
            if (takes(*again[k], *originals[k])) *originals[k] = *again[k];
        }
    };
    // Spans under the bar ends of their neighbours are read once more
    // without them, and a round glyph read so takes their place.
    readTrimmed([&](const SplitEdge& edge) { return edge.to - edge.from >= 2 && edge.from != 0 && edge.to != m; },
                withoutBarEnds, takesBarFreeReading);
    // Pieces that start at a cut are read once more without the end of the
    // glyph before them hanging over their tops, and an o read so takes
    // their place.
    readTrimmed([](const SplitEdge& edge) { return edge.from != 0; }, withoutHangingTop, takesHangFreeReading);
    for (TarvicChar* piece : toClassify) {
        // A piece read m with one foot closed holds an m's stems beside a
        // bowl: it stands for no glyph of its own on a path.
        if (piece->value_ == 'm' && closesOneFoot(measureClosedFeet(*piece), piece->box_.height)) {
            piece->value_ = kDeleteCode;
        }
        if (isStrokeEndReadAsStop(*piece, c.box_) || isBarEndReadAsDash(*piece, c.box_) ||
            (isDottedGlyphInOnePart(*piece) && !readHookAsDigit(*piece))) {
            piece->value_ = kDeleteCode;
        }
        if (piece->box_.x > c.box_.x) readHookedStemAsI(*piece);
        readRaisedStopAsHyphen(*piece, c.box_);
    }

    const std::vector<const SplitEdge*> path = bestMeanPath(ends);
    if (path.empty()) return {};
    if (path.size() > 1 && !piecesBeatWhole(c, path)) return {};

    // Pieces of a U cut through the foot of its bowl are joined by ink below
    // the middle of their span only, the U's counter standing open above;
    // glyphs that touch at their tops (the serifs of an I and a J) are not.
    const auto footCutOpenAbove = [&](const TarvicChar& span, size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            if (!inkOnlyBelowMiddle(span, c.box_.x + cuts[size_t(path[k]->to)])) return false;
        }
        return true;
    };
    // Runs of pieces that only imitate a glyph read for their span are put
    // back together.
    std::vector<TarvicChar> replacement;
    for (size_t i = 0; i < path.size();) {
        const SplitEdge* cur = path[i];
        std::u16string s(1, charCode(cur->character->value_));
        bool allCertain = cur->character->certain_;
        size_t lastMerged = i;
        const TarvicCandidate* asP = nullptr;
        for (size_t j = i + 1; j < path.size(); ++j) {
            s += charCode(path[j]->character->value_);
            allCertain = allCertain && path[j]->character->certain_;
            const SplitEdge* f = nullptr;
            for (const SplitEdge& edge : ends[size_t(path[j]->to)]) {
                if (edge.from == cur->from) f = &edge;
            }
            if (!f) continue;
            const TarvicChar& F = *f->character;
            const TarvicCandidate* p = j == i + 1 ? cutPReading(s, F) : nullptr;
            if (allCertain && !F.certain_ && !p) continue;
            const auto found = confusables_.find(F.value_);
            std::vector<const TarvicChar*> run;
            for (size_t k = i; k <= j; ++k) run.push_back(path[k]->character);
            if (p || (found != confusables_.end() && found->second.count(s)) ||
                (F.value_ == 'L' && F.certain_ && isCutLFoot(run)) || (F.value_ == 'O' && s == kBarredOPieces) ||
                (F.value_ == 'U' && kFootCutUPieces.count(s) && footCutOpenAbove(F, i, j))) {
                cur = f;
                s = std::u16string(1, p ? u'P' : charCode(F.value_));
                allCertain = F.certain_;
                lastMerged = j;
                asP = p;
            }
        }
        replacement.push_back(*cur->character);
        if (asP) readP(replacement.back(), *asP);
        i = lastMerged + 1;
    }
    for (size_t i = 0; i + 1 < replacement.size(); ++i) {
        TarvicChar& r = replacement[i];
        if (r.value_ != 'R' || replacement[i + 1].value_ != 'A') continue;
        if (const TarvicCandidate* p = closePReading(r)) readP(r, *p);
    }
    return replacement;
}

}  // namespace ocr
