#include "ocr/tarvic/postprocessing/CasePostProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"

namespace ocr {

namespace {

using CharIt = std::list<TarvicChar>::const_iterator;

void addAll(OcrCharKeySet& set, std::u16string_view codes, uint8_t font = kAnyFont) {
    for (char16_t code : codes) addCharKey(set, OcrCharKey{uint16_t(code), font});
}

void addRange(OcrCharKeySet& set, char16_t first, char16_t last) {
    for (char16_t code = first; code <= last; ++code) addCharKey(set, OcrCharKey{uint16_t(code), kAnyFont});
}

bool inSet(const OcrCharKeySet& set, OcrCharKey key) { return findCharKey(set, key) != set.end(); }

OcrCharKey keyOf(int32_t value, uint8_t font) { return OcrCharKey{charCode(value), font}; }

/// How far the height above the baseline of a capital that reaches below it
/// may stray from its expected height, in character heights: the J of some
/// faces stands within a pixel or two of the cap height above the baseline
/// (0.1 left a J of a bench line 2 short of an overestimated height, and
/// on rendered word probes 0.15 read as many lines right as 0.2 and more
/// than 0.1). A small j, whose dot can stand near the cap height, is told
/// apart by the dot (fitsDottedTop).
constexpr float kSunkCapitalTolerance = 0.15f;

/// The least height above the baseline, in character heights, at which the
/// top of a glyph without a dot stands at the cap line: a dotless j stem ends
/// at the x-height (0.61 to 0.86 of the height in rendered probes), a capital
/// J at the cap line (1.0 typical, 0.88 and up but for a few at 22 px).
constexpr float kCapLineShare = 0.88f;

constexpr std::u16string_view kNoWordLimit = u"-_\u2212/:;?!+*=.,()[]{}\u2014<>";

int32_t rightOf(const cv::Rect& r) { return r.x + r.width; }

/// Horizontal overlap of two boxes, never negative, in single precision.
float overlapOf(const cv::Rect& a, const cv::Rect& b) {
    return float(std::max(std::min(rightOf(a), rightOf(b)) - std::max(a.x, b.x), 0));
}

int32_t gapOf(const cv::Rect& a, const cv::Rect& b) {
    return std::max(std::max(a.x, b.x) - std::min(rightOf(a), rightOf(b)), 0);
}

int32_t roundHalfAway(float v) { return int32_t(std::round(v)); }

}  // namespace

bool hasDetachedTop(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height <= 0) return false;
    std::vector<int32_t> widths(size_t(c.box_.height), 0);
    for (const TarvicRun& run : c.shape_->runs_) {
        const int32_t row = run.row - c.box_.y;
        if (row >= 0 && row < c.box_.height) widths[size_t(row)] += run.last - run.first + 1;
    }
    const int32_t stroke = upperMedian(widths);
    int32_t widestAbove = 0;
    for (size_t row = 0; row < widths.size() / 2; ++row) {
        const int32_t w = widths[row];
        const bool neck = stroke >= 3 && 2 * w <= stroke && 2 * w <= widestAbove;
        if (widestAbove > 0 && (w == 0 || neck)) return true;
        widestAbove = std::max(widestAbove, w);
    }
    return false;
}

bool hasNotchedTop(const TarvicChar& c, const cv::Mat& page) {
    const cv::Rect b = c.box_ & cv::Rect(0, 0, page.cols, page.rows);
    if (!c.shape_ || page.type() != CV_8UC1 || b.height < 8 || b.width < 2) return false;
    // The widest run of each row, its first and last column.
    std::vector<std::pair<int32_t, int32_t>> widest(size_t(b.height), {0, -1});
    for (const TarvicRun& run : c.shape_->runs_) {
        const int32_t row = run.row - b.y;
        if (row < 0 || row >= b.height) continue;
        auto& w = widest[size_t(row)];
        if (run.last - run.first > w.second - w.first) w = {run.first, run.last};
    }
    std::vector<int32_t> firsts, lasts;
    for (size_t row = widest.size() / 2; row < widest.size(); ++row) {
        if (widest[row].second < widest[row].first) continue;
        firsts.push_back(widest[row].first);
        lasts.push_back(widest[row].second);
    }
    if (firsts.empty()) return false;
    const int32_t stemFirst = upperMedian(firsts), stemLast = upperMedian(lasts);
    int32_t from = stemFirst, to = stemLast;
    if (to - from >= 3) ++from, --to;
    from = std::max(from, b.x);
    to = std::min(to, b.x + b.width - 1);
    if (to < from) return false;
    const int32_t span = to - from + 1;
    std::vector<float> profile(size_t(b.height / 2 + 1));
    float darkest = 255.0f;
    for (size_t row = 0; row < profile.size(); ++row) {
        const uint8_t* p = page.ptr<uint8_t>(b.y + int32_t(row));
        int32_t least = 255 * span;
        for (int32_t shift = -1; shift <= 1; ++shift) {
            if (from + shift < b.x || to + shift >= b.x + b.width) continue;
            int32_t sum = 0;
            for (int32_t x = from + shift; x <= to + shift; ++x) sum += p[x];
            least = std::min(least, sum);
        }
        profile[row] = float(least) / float(span);
        darkest = std::min(darkest, profile[row]);
    }
    const float depth = kDotNotchDepth * (255.0f - darkest);
    // The darkest row below each row.
    std::vector<float> below(profile.size(), 255.0f);
    for (size_t row = profile.size() - 1; row > 0; --row) below[row - 1] = std::min(below[row], profile[row]);
    float dot = profile[0];
    for (size_t row = 1; row + 1 < profile.size(); ++row) {
        // All ink above a notch stays within a column of the stem's.
        const auto& w = widest[row - 1];
        if (w.second >= w.first && (w.first < stemFirst - 1 || w.second > stemLast + 1)) return false;
        // A small dot blurred keeps less of its ink than the stem: the notch
        // is measured against the dot's own darkness, the dot at least the
        // notch depth under the paper.
        const float dotInk = 255.0f - dot;
        if (dotInk >= depth && profile[row] - dot >= kDotNotchDepth * dotInk && profile[row] - below[row] >= depth)
            return true;
        dot = std::min(dot, profile[row]);
    }
    return false;
}

bool fitsDottedTop(uint16_t code, bool detachedTop, float topShare) {
    if (code == u'J') return !detachedTop;
    if (code == u'j') return detachedTop || topShare < kCapLineShare;
    if (code == u'i') return detachedTop;
    return true;
}

bool isUnlimitedPunctuation(int32_t value) {
    return value >= 0 && value <= 0xFFFF && kNoWordLimit.find(char16_t(value)) != std::u16string_view::npos;
}

CaseTables::CaseTables() {
    addAll(xHeightChars_, u"acemnorsuvwxz+:;<>/");
    for (uint8_t font : {15, 16, 17, 18}) addAll(xHeightChars_, u"t", font);
    addAll(xHeightChars_, u",", 46);
    // The division sign sits like a plus: on the baseline or lifted.
    addAll(xHeightChars_, u"\u00F7");

    addAll(descenderChars_, u"gjpqy/\u00FD\u0219\u0218");
    addAll(descenderChars_, u"()", 72);
    // The tail of a semicolon reaches below the baseline like a comma's,
    // and with its dot above the glyph is tall enough to count as reaching
    // below.
    addAll(descenderChars_, u";");
    // Some sans faces draw a capital J whose hook reaches below the baseline
    // (1.27 times the cap height in all, the cap height above the baseline),
    // and common faces a Q whose tail does (by 0.09 to 0.28 of the cap
    // height).
    addAll(descenderChars_, u"JQ");

    addRange(fullHeightChars_, u'A', u'Z');
    addRange(fullHeightChars_, u'0', u'9');
    addAll(fullHeightChars_, u"bdfhiklt");
    addAll(fullHeightChars_, u"\u00E4\u0103\u00E2\u00F6\u00FC\u00DF\u0107\u010D\u0111\u0161\u017E\u0110\u00E1\u00E9"
                             u"\u011B\u00ED\u00EE\u00F3\u0151\u00F4\u00FA\u0171\u016F\u0148\u0159");
    addAll(fullHeightChars_, u"&!)(<>+/?#%$@");
    // The at sign of common faces reaches a sixth to a third of the full
    // height below the baseline.
    addAll(descenderChars_, u"@");

    addAll(tallChars_, u"\u00C4\u0102\u00C2\u00D6\u00DC\u0106\u010C\u0160\u017D\u00C1\u010E\u00C9\u011A\u00CD\u00CE"
                       u"\u00D3\u0150\u00D4\u00DA\u0170\u016E\u0147\u0158\u0164\u00DD");
    addAll(tallChars_, u"/", 3);
    addAll(tallChars_, u"i", 46);

    addAll(raisedChars_, u"'\"*");
    addAll(middleChars_, u"=-\u2014<>\u00F7");
    addAll(lowChars_, u".,_");

    // A J may reach below the baseline: it neither measures the full height
    // nor defines the baseline.
    addAll(capHeightReferenceChars_, u"ABDEFGHKLMNQRTbdfhk0234567" u"9");
    for (uint8_t font : {3, 15, 16, 17, 18, 79}) addAll(capHeightReferenceChars_, u"1", font);
    addAll(xHeightReferenceChars_, u"aemnr");

    // Neither J nor Q, which can reach below the baseline, defines it.
    addRange(baselineChars_, u'A', u'I');
    addRange(baselineChars_, u'K', u'P');
    addRange(baselineChars_, u'R', u'T');
    addRange(baselineChars_, u'V', u'Z');
    addAll(baselineChars_, u"abcdefhikmnorstuvwxz");
    addRange(baselineChars_, u'0', u'8');
}

bool CasePostProcessor::isFarApart(const cv::Rect& a, const cv::Rect& b) {
    const int32_t gap = std::max(std::max(a.x, b.x) - std::min(rightOf(a), rightOf(b)), 0);
    return gap > 2 * std::max({a.width, a.height, b.width, b.height});
}

const CharData* CasePostProcessor::charDataFor(const TarvicEngineOptions& options) const {
    return storage_ ? storage_->charDataFor(options) : nullptr;
}

float CasePostProcessor::relativeHeight(OcrCharKey key, const TarvicEngineOptions& options) const {
    const CharData* data = charDataFor(options);
    if (!data) return -1.0f;
    const CharMetricsRef own = data->find(key);
    if (!own || !(own->pointSizePct > 0)) return -1.0f;
    const std::u16string_view references = qzx::unicode::isLetter(key.code) ? u"ABCkft" : u"0123";
    float reference = 0.0f;
    for (char16_t code : references) {
        const CharMetricsRef m = data->find(OcrCharKey{uint16_t(code), key.font});
        if (m && m->pointSizePct > 0) reference = std::max(reference, m->pointSizePct);
    }
    if (reference <= 0) return -1.0f;
    return own->pointSizePct / reference;
}

std::optional<BaselineEstimate> CasePostProcessor::estimateBaseline(const TarvicChar& c,
                                                                    const TarvicEngineOptions& options,
                                                                    bool withBaseline) const {
    if (!c.line_ || c.line_->chars_.size() < 3) return std::nullopt;
    const std::list<TarvicChar>& chars = c.line_->chars_;
    const CharIt self = placeInLine(c);
    if (self == chars.end()) return std::nullopt;

    // The neighbourhood: up to 5 characters back, up to 11 steps in all.
    int32_t n = 0;
    const auto canGrowLeft = [&](CharIt at) {
        return at != chars.begin() && !isFarApart(std::prev(at)->box_, at->box_);
    };
    CharIt first = self;
    while (canGrowLeft(first) && n < 5) {
        --first;
        ++n;
    }
    CharIt last = self;
    while (std::next(last) != chars.end() && !isFarApart(last->box_, std::next(last)->box_)) {
        ++last;
        if (++n == 11) break;
    }
    while (n < 11 && canGrowLeft(first)) {
        --first;
        ++n;
    }
    const CharIt stop = std::next(last);

    // Word limits: a gap far wider than the narrowest one ends the window.
    if (!isUnlimitedPunctuation(c.value_)) {
        int32_t minGap = INT32_MAX;
        int32_t maxHeight = first->box_.height;
        for (CharIt k = first; std::next(k) != stop; ++k) {
            const cv::Rect& a = k->box_;
            const cv::Rect& b = std::next(k)->box_;
            const int32_t g = std::max(a.x, b.x) - std::min(rightOf(a), rightOf(b));
            if (g < 0) continue;
            minGap = std::min(minGap, g);
            maxHeight = std::max(maxHeight, b.height);
        }
        if (float(maxHeight) * 0.5f > float(minGap)) {
            const int32_t t = int32_t(float(maxHeight) * 1.1f);
            cv::Rect u = first->box_;
            for (CharIt k = std::next(first); k != std::next(self); ++k) {
                if (gapOf(u, k->box_) - minGap > t) first = k;
                u |= k->box_;
            }
            for (CharIt k = std::next(self); k != stop; ++k) {
                if (gapOf(u, k->box_) - minGap > t) {
                    last = std::prev(k);
                    break;
                }
                u |= k->box_;
            }
        }
    }
    const CharIt end = std::next(last);

    const auto overlapsNeighbour = [&](CharIt k, float share, float widerThan) {
        const auto check = [&](const TarvicChar& o) {
            if (!(float(o.box_.width) > widerThan * float(k->box_.width))) return false;
            return overlapOf(o.box_, k->box_) > share * float(std::min(o.box_.width, k->box_.width));
        };
        return (k != chars.begin() && check(*std::prev(k))) || (std::next(k) != chars.end() && check(*std::next(k)));
    };

    // Full character height from the reference glyphs.
    int64_t sum = 0;
    int32_t count = 0;
    for (CharIt k = first; k != end; ++k) {
        if (!k->certain_ || k->value_ < 0) continue;
        const uint32_t code = uint32_t(k->value_);
        if (!qzx::unicode::isDigit(code) && !qzx::unicode::isLetter(code)) continue;
        const OcrCharKey key = keyOf(k->value_, k->font_);
        if (!inSet(tables_.capHeightReferenceChars_, key) && !inSet(tables_.xHeightReferenceChars_, key)) continue;
        if (overlapsNeighbour(k, 0.3f, -1.0f)) continue;
        const float r = relativeHeight(key, options);
        if (!(r > 0)) continue;
        sum += roundHalfAway(float(k->box_.height) / r);
        ++count;
    }
    if (count == 0) return std::nullopt;
    BaselineEstimate estimate;
    estimate.charHeight = int32_t(sum / count);
    estimate.meanCharHeight = float(double(sum) / double(count));
    if (!withBaseline) return estimate;

    // Baseline glyphs, dropping those that sit clearly above a neighbour.
    // An uncertain glyph counts, when asked, if its candidates are the two
    // cases of one letter that both rest on the baseline (a v that may be a
    // V); a reading limited to capitals and digits has no such glyph.
    const auto onBaselineAnyway = [&](const TarvicChar& k) {
        if (k.candidates_.empty()) return false;
        const uint16_t letter = qzx::unicode::toLower(charCode(k.candidates_.front().value));
        bool bothCases = false;
        for (const TarvicCandidate& cand : k.candidates_) {
            if (qzx::unicode::toLower(charCode(cand.value)) != letter || letter < u'a' || letter > u'z') return false;
            if (!inSet(tables_.baselineChars_, keyOf(cand.value, cand.font))) return false;
            bothCases = bothCases || cand.value != k.candidates_.front().value;
        }
        return bothCases;
    };
    const double sunkDepth = 0.15 * double(estimate.charHeight);
    const bool judgedCapital = c.value_ >= 0 && qzx::unicode::isUpper(charCode(c.value_));
    // Over the whole line (`lineWide`), the certain glyphs of the window
    // and those of either case anywhere.
    const auto baselineGlyphs = [&](CharIt from, CharIt to, bool lineWide) {
        std::vector<const TarvicChar*> stack;
        bool inWindow = !lineWide;
        for (CharIt k = from; k != to; ++k) {
            if (k == first) inWindow = true;
            if (k == end) inWindow = false;
            if (k->value_ < 0 || !((inWindow && k->certain_) || (lineWide && onBaselineAnyway(*k)))) continue;
            if (overlapsNeighbour(k, 0.75f, 0.2f)) continue;
            if (!inSet(tables_.baselineChars_, keyOf(k->value_, k->font_))) continue;
            const cv::Rect& kb = k->box_;
            bool taken = true;
            while (!stack.empty()) {
                const cv::Rect& tb = stack.back()->box_;
                if (gapOf(kb, tb) >= std::max(kb.width, tb.width)) break;
                const int32_t bk = kb.y + kb.height;
                const int32_t bt = tb.y + tb.height;
                // A capital being judged does not set the baseline it is
                // judged against: sunk below its neighbour (by the depth that
                // makes a glyph sunk, 0.15 of the character height) it would
                // push the neighbours off as raised glyphs and fit at its own
                // foot, where no capital but a tailed one stands (the y some
                // faces draw as a small Y with a straight tail, read Y:
                // "hwYsne"). A small letter's foot may stand below a
                // neighbour misread high.
                if (judgedCapital && &*k == &c && double(bk - bt) > sunkDepth) {
                    taken = false;
                    break;
                }
                if (double(bk - bt) > 0.15 * kb.height) {
                    stack.pop_back();
                } else if (judgedCapital && stack.back() == &c && double(bt - bk) > sunkDepth) {
                    stack.pop_back();
                } else {
                    if (double(bt - bk) > 0.15 * kb.height) taken = false;
                    break;
                }
            }
            if (taken) stack.push_back(&*k);
        }
        return stack;
    };
    std::vector<const TarvicChar*> stack = baselineGlyphs(first, end, false);
    // One glyph gives a level, not a direction: on a tilted line whose
    // glyphs around are uncertain, the line's glyphs of either case give
    // both (outside the zone model, whose lines keep their own estimate).
    if (stack.size() < kLineBaselineGlyphs && options.documentType_ != kZoneDocumentType) {
        std::vector<const TarvicChar*> whole = baselineGlyphs(chars.begin(), chars.end(), true);
        if (whole.size() >= kLineBaselineGlyphs) stack = std::move(whole);
    }
    if (stack.empty()) return std::nullopt;
    std::vector<cv::Point> points;
    for (const TarvicChar* k : stack) {
        const int32_t bottom = k->box_.y + k->box_.height;
        points.emplace_back(k->box_.x, bottom);
        points.emplace_back(rightOf(k->box_), bottom);
    }
    cv::Vec4f line;
    cv::fitLine(points, line, cv::DIST_WELSCH, 0, 0.1, 0.01);
    const float vx = line[0], vy = line[1], x0 = line[2], y0 = line[3];
    // A vertical fit (every point at one x) gives no baseline.
    if (vx == 0.0f) return std::nullopt;
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (CharIt k = first; k != end; ++k) {
        left = std::min(left, k->box_.x);
        right = std::max(right, rightOf(k->box_));
    }
    const auto yAt = [&](int32_t x) {
        const float y = (vy * float(x) - (x0 * vy - y0 * vx)) / vx;
        return std::isfinite(y) && std::fabs(y) < 2e9f ? int32_t(y) : 0;
    };
    estimate.baselineStart = cv::Point(left, yAt(left));
    estimate.baselineEnd = cv::Point(right, yAt(right));
    return estimate;
}

bool CasePostProcessor::isExtraTall(int64_t height, double H, float meanH) {
    // Measured against the mean before truncation: in a window of capitals
    // and the slightly shorter digits (19 and 17 to 18 pixels) the truncated
    // height is 17 and every plain capital would be tall.
    const double full = meanH > 0.0f ? double(meanH) : H;
    return double(height) >= std::max(1.1 * full, full + 2.0);
}

int64_t heightAboveBaseline(const cv::Rect& box, const BaselineEstimate& estimate) {
    const int64_t sx = estimate.baselineStart.x, sy = estimate.baselineStart.y;
    const int64_t dx = estimate.baselineEnd.x - sx, dy = estimate.baselineEnd.y - sy;
    if (dx == 0 && dy == 0) return 0;
    const int64_t cx = box.x + box.width / 2;
    const int64_t b = box.y + box.height;
    const float length = std::sqrt(float(dx * dx + dy * dy));
    return int64_t(std::round(float((sy - b) * dx - dy * (sx - cx)) / length));
}

bool isStopNotComma(int64_t above, int64_t height, float charHeight, StopBand band, float tallest) {
    return float(-above) <= band.below * charHeight && float(above) <= band.above * charHeight &&
           float(height) <= tallest * charHeight;
}

bool addOtherCase(TarvicChar& c) {
    if (c.candidates_.empty() || kSameShapeCases.find(charCode(c.value_)) == std::u16string_view::npos) return false;
    const char16_t code = charCode(c.value_);
    const char16_t other = qzx::unicode::isUpper(code) ? char16_t(qzx::unicode::toLower(code))
                                                        : char16_t(qzx::unicode::toUpper(code));
    if (bestCandidateOf(c, other)) return false;
    TarvicCandidate added;
    added.value = int32_t(other);
    added.font = c.font_;
    added.score = std::max(c.score_ - kOtherCaseGap, 0.0f);
    added.certain = false;
    added.status = 1;
    c.candidates_.push_back(added);
    return true;
}

namespace {

// The boxes of the kSmallCaseReferences glyphs of `line` nearest the glyph
// at `place` (itself aside) whose codes pass `counts`; empty when the line
// holds fewer.
template <typename Counts>
std::vector<cv::Rect> nearestGlyphs(const TarvicLine& line, size_t place, Counts counts) {
    std::vector<std::pair<size_t, cv::Rect>> glyphs;
    size_t k = 0;
    for (const TarvicChar& c : line.chars_) {
        if (k != place && counts(charCode(c.value_))) glyphs.emplace_back(k, c.box_);
        ++k;
    }
    if (glyphs.size() < kSmallCaseReferences) return {};
    const auto distance = [place](size_t at) { return at > place ? at - place : place - at; };
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [&](const auto& a, const auto& b) { return distance(a.first) < distance(b.first); });
    std::vector<cv::Rect> boxes;
    for (size_t i = 0; i < kSmallCaseReferences; ++i) boxes.push_back(glyphs[i].second);
    return boxes;
}

}  // namespace

std::vector<cv::Rect> nearestXHeightLetters(const TarvicLine& line, size_t place) {
    return nearestGlyphs(line, place, [](char16_t code) {
        return kXHeightLetters.find(code) != std::u16string_view::npos;
    });
}

std::vector<cv::Rect> nearestTallGlyphs(const TarvicLine& line, size_t place) {
    return nearestGlyphs(line, place, [](char16_t code) {
        return kAscenderLetters.find(code) != std::u16string_view::npos || qzx::unicode::isDigit(code);
    });
}

bool readSameShapeCapitalsAsSmall(TarvicLine& line, const std::vector<const TarvicChar*>* only) {
    // Whether each glyph stands in a run of letters, digits, full stops and
    // commas holding a digit: a number, whose O is a zero.
    std::vector<bool> inNumber(line.chars_.size(), false);
    {
        const auto inRun = [](char16_t k) {
            return k == u'.' || k == u',' || qzx::unicode::isLetter(k) || qzx::unicode::isDigit(k);
        };
        size_t start = 0, k = 0;
        bool digit = false;
        for (auto it = line.chars_.begin();; ++it, ++k) {
            const bool end = it == line.chars_.end();
            if (end || !inRun(charCode(it->value_))) {
                for (size_t j = start; j < k; ++j) inNumber[j] = digit;
                if (end) break;
                start = k + 1;
                digit = false;
            } else {
                digit = digit || qzx::unicode::isDigit(charCode(it->value_));
            }
        }
    }
    bool changed = false;
    size_t place = 0;
    for (auto it = line.chars_.begin(); it != line.chars_.end(); ++it) {
        TarvicChar& c = *it;
        const size_t at = place++;
        const char16_t code = charCode(c.value_);
        if (!qzx::unicode::isUpper(code) || kSameShapeCases.find(code) == std::u16string_view::npos) continue;
        if (inNumber[at]) continue;
        if (only && std::find(only->begin(), only->end(), &c) == only->end()) continue;
        const std::vector<cv::Rect> near = nearestXHeightLetters(line, at);
        if (near.empty()) return changed;
        std::vector<int32_t> heights;
        for (const cv::Rect& box : near) heights.push_back(box.height);
        if (float(c.box_.height) > kSmallCaseHeightRatio * float(upperMedian(heights))) continue;
        // Beginning a word of small letters, as high as the ascenders and
        // digits near it, it is a capital.
        const auto next = std::next(it);
        const bool startsWord = (it == line.chars_.begin() || !qzx::unicode::isLetter(charCode(std::prev(it)->value_))) &&
                                next != line.chars_.end() && qzx::unicode::isLower(charCode(next->value_));
        const std::vector<cv::Rect> tall = startsWord ? nearestTallGlyphs(line, at) : std::vector<cv::Rect>();
        if (!tall.empty()) {
            std::vector<int32_t> tallHeights;
            for (const cv::Rect& box : tall) tallHeights.push_back(box.height);
            if (float(c.box_.height) >= kTallCapitalShare * float(upperMedian(tallHeights))) continue;
        }
        recodeAs(c, code, char16_t(qzx::unicode::toLower(code)));
        changed = true;
    }
    return changed;
}

void CasePostProcessor::correctChar(TarvicChar& c, const std::optional<BaselineEstimate>& estimate,
                                    const TarvicEngineOptions& options) const {
    if (!options.casePostprocessorEnabled_ || !estimate || c.candidates_.empty()) return;
    if (c.value_ >= 0 && isOcrWhitespace(charCode(c.value_))) return;
    const int64_t bigH = estimate->charHeight;
    const double H = double(bigH);
    // A baseline of one point has no direction: the position is unknown.
    if (estimate->baselineEnd == estimate->baselineStart) return;
    const int64_t d = heightAboveBaseline(c.box_, *estimate);
    const int64_t h = c.box_.height;

    const float fH = float(bigH);
    const float top = std::fabs(float(d)) < 0.1f * fH ? float(h + d) : float(h);
    const bool isShort = kShortTopShare * fH > top;
    const bool onBaseline = 0.15 * H > double(d);
    const bool sunk = double(-d) > 0.15 * H;
    const bool descender = double(h) > 0.5 * H && sunk;
    // A blob under 4 pixels high counts as small and low even when lifted
    // by more than half its height, but only while it rests on the
    // baseline: a serif face's hyphen, 2 or 3 pixels high at a 14 to 15
    // pixel character height, stands 3 pixels (0.2 x H) above it, where
    // rendered full stops never stand more than 1 (0.05 x H).
    const bool tinyOnBaseline = h < 4 && d < 4 && onBaseline;
    const bool smallLow = 0.41 * H > double(h + d) && (d <= h / 2 || tinyOnBaseline);
    const bool high = double(d) > 0.5 * H && double(h + d) > 0.75 * H;
    const bool middle = double(d) > 0.15 * H && double(d) < 0.75 * H && !high && !smallLow;
    // Taller than full height by a tenth, and by two pixels so that the
    // rounding of small text does not make a full-height glyph tall. (A fifth
    // below 30 pixels, as first drawn up, turns away the accented capitals
    // of common typefaces, which stand 1.11 to 1.18 times the full height
    // once rendered at 20 to 40 pixels.)
    const bool extraTall = isExtraTall(h + d, H, estimate->meanCharHeight);
    const bool explained = extraTall || descender || onBaseline || smallLow || high || middle;

    const bool detachedTop = hasDetachedTop(c);
    const float topShare = float(h + d) / fH;
    const auto consistent = [&](const TarvicCandidate& cand) {
        if (!explained) return false;
        const OcrCharKey key = keyOf(cand.value, cand.font);
        if (onBaseline && !isShort && !extraTall && !descender && !inSet(tables_.fullHeightChars_, key)) return false;
        if (onBaseline && isShort && !high && !smallLow && !middle && !descender &&
            !inSet(tables_.xHeightChars_, key)) {
            return false;
        }
        if (descender && !smallLow && !inSet(tables_.descenderChars_, key)) return false;
        if (smallLow && !inSet(tables_.lowChars_, key)) return false;
        if (high && !inSet(tables_.raisedChars_, key)) return false;
        if (middle && !inSet(tables_.middleChars_, key)) return false;
        if (extraTall && !descender && !inSet(tables_.tallChars_, key)) return false;
        if (key.code == u'.' && smallLow && !(float(-d) <= kStopBaselineShare * fH)) return false;
        // A comma reaches below the baseline or stands taller than a full
        // stop: a small blob that does neither is a full stop (blurred, a
        // full stop can be 4 pixels high and 3 wide, and reads as a comma).
        if (key.code == u',' && smallLow && isStopNotComma(d, h, fH)) return false;
        if (!fitsDottedTop(key.code, detachedTop, topShare)) return false;
        // The metrics measure a j from its dot: a j without one is its stem,
        // which they do not measure.
        if (key.code == u'j' && !detachedTop) return true;
        const float r = relativeHeight(key, options);
        const int32_t e = int32_t(r * fH);
        // A capital that reaches below the baseline stands as tall as the
        // other capitals above it: its height is measured from the baseline,
        // and closely, as the dot of a small j can stand near it. Where the
        // model's own glyph reaches below too (the tail of a Q, 1.17 times
        // the cap height in all), the metrics measure it whole, and so is
        // the glyph.
        const bool sunkCapital = descender && qzx::unicode::isUpper(key.code) &&
                                 !(r > 1.0f + kSunkCapitalTolerance);
        // So does an at sign that reaches below it: its whole height varies
        // by face, its height above the baseline hardly does.
        const bool sunkAt = descender && key.code == u'@';
        const int64_t measured = sunkCapital || sunkAt ? h + d : h;
        const int32_t expected = sunkAt ? int32_t(bigH) : e;
        const float tolerance = sunkCapital ? kSunkCapitalTolerance : 0.2f;
        if (expected >= 1 && !(std::fabs(float(measured - expected)) <= tolerance * fH)) return false;
        return true;
    };

    std::vector<bool> fits(c.candidates_.size());
    float maxC = 0.0f, maxI = 0.0f;
    for (size_t i = 0; i < c.candidates_.size(); ++i) {
        fits[i] = consistent(c.candidates_[i]);
        float& best = fits[i] ? maxC : maxI;
        best = std::max(best, c.candidates_[i].score);
    }
    for (size_t i = 0; i < c.candidates_.size(); ++i) {
        TarvicCandidate& cand = c.candidates_[i];
        if (fits[i]) {
            if (cand.status == 1) {
                cand.status = 2;
                cand.certain = true;
                cand.score = std::min(cand.score + 0.1f, 1.0f);
            }
            continue;
        }
        if (maxC != 0.0f && maxI > maxC) {
            const float shifted = cand.score + (maxC - maxI);
            cand.score = shifted > 0 ? shifted : 0.0f;
        }
        const float lowered = cand.score - 0.1f;
        cand.score = lowered > 0 ? lowered : 0.0f;
        if (cand.status == 2) cand.status = 1;
        cand.certain = false;
    }
    const TarvicCandidate* best = &c.candidates_.front();
    for (const TarvicCandidate& cand : c.candidates_) {
        if ((!best->certain && cand.certain) || cand.score > best->score) best = &cand;
    }
    takeCandidate(c, *best);
}

char16_t stemByHeight(int32_t top, const StemHeights& line) {
    if (line.capHeight <= 0) return 0;
    if (line.ascenderHeight > 0) {
        if (line.ascenderHeight <= line.capHeight) return 0;
        const int32_t twice = 2 * top, sum = line.capHeight + line.ascenderHeight;
        return twice < sum ? u'I' : twice > sum ? u'l' : char16_t(0);
    }
    return top <= line.capHeight ? u'I' : u'l';
}

bool standsAtCapHeight(int32_t top, const StemHeights& line) {
    return line.capHeight > 0 && line.ascenderHeight - line.capHeight >= kStemHeightsApart &&
           2 * top < line.capHeight + line.ascenderHeight;
}

bool risesAboveReading(char16_t stem, int32_t top, const StemHeights& line) {
    if (stem != u'1' && stem != u'I') return false;
    const bool one = stem == u'1';
    const int32_t below = one && line.digitHeight > 0 ? line.digitHeight : line.capHeight;
    const int32_t above = one ? std::max(line.ascenderHeight, line.capHeight) : line.ascenderHeight;
    if (below <= 0) return false;
    if (above - below < kStemHeightsApart) return float(top) > (1.0f + kRisenShare) * float(below);
    return stemByHeight(top, StemHeights{below, above, 0}) == u'l';
}

StemHeights CasePostProcessor::stemHeights(const TarvicChar& c, const BaselineEstimate& estimate) const {
    std::vector<int32_t> capitals, digits, ascenders;
    for (const TarvicChar& k : c.line_->chars_) {
        if (&k == &c || !k.certain_ || k.value_ < 0) continue;
        const char16_t code = charCode(k.value_);
        const int32_t top = int32_t(heightAboveBaseline(k.box_, estimate)) + k.box_.height;
        // A small letter read in capitals before its own turn stands short.
        if (float(top) < kShortTopShare * float(estimate.charHeight)) continue;
        // A J or Q may reach below the baseline; an I or 1 is a stem itself.
        if (code >= u'A' && code <= u'Z' && std::u16string_view(u"IJQ").find(code) == std::u16string_view::npos)
            capitals.push_back(top);
        else if (code >= u'0' && code <= u'9' && code != u'1')
            digits.push_back(top);
        else if (std::u16string_view(u"bdhk").find(code) != std::u16string_view::npos)
            ascenders.push_back(top);
    }
    StemHeights heights;
    if (!capitals.empty()) heights.capHeight = upperMedian(capitals);
    else if (!digits.empty()) heights.capHeight = upperMedian(digits);
    if (!ascenders.empty()) heights.ascenderHeight = upperMedian(ascenders);
    if (!digits.empty()) heights.digitHeight = upperMedian(digits);
    return heights;
}

bool CasePostProcessor::readStemByHeight(TarvicChar& c, const BaselineEstimate& estimate) const {
    const char16_t code = charCode(c.value_);
    if (code != u'I' && code != u'l') return false;
    const TarvicCandidate* other = bestCandidateOf(c, code == u'I' ? u'l' : u'I');
    if (!other || !other->certain || other->score < c.score_ - kStemScoreGap) return false;
    // Beside a digit the stem may be a one, which the word rules settle;
    // followed by a small letter it begins a word ("12 Index").
    const auto at = placeInLine(c);
    const TarvicChar* before = at != c.line_->chars_.begin() ? &*std::prev(at) : nullptr;
    const TarvicChar* after = std::next(at) != c.line_->chars_.end() ? &*std::next(at) : nullptr;
    const auto codeOf = [](const TarvicChar* k) { return k && k->value_ >= 0 ? charCode(k->value_) : char16_t(0); };
    const bool digitBeside = qzx::unicode::isDigit(codeOf(before)) || qzx::unicode::isDigit(codeOf(after));
    if (digitBeside && !qzx::unicode::isLower(codeOf(after))) return false;
    const int32_t top = int32_t(heightAboveBaseline(c.box_, estimate)) + c.box_.height;
    const StemHeights line = stemHeights(c, estimate);
    const char16_t chosen = stemByHeight(top, line);
    if (chosen == 0 || chosen == code) return false;
    // A capital I follows a small letter of its word in names alone: in faces
    // whose l stands at the cap height a line without ascenders would make
    // the l of "Total" one. Its height tells it where the ascenders stand
    // clear above the capitals.
    if (chosen == u'I' && !standsAtCapHeight(top, line) && qzx::unicode::isLower(codeOf(before)) &&
        float(gapOf(before->box_, c.box_)) < kStemWordGap * float(c.box_.height))
        return false;
    TarvicCandidate& winner = c.candidates_[size_t(other - c.candidates_.data())];
    winner.score = std::max(winner.score, c.score_);
    // The readings of the code left stand beneath it, for the steps that
    // choose again by score.
    for (TarvicCandidate& k : c.candidates_) {
        if (charCode(k.value) == code) k.score = std::min(k.score, std::nextafter(winner.score, 0.0f));
    }
    takeCandidate(c, winner);
    return true;
}

void CasePostProcessor::processChar(TarvicChar& character, const TarvicEngineOptions& options) const {
    // The other case of a same-shape letter is offered to the position only:
    // where the position does not take it, no candidate is left behind for the
    // steps after this one (a parser reading capitals would find a capital in
    // every lower-case c, o, s, u, v, w, x and z of a line).
    const bool added =
        options.casePostprocessorEnabled_ && options.documentType_ != kZoneDocumentType && addOtherCase(character);
    const int32_t other = added ? character.candidates_.back().value : 0;
    const std::optional<BaselineEstimate> estimate = estimateBaseline(character, options, true);
    correctChar(character, estimate, options);
    // A baseline of one point has no direction: the tops are unknown.
    if (options.casePostprocessorEnabled_ && estimate && estimate->baselineEnd != estimate->baselineStart)
        readStemByHeight(character, *estimate);
    if (added && character.value_ != other)
        std::erase_if(character.candidates_, [other](const TarvicCandidate& k) { return k.value == other; });
}

void CasePostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions& options,
                                OcrEngineDelegate&) {
    stamp(kCasePostProcessor);
    if (!options.casePostprocessorEnabled_) return;
    forEachChar(result, [&](TarvicChar& c) { processChar(c, options); });
}

}  // namespace ocr
