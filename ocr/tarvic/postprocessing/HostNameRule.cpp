#include "ocr/tarvic/postprocessing/HostNameRule.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/postprocessing/CharMerger.h"

namespace ocr {

namespace {

using CharIterator = std::list<TarvicChar>::iterator;

char16_t folded(char16_t code) { return code >= u'A' && code <= u'Z' ? char16_t(code - u'A' + u'a') : code; }

std::u16string foldedText(CharIterator first, CharIterator end) {
    std::u16string text;
    for (CharIterator c = first; c != end; ++c) text += folded(charCode(c->value_));
    return text;
}

bool isKnownDomain(std::u16string_view label) {
    return std::find(std::begin(kKnownTopLevelDomains), std::end(kKnownTopLevelDomains), label) !=
           std::end(kKnownTopLevelDomains);
}

/// The cost of the label's glyphs [from, to) read as the one letter.
int32_t groupEdits(std::u16string_view label, size_t from, size_t to, char16_t letter) {
    const bool holds = label.substr(from, to - from).find(letter) != std::u16string_view::npos;
    return int32_t(to - from - 1) + (holds ? 0 : 1);
}

/// The group sizes of the cheapest reading of `label` as `domain`.
std::vector<size_t> groupsOf(std::u16string_view label, std::u16string_view domain, int32_t* edits) {
    const size_t n = label.size(), m = domain.size();
    constexpr int32_t kNone = std::numeric_limits<int32_t>::max() / 2;
    // cost[j][i]: the domain's first j letters from the label's first i glyphs.
    std::vector<std::vector<int32_t>> cost(m + 1, std::vector<int32_t>(n + 1, kNone));
    std::vector<std::vector<size_t>> from(m + 1, std::vector<size_t>(n + 1, 0));
    cost[0][0] = 0;
    for (size_t j = 1; j <= m; ++j) {
        for (size_t i = j; i <= n; ++i) {
            for (size_t k = j - 1; k < i; ++k) {
                if (cost[j - 1][k] >= kNone) continue;
                const int32_t c = cost[j - 1][k] + groupEdits(label, k, i, domain[j - 1]);
                if (c < cost[j][i]) cost[j][i] = c, from[j][i] = k;
            }
        }
    }
    *edits = n >= m ? cost[m][n] : -1;
    std::vector<size_t> sizes(m, 0);
    if (*edits < 0) return sizes;
    for (size_t j = m, i = n; j > 0; --j) {
        sizes[j - 1] = i - from[j][i];
        i = from[j][i];
    }
    return sizes;
}

/// The character reads `code`: its best candidate of it, else recoded.
void readAs(TarvicChar& character, char16_t code) {
    if (const TarvicCandidate* best = bestCandidateOf(character, code)) {
        takeCandidate(character, *best);
    } else {
        character.value_ = int32_t((uint32_t(character.value_) & ~0xFFFFu) | code);
        character.certain_ = false;
    }
}

/// A full stop made up in the box, uncertain, scored as the glyph before it.
TarvicChar madeStop(const TarvicChar& before, const cv::Rect& box) {
    TarvicChar stop;
    stop.line_ = before.line_;
    stop.box_ = box;
    stop.value_ = u'.';
    stop.font_ = before.font_;
    stop.score_ = before.score_;
    stop.candidates_ = {ownCandidate(stop)};
    return stop;
}

/// The white between two glyphs, negative where their boxes overlap.
int32_t gapBetween(const TarvicChar& left, const TarvicChar& right) {
    return right.box_.x - (left.box_.x + left.box_.width);
}

/// The gap before `label` in the host [host, end) is wider than the host's
/// other gaps (their median) by kLostStopGap of its glyphs' median height
/// and by kLostStopGapMin pixels at least.
bool showsLostStop(CharIterator host, CharIterator label, CharIterator end) {
    std::vector<int32_t> gaps, heights;
    for (CharIterator c = host; c != end; ++c) {
        heights.push_back(c->box_.height);
        if (std::next(c) != end && std::next(c) != label) gaps.push_back(gapBetween(*c, *std::next(c)));
    }
    if (gaps.empty()) return false;
    const int32_t extra = gapBetween(*std::prev(label), *label) - upperMedian(gaps);
    return extra >= kLostStopGapMin && float(extra) >= kLostStopGap * float(upperMedian(heights));
}

/// An m holding a bowl above its feet beside the n it touches: an o run
/// into the m after it, cut after the m's first stem.
bool showsOCutIntoM(const TarvicChar& left, const TarvicChar& right) {
    if (charCode(left.value_) != u'm' || charCode(right.value_) != u'n' || gapBetween(left, right) > 0) return false;
    const int32_t bottom = measureBowlBottom(left);
    return bottom >= 0 && float(bottom + 1) <= (1.0f - kBowlFootShare) * float(left.box_.height);
}

bool isSplitMStem(const TarvicChar& c) {
    const char16_t code = charCode(c.value_);
    return code == u'r' || code == u'l' || code == u't' || code == u'I' || code == u'J';
}

/// An n and a stem beside it, the stem as high as the n and close to it.
bool showsSplitM(const TarvicChar& left, const TarvicChar& right) {
    const bool nFirst = charCode(left.value_) == u'n' && isSplitMStem(right);
    const bool stemFirst = charCode(right.value_) == u'n' && isSplitMStem(left);
    if (!nFirst && !stemFirst) return false;
    const cv::Rect& n = nFirst ? left.box_ : right.box_;
    const cv::Rect& stem = nFirst ? right.box_ : left.box_;
    const float height = float(n.height);
    return float(std::abs(stem.y - n.y)) <= kSplitMStemRise * height &&
           float(std::abs(stem.y + stem.height - (n.y + n.height))) <= kSplitMStemRise * height &&
           float(gapBetween(left, right)) <= kSplitMGap * height;
}

/// Reads the label [first, end) as its nearest known domain, the commoner
/// of two as near; false when none is near enough.
bool readLabel(std::list<TarvicChar>& chars, CharIterator first, CharIterator end) {
    const std::u16string label = foldedText(first, end);
    if (label.size() < 3 || isKnownDomain(label)) return false;
    std::u16string_view nearest;
    if (std::all_of(label.begin(), label.end(), [](char16_t code) { return code >= u'a' && code <= u'z'; })) {
        // A label of letters alone may be a real domain the list lacks
        // (".top", ".bio", ".care" lie two edits or less from ".tel", ".biz"
        // and ".car"): only an m broken into "rn" is read back there.
        std::vector<CharIterator> glyphs;
        for (CharIterator c = first; c != end; ++c) glyphs.push_back(c);
        std::u16string joined;
        for (size_t i = 0; i < label.size(); ++i) {
            if (i + 1 < label.size() && showsOCutIntoM(*glyphs[i], *glyphs[i + 1])) {
                joined += u"om";
                ++i;
                continue;
            }
            const bool pair = label.compare(i, 2, u"rn") == 0 ||
                              (i + 1 < label.size() && showsSplitM(*glyphs[i], *glyphs[i + 1]));
            joined += pair ? u'm' : label[i];
            i += pair;
        }
        const auto known = std::find(std::begin(kKnownTopLevelDomains), std::end(kKnownTopLevelDomains), joined);
        if (joined == label || known == std::end(kKnownTopLevelDomains)) return false;
        nearest = *known;
    } else {
        // A digit or a mark is in no domain: the label was misread.
        int32_t least = kHostLabelEdits + 1;
        for (std::u16string_view domain : kKnownTopLevelDomains) {
            if (domain.front() != label.front()) continue;
            int32_t edits = 0;
            groupsOf(label, domain, &edits);
            if (edits >= 0 && edits < least) least = edits, nearest = domain;
        }
        if (nearest.empty()) return false;
    }
    int32_t edits = 0;
    const std::vector<size_t> sizes = groupsOf(label, nearest, &edits);
    bool capitals = true;
    for (CharIterator c = first; c != end; ++c) {
        const char16_t code = charCode(c->value_);
        if (code >= u'a' && code <= u'z') capitals = false;
    }
    CharIterator c = first;
    for (size_t j = 0; j < nearest.size(); ++j) {
        const char16_t code = capitals ? char16_t(nearest[j] - u'a' + u'A') : nearest[j];
        std::vector<const TarvicChar*> group;
        CharIterator g = c;
        for (size_t k = 0; k < sizes[j]; ++k, ++g) group.push_back(&*g);
        if (group.size() == 1) {
            if (charCode(c->value_) != code) readAs(*c, code);
            c = g;
            continue;
        }
        *c = CharMerger::mergeAs(*c, group, code);
        c = chars.erase(std::next(c), g);
    }
    return true;
}

}  // namespace

int32_t measureBowlBottom(const TarvicChar& c) {
    const cv::Rect& b = c.box_;
    if (!c.shape_ || b.width < 3 || b.height < 3) return -1;
    // The white of the box that no path of white from its border reaches.
    cv::Mat white(b.height + 2, b.width + 2, CV_8UC1, cv::Scalar(255));
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row < b.y || run.row >= b.y + b.height) continue;
        for (int32_t x = std::max(run.first, b.x); x <= std::min(run.last, b.x + b.width - 1); ++x) {
            white.at<uint8_t>(run.row - b.y + 1, x - b.x + 1) = 0;
        }
    }
    cv::floodFill(white, cv::Point(0, 0), cv::Scalar(0), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
    for (int32_t y = white.rows - 2; y >= 1; --y) {
        const uint8_t* row = white.ptr<uint8_t>(y);
        for (int32_t x = 1; x < white.cols - 1; ++x) {
            if (row[x]) return y - 1;
        }
    }
    return -1;
}

int32_t hostLabelEdits(std::u16string_view label, std::u16string_view domain) {
    std::u16string text;
    for (char16_t code : label) text += folded(code);
    int32_t edits = 0;
    groupsOf(text, domain, &edits);
    return edits;
}

bool readHostName(std::list<TarvicChar>& chars, CharIterator first, CharIterator end) {
    CharIterator at = end;
    for (CharIterator c = first; c != end; ++c) {
        if (charCode(c->value_) != u'@') continue;
        if (at != end) return false;
        at = c;
    }
    if (at == end || at == first || std::next(at) == end) return false;
    const CharIterator host = std::next(at);
    CharIterator stop = end;
    for (CharIterator c = host; c != end; ++c) {
        if (charCode(c->value_) == u'.') stop = c;
    }
    if (stop != end) return stop != host && readLabel(chars, std::next(stop), end);
    // No full stop: the host's last glyphs spell a known domain.
    const std::u16string text = foldedText(host, end);
    for (std::u16string_view domain : kKnownTopLevelDomains) {
        if (domain.size() < 3 || text.size() < domain.size() + 1 ||
            text.compare(text.size() - domain.size(), domain.size(), domain) != 0) {
            continue;
        }
        const CharIterator label = std::prev(end, long(domain.size()));
        TarvicChar& before = *std::prev(label);
        switch (charCode(before.value_)) {
            case u',': case u';': case u':': case u'-': case u'*':
                readAs(before, u'.');
                return true;
            case u'L': {
                // A t whose foot ran into the stop: the stop is the foot's
                // end, a quarter of the pair's width.
                const cv::Rect box = before.box_;
                const int32_t side = std::max(1, box.width / 4);
                readAs(before, u't');
                before.box_.width = box.width - side;
                chars.insert(label, madeStop(before, {box.x + box.width - side, box.y + box.height - side, side, side}));
                return true;
            }
            default: {
                // The letters alone make no stop ("user@intranet"): the one
                // lost left its gap.
                if (!showsLostStop(host, label, end)) continue;
                const cv::Rect& b = before.box_;
                const cv::Rect& l = label->box_;
                const int32_t side = std::max(1, l.height / 5);
                const int32_t left = b.x + b.width, width = std::max(1, l.x - left);
                chars.insert(label, madeStop(before, {left, l.y + l.height - side, width, side}));
                return true;
            }
        }
    }
    return false;
}

}  // namespace ocr
