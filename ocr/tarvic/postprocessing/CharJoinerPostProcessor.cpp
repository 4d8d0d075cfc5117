/*
 * Puts back together glyphs that arrived as several characters. A typical join merges the pieces
 * into a trial character, has it classified on the images and keeps it only if the new reading
 * passes that join's test. The result then overwrites one piece in place and the others go into
 * the consumed set, which later steps must check. Characters are erased only after all joins have
 * run, so pointers and iterators stay good until then. At the end, signs joined across lines move
 * into the text line they belong to, and lines noted in changed go through the case step again.
 */
#include "ocr/tarvic/postprocessing/CharJoinerPostProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/postprocessing/FaintStrokeRule.h"
#include "ocr/tarvic/postprocessing/JoinRule.h"

namespace ocr {

namespace {

// joinMicrSymbols skips a line without a character in this font, and accepts a merged symbol only
// when it is read in it.
constexpr uint8_t kMicrFont = 74;

// Negative when the boxes are apart, and then minus the gap: columns 0 to 10 against 13 to 20 give
// -3. Zero means they touch. Callers use -overlapX as the gap.
int32_t overlapX(const cv::Rect& a, const cv::Rect& b) { return std::min(a.br().x, b.br().x) - std::max(a.x, b.x); }
int32_t overlapY(const cv::Rect& a, const cv::Rect& b) {
    return std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
}
// The smaller over the larger, so the order of the arguments does not matter: 8 and 10 give 0.8,
// equal sizes give 1.
float sizeLikeness(float a, float b) { return std::min(a, b) / std::max(a, b); }

bool isContainerException(int32_t value) {
    // The fraction slash, the square root and the long division sign: their boxes enclose other
    // characters by design, and absorbing those would lose the operands.
    return value == 0x2044 || value == 0x221A || value == 0x27CC;
}

// The characters are list nodes, so these pointers survive changes of value, but not the removal
// at the end of process.
std::vector<TarvicChar*> charsOf(TarvicLine& line) {
    std::vector<TarvicChar*> chars;
    for (TarvicChar& c : line.chars_) chars.push_back(&c);
    return chars;
}

/// The share of its width a certain piece may lie over the largest piece of
/// its group and still count as a glyph of its own: measured on rendered
/// lines, kerned neighbours and full stops dropped as fragments overlapped
/// 0.21 and 0.25 of their width.
constexpr float kOwnGlyphOverlap = 0.5f;
// An unsure piece has to be nearly as high as the largest one too, since lying beside it proves
// little for a fragment.
constexpr float kOwnGlyphHeightShare = 0.8f;

/// The share of the largest piece's height of clear rows a certain full stop
/// must have over it, between it and the largest piece's lowest ink in its
/// own columns, to count as a glyph of its own however far it lies under the
/// largest piece's box: a sans r's arm reaches over the full stop after it
/// (7 clear rows over a 13 row r at 24 pixels, 0.54), while a piece broken
/// off a stroke lies a row or two from it. The stop sits on the letter's
/// baseline, within its rows (a dot under a bar is a division sign's); other
/// marks keep the overlap rule alone (a bar under a photographed 7's arm is a
/// piece of its stem).
constexpr float kClearBelowShare = 0.35f;

/// The share of the other glyph's height, from its top, a certain full stop
/// touching it must lie below to stay out of their merge: the stop after an
/// uncertain "rv" blob ("gqxrv.com") sits at the blob's foot (its top 13 rows
/// down a 17 row blob, 0.76), while a dot over or beside a letter's middle
/// may be a piece of it.
constexpr float kLowStopShare = 0.5f;

/// See CharJoinerPostProcessor::isDotOverStem: the dot of a 28 pixel sans
/// i stands 3 rows over a stem 15 rows high (0.2), 3 rows high (0.2); the
/// stem is 2 or 3 columns wide.
constexpr float kDotGapShare = 0.4f;
// A dot over a stem 20 rows high may be 7 rows high; the stem itself may be 7 columns wide.
constexpr float kDotHeightShare = 0.35f;
constexpr float kStemWidthShare = 0.35f;

bool isStemCode(int32_t value) {
    const char16_t code = charCode(value);
    return code == u'l' || code == u'I' || code == u'1' || code == u'|' || code == u'!';
}

// A stem read l, 1 or I and an unsure piece read one of pieceReadings that
// is what is left of a stroke or bowl joined to the stem's top: its top level
// with the stem's (a row apart at most), at most share of the stem's height,
// starting at or right of the stem's left and at most gap columns right of it.
bool isStemAndLevelPiece(const TarvicChar& a, const TarvicChar& b, std::u16string_view pieceReadings,
                         float share, int32_t gap) {
    const char16_t left = charCode(a.value_);
    if (b.certain_ || pieceReadings.find(charCode(b.value_)) == std::u16string_view::npos) return false;
    if (left != 'l' && left != '1' && left != 'I') return false;
    if (std::abs(b.box_.y - a.box_.y) > 1) return false;
    if (!(float(b.box_.height) <= share * float(a.box_.height))) return false;
    // The piece may overlap the stem by any amount, or stand up to gap columns away from it.
    return b.box_.x >= a.box_.x && overlapX(a.box_, b.box_) >= -gap;
}

}  // namespace

CharJoinerPostProcessor::CharJoinerPostProcessor(TarvicModelStorage* storage, Pass pass)
    : PostProcessor(storage), merger_(std::make_unique<CharMerger>(storage)), pass_(pass) {}

void CharJoinerPostProcessor::absorbInnerChars(TarvicBlock& block, ConsumedSet& consumed) {
    for (TarvicLine& line : block.lines_) {
        for (TarvicChar& c : line.chars_) {
            // Only a sure reading may swallow others. Of two sure characters with equal boxes the
            // first one met takes the second, which is then skipped here as consumed.
            if (consumed.count(&c) || !c.certain_ || isContainerException(c.value_)) continue;
            std::vector<TarvicChar*> inside;
            for (TarvicLine& other : block.lines_) {
                // A cheap test on whole lines first; it relies on the line boxes being up to date,
                // which is why process recomputes them before the second call.
                if (overlapX(other.box_, line.box_) <= 0 || overlapY(other.box_, line.box_) <= 0) continue;
                for (TarvicChar& d : other.chars_) {
                    if (&d == &c || consumed.count(&d)) continue;
                    // An overlap as long as the side itself, in both directions, means that d lies
                    // wholly within c.
                    if (std::max(overlapX(d.box_, c.box_), 0) == d.box_.width &&
                        std::max(overlapY(d.box_, c.box_), 0) == d.box_.height) {
                        inside.push_back(&d);
                    }
                }
            }
            // A box with six or more characters inside takes in none of them, so one drawn around
            // a longer word does not swallow it.
            if (inside.size() > 5) continue;
            for (TarvicChar* d : inside) {
                c.box_ |= d->box_;
                // The ink is added to c's shape, while its reading stays as it was: nothing is
                // classified again here.
                if (c.shape_ && d->shape_) TarvicShape::appendRuns(*c.shape_, *d->shape_);
                consumed.insert(d);
            }
            // Reached even when nothing was inside, so a sure character that gets this far may
            // again take part in the joins that test joinBlocked_.
            c.joinBlocked_ = false;
        }
    }
}

void CharJoinerPostProcessor::joinMicrSymbols(TarvicBlock& block, const TarvicImageSet& images,
                                              const TarvicEngineOptions& options, ConsumedSet& consumed) {
    TarvicEngineOptions micr = options;
    // With just these four symbols allowed, the trial reading answers whether the pieces make one
    // of them, not what else they resemble.
    micr.whitelist_ = {{'<', kMicrFont}, {'>', kMicrFont}, {'+', kMicrFont}, {'-', kMicrFont}};
    const auto blocked = [&](const TarvicChar* c) {
        // A reading above 0.9 is not opened again unless it is one of the unlimited punctuation
        // marks, which a piece of a symbol can easily pass for.
        return consumed.count(c) || c->joinBlocked_ || (c->score_ > 0.9f && !isUnlimitedPunctuation(c->value_));
    };
    for (TarvicLine& line : block.lines_) {
        if (std::none_of(line.chars_.begin(), line.chars_.end(), [](const TarvicChar& c) { return c.font_ == kMicrFont; })) {
            continue;
        }
        const std::vector<TarvicChar*> chars = charsOf(line);
        for (size_t i = 0; chars.size() > 2 && i + 2 < chars.size(); ++i) {
            TarvicChar *a = chars[i], *b = chars[i + 1], *c = chars[i + 2];
            if (blocked(a) || blocked(b) || blocked(c)) continue;
            const cv::Rect &ab = a->box_, &bb = b->box_, &cb = c->box_;
            const int32_t gab = -overlapX(ab, bb);
            // The first piece must stand clear to the left of both others; the second and third
            // may lie over each other.
            if (gab < 0 || overlapX(ab, cb) > 0) continue;
            if (gab > std::max(ab.height, bb.height) || std::max(-overlapX(bb, cb), 0) > std::max(bb.height, cb.height)) {
                continue;
            }
            const float hab = sizeLikeness(float(ab.height), float(bb.height));
            const float hac = sizeLikeness(float(ab.height), float(cb.height));
            const float hbc = sizeLikeness(float(bb.height), float(cb.height));
            // At least one pair must agree in height to 0.8. Areas are then compared just for
            // pairs that do, and the best of these decides which layout is tested below.
            if (std::max({hab, hac, hbc}) < 0.8f) continue;
            const auto area = [](const cv::Rect& r) { return float(r.width * r.height); };
            const float aab = hab >= 0.8f ? sizeLikeness(area(ab), area(bb)) : 0.0f;
            const float aac = hac >= 0.8f ? sizeLikeness(area(ab), area(cb)) : 0.0f;
            const float abc = hbc >= 0.8f ? sizeLikeness(area(bb), area(cb)) : 0.0f;
            const float s = std::max({aab, aac, abc});
            if (s < 0.55f) continue;
            const int32_t obc = overlapX(bb, cb);
            // When the second and third pieces are the matching pair they must be stacked, sharing
            // 85 percent of the wider one's columns. With any other matching pair the three must
            // stand side by side.
            if (s == abc && float(obc) < 0.85f * float(std::max(bb.width, cb.width))) continue;
            if (s != abc && obc > 0) continue;
            // When the first two match, the third may be at most 1.1 times as high as the first,
            // and the widths of the two must agree as well.
            if (s == aab && (float(cb.height) / float(ab.height) > 1.1f ||
                             sizeLikeness(float(ab.width), float(bb.width)) < 0.55f)) {
                continue;
            }
            if (s == aac && float(bb.height) / float(ab.height) > 1.25f) continue;
            TarvicChar m = CharMerger::merge(*a, {a, b, c});
            merger_->classifyMerged(m, *a, images, micr);
            const bool symbol = m.value_ == '+' || m.value_ == '-' || m.value_ == '<' || m.value_ == '>';
            // The symbol must score at least the mean of its pieces: scores of 0.5, 0.6 and 0.7
            // ask for 0.6.
            if (m.font_ == kMicrFont && symbol && m.score_ >= (a->score_ + b->score_ + c->score_) * (1.0f / 3.0f)) {
                *a = m;
                consumed.insert(b);
                consumed.insert(c);
            }
        }
        // The list dates from before the triples were joined; blocked keeps their consumed pieces
        // out of the pairs.
        for (size_t i = 0; chars.size() >= 2 && i + 1 < chars.size(); ++i) {
            TarvicChar *a = chars[i], *b = chars[i + 1];
            if (blocked(a) || blocked(b)) continue;
            const cv::Rect &ab = a->box_, &bb = b->box_;
            const float heights = float(ab.height) / float(bb.height);
            // The first piece hangs lower by about half the second's height. With the second 20
            // high at row 0, a first piece 24 high at row 10 fits: 1.2 times as high and exactly
            // half down. At row 15 it is 5 rows off, where 4 are allowed.
            if (ab.y < bb.y || sizeLikeness(float(ab.width), float(bb.width)) < 0.9f || heights < 1.1f || heights > 1.4f ||
                float(std::abs((ab.y - bb.y) - bb.height / 2)) > 0.2f * float(bb.height)) {
                continue;
            }
            TarvicChar m = CharMerger::merge(*a, {a, b});
            merger_->classifyMerged(m, *a, images, micr);
            if (m.value_ == '<' && m.font_ == kMicrFont && m.score_ >= (a->score_ + b->score_) * 0.5f) {
                *a = m;
                consumed.insert(b);
            }
        }
    }
}

bool CharJoinerPostProcessor::isDivisionDot(const TarvicChar& k, const TarvicChar& bar) {
    if (k.value_ != '-' && k.value_ != '.' && k.value_ != '_') return false;
    const cv::Rect &kb = k.box_, &bb = bar.box_;
    // For a bar 20 wide at column 0, a dot 4 wide at column 8 fits and is exactly centred. At
    // column 13 it would be 5 columns off centre, more than its own width.
    if (float(kb.width) / float(bb.width) > 0.4f) return false;
    if (std::max(overlapX(kb, bb), 0) != kb.width) return false;
    if (std::max(-overlapY(kb, bb), 0) > bb.width / 2) return false;
    return std::abs(bb.width / 2 - kb.width / 2 + bb.x - kb.x) <= kb.width;
}

bool CharJoinerPostProcessor::joinDivisionSign(TarvicChar& bar, const TarvicChar& upper, const TarvicChar& lower,
                                               const TarvicImageSet& images, const TarvicEngineOptions& options) {
    TarvicEngineOptions division = options;
    // The division sign is the one reading allowed, and it must come out certain. Until then the
    // bar is untouched, so a failed trial costs nothing.
    division.whitelist_ = {{0x00F7, kAnyFont}};
    TarvicChar m = CharMerger::merge(bar, {&bar, &upper, &lower});
    // A block on any of the pieces passes to the trial character before it is classified.
    m.joinBlocked_ = bar.joinBlocked_ || upper.joinBlocked_ || lower.joinBlocked_;
    merger_->classifyMerged(m, bar, images, division);
    if (m.value_ != 0x00F7 || !m.certain_) return false;
    bar = m;
    return true;
}

void CharJoinerPostProcessor::joinDivisionSigns(TarvicBlock& block, const TarvicImageSet& images,
                                                const TarvicEngineOptions& options, ConsumedSet& consumed,
                                                ConsumedSet& joined) {
    for (TarvicLine& barLine : block.lines_) {
        // Handles the sign whose three pieces each fell in a line of their own;
        // joinInlineDivisionSign does the same for pieces that share a line.
        if (barLine.chars_.size() != 1) continue;
        TarvicChar& bar = barLine.chars_.front();
        if ((bar.value_ != '_' && bar.value_ != '-') || consumed.count(&bar)) continue;
        TarvicChar *upper = nullptr, *lower = nullptr;
        for (TarvicLine& other : block.lines_) {
            if (other.chars_.size() != 1 || overlapX(other.box_, barLine.box_) < 0) continue;
            for (TarvicChar& k : other.chars_) {
                if (&k == &bar || consumed.count(&k)) continue;
                // Tops decide which side of the bar the dot is on. A later dot on the same side
                // replaces an earlier one.
                if (!isDivisionDot(k, bar)) continue;
                (k.box_.y < bar.box_.y ? upper : lower) = &k;
            }
        }
        if (!upper || !lower) continue;
        const cv::Rect u = bar.box_ | upper->box_ | lower->box_;
        bool crowded = false;
        for (TarvicLine& line : block.lines_) {
            for (TarvicChar& k : line.chars_) {
                if (&k == &bar || &k == upper || &k == lower) continue;
                const cv::Rect cut = u & k.box_;
                // Another character may cut into the joint box by up to 16 pixels, a 4 by 4 corner
                // for instance. From 17 on the place counts as crowded and the pieces stay apart.
                if (cut.width >= 1 && cut.height >= 1 && cut.area() >= 17) crowded = true;
            }
        }
        if (crowded) continue;
        if (joinDivisionSign(bar, *upper, *lower, images, options)) {
            consumed.insert(upper);
            consumed.insert(lower);
            // The sign still sits alone in the bar's line; moveIntoTextLines looks it up in this
            // set.
            joined.insert(&bar);
        }
    }
}

// Decides which pieces of a group outlive a merge that failed in joinFragments: true keeps the
// piece as a glyph of its own.
bool CharJoinerPostProcessor::standsApartFrom(const TarvicChar& member, const TarvicChar& largest) {
    const bool mostlyOutside =
        float(std::max(overlapX(member.box_, largest.box_), 0)) < kOwnGlyphOverlap * float(member.box_.width);
    if (!member.certain_) {
        // An unsure piece 10 wide with 4 columns over the largest, and 17 rows high against 20, is
        // kept; at 15 rows it would be dropped.
        return mostlyOutside && float(member.box_.height) >= kOwnGlyphHeightShare * float(largest.box_.height);
    }
    if (mostlyOutside) return true;
    const cv::Rect& m = member.box_;
    if (member.value_ != '.' || !largest.shape_ || m.y + m.height > largest.box_.y + largest.box_.height) return false;
    int32_t lowest = -1;
    bool any = false;
    for (const TarvicRun& run : largest.shape_->runs_) {
        if (run.first > m.x + m.width - 1 || run.last < m.x) continue;
        // Finds the largest piece's lowest ink row within the stop's own columns. Runs outside
        // them say nothing about what hangs over the stop.
        lowest = any ? std::max(lowest, run.row) : run.row;
        any = true;
    }
    // Counts the empty rows between. An arm ending at row 4 and a stop starting at row 12 leave 7,
    // enough under a letter 13 rows high, where 4.55 are needed. Without ink in those columns the
    // answer is false.
    return any && float(m.y - lowest - 1) >= kClearBelowShare * float(largest.box_.height);
}

void CharJoinerPostProcessor::joinBarTips(TarvicLine& line, const TarvicImageSet& images,
                                          const TarvicEngineOptions& options, ConsumedSet& consumed,
                                          std::unordered_set<TarvicLine*>& changed) {
    TarvicChar* previous = nullptr;
    for (TarvicChar& c : line.chars_) {
        if (consumed.count(&c)) continue;
        if (previous && isBarTipBeside(c, *previous)) {
            TarvicChar m = CharMerger::merge(*previous, {previous, &c});
            // The merged reading is taken whatever it is, since both pieces were unsure. previous
            // stays on the result, so a further tip can join it for as long as it remains unsure.
            merger_->classifyMerged(m, *previous, images, options);
            *previous = m;
            consumed.insert(&c);
            changed.insert(&line);
            continue;
        }
        previous = &c;
    }
}

bool isBarTipBeside(const TarvicChar& tip, const TarvicChar& blob) {
    if (tip.certain_ || blob.certain_ || tip.value_ < 0) return false;
    if (kBarEndMarks.find(charCode(tip.value_)) == std::u16string_view::npos) return false;
    const cv::Rect &t = tip.box_, &b = blob.box_;
    if (!(float(t.height) <= kBarEndHeightShare * float(b.height))) return false;
    if (std::abs(t.y - b.y) > kBarTipRise) return false;
    const int32_t gap = t.x - (b.x + b.width);
    // Overlapping boxes are refused as well as distant ones; the tip has to start at or just after
    // the blob's right edge.
    if (gap < 0 || gap > kBarTipGap || !blob.shape_) return false;
    for (const TarvicRun& run : blob.shape_->runs_) {
        // Some stroke of the blob must reach its last column in one of the tip's rows: the bar
        // whose end broke off. A blob that is blank there has nothing for the tip to continue.
        if (run.row >= t.y && run.row < t.y + t.height && run.last >= b.x + b.width - 1) return true;
    }
    return false;
}

bool CharJoinerPostProcessor::isStopBeside(const TarvicChar& stop, const TarvicChar& other) {
    if (!stop.certain_ || charCode(stop.value_) != u'.') return false;
    const cv::Rect &s = stop.box_, &o = other.box_;
    if (float(std::max(overlapX(s, o), 0)) >= kOwnGlyphOverlap * float(s.width)) return false;
    // Against a blob 17 rows high the stop's top must be at least 8.5 rows down, and its bottom
    // may not hang below the blob's. A comma-like tail therefore fails.
    return float(s.y - o.y) >= kLowStopShare * float(o.height) && s.y + s.height <= o.y + o.height;
}

void CharJoinerPostProcessor::joinFragments(TarvicLine& line, const TarvicImageSet& images,
                                            const TarvicEngineOptions& options, ConsumedSet& consumed,
                                            std::unordered_set<TarvicLine*>& changed) {
    const std::vector<TarvicChar*> chars = charsOf(line);
    for (size_t i = 0; i < chars.size();) {
        TarvicChar* c = chars[i];
        if (consumed.count(c)) {
            ++i;
            continue;
        }
        std::vector<TarvicChar*> group = {c};
        cv::Rect u = c->box_;
        for (size_t j = i + 1; j < chars.size(); ++j) {
            TarvicChar* k = chars[j];
            if (consumed.count(k)) continue;
            // Measured against the narrower of the next piece and the group so far, whose box
            // grows with each member. The first piece that falls short ends the group.
            const int32_t narrower = std::min(k->box_.width, u.width);
            const float share = narrower > 0 ? float(std::max(overlapX(k->box_, u), 0)) / float(narrower) : 0.0f;
            // A piece 10 wide with 3 columns in the group has a share of 0.3: enough if it or the
            // first piece is unsure, too little if both are sure.
            if (share < (c->certain_ && k->certain_ ? 0.4f : 0.2f)) break;
            group.push_back(k);
            u |= k->box_;
        }
        if (group.size() == 1) {
            ++i;
            continue;
        }
        TarvicChar m = CharMerger::merge(*c, std::vector<const TarvicChar*>(group.begin(), group.end()));
        merger_->classifyMerged(m, *c, images, options);
        TarvicChar* best = group.front();
        for (TarvicChar* k : group) {
            // The largest piece stands for the group in the comparison below; on equal areas the
            // earlier one is kept.
            if (k->box_.area() > best->box_.area()) best = k;
        }
        const float d = best->score_ - m.score_;
        // The merged reading may score a little lower than the largest piece: less than 0.05, or
        // less than 0.1 for an accented letter. So 0.80 against 0.87 passes only with an accent.
        const bool fine = d < 0.05f || (d < 0.1f && isAccentCode(m.value_));
        // If the merge merely repeats a sure reading of the largest piece, no loss is allowed: it
        // must score at least as high.
        const bool sameClass = best->certain_ && best->value_ == m.value_;
        const bool loneSpeck = group.size() == 2 && isLoneSpeckDiaeresis(m, *group[0], *group[1]);
        const bool stopBeside = group.size() == 2 && isStopBeside(*group[1], *group[0]);
        // A stop beside the glyph vetoes this general merge outright; the special joins below
        // still get their turn.
        if (!stopBeside && ((!sameClass && fine && !loneSpeck) || (sameClass && m.score_ >= best->score_))) {
            *c = m;
            for (size_t g = 1; g < group.size(); ++g) consumed.insert(group[g]);
            changed.insert(&line);
        } else if (group.size() == 2 && joinByRule(merger_->joinRules_, *c, *group[1], images, options)) {
            // Two pieces the cross-line rules put together (the bars of an
            // equals sign) are joined by them when they fell in one line, in
            // place of dropping the smaller one.
            consumed.insert(group[1]);
            changed.insert(&line);
        } else if (group.size() == 2 && joinDottedStem(*c, *group[1], images, options)) {
            consumed.insert(group[1]);
            changed.insert(&line);
        } else if (group.size() == 3 && joinInlineDivisionSign(group, images, options, consumed)) {
            // So are a bar and its two dots: a division sign read as such.
            changed.insert(&line);
        } else if (pass_ == Pass::kFirst) {
            // No join worked. The first pass drops the pieces that do not stand on their own and
            // keeps the largest; the other pass leaves them all.
            for (TarvicChar* k : group) {
                if (k != best && !standsApartFrom(*k, *best)) consumed.insert(k);
            }
        }
        i += group.size();
    }
}

bool isStemPair(const TarvicChar& a, const TarvicChar& b) {
    const char16_t left = charCode(a.value_), right = charCode(b.value_);
    // A certain reading still counts as unsure when its score is low.
    const auto unsure = [](const TarvicChar& c) { return !c.certain_ || c.score_ < kUnsureStemScore; };
    if (!unsure(a) || !unsure(b)) return false;
    if (left != 'l' && left != 'r' && left != 't' && left != '1' && left != 'I') return false;
    if (right != 'l' && right != '1' && right != 'I' && right != 'J') return false;
    // The stems may overlap freely or stand up to kStemPairGap columns apart. This is just the
    // shape test: joinTouchingStems still asks for a sure letter.
    return overlapX(a.box_, b.box_) >= -kStemPairGap;
}

bool isStemAndBowl(const TarvicChar& a, const TarvicChar& b) {
    const char16_t left = charCode(a.value_);
    if (b.certain_ || charCode(b.value_) != u')') return false;
    if (left != 'l' && left != '1' && left != 'I') return false;
    // Here the pieces must at least touch; even one clear column rules them out.
    return overlapX(a.box_, b.box_) >= 0;
}

bool isStemAndUpperBowl(const TarvicChar& a, const TarvicChar& b) {
    return isStemAndLevelPiece(a, b, u"),", kUpperBowlShare, kUpperBowlGap);
}

bool isStemAndArm(const TarvicChar& a, const TarvicChar& b) {
    const char16_t left = charCode(a.value_);
    if (b.certain_ || charCode(b.value_) != u'-') return false;
    if (left != 'l' && left != '1' && left != 'I') return false;
    // The arm has to lie within the stem's rows; a dash above or below it belongs to something
    // else.
    if (b.box_.y < a.box_.y || b.box_.y + b.box_.height > a.box_.y + a.box_.height) return false;
    return overlapX(a.box_, b.box_) >= 0;
}

bool isStemAndStrokeTop(const TarvicChar& a, const TarvicChar& b) {
    return isStemAndLevelPiece(a, b, u"/", kStrokeTopShare, kStrokeTopGap);
}

bool isStemAndShortStem(const TarvicChar& a, const TarvicChar& b) {
    const char16_t left = charCode(a.value_), right = charCode(b.value_);
    if (b.certain_) return false;
    if (left != 'l' && left != '1' && left != 'I') return false;
    if (right != 'l' && right != '1' && right != 'I') return false;
    // The second piece is the short one. The order matters: a short stem standing before a tall
    // one is not matched here.
    if (!(float(b.box_.height) <= kShortStemShare * float(a.box_.height))) return false;
    return overlapX(a.box_, b.box_) >= -kStemPairGap;
}

bool isArchAndStem(const TarvicChar& a, const TarvicChar& b) {
    const auto unsureStem = [](const TarvicChar& c) {
        const char16_t code = charCode(c.value_);
        return !c.certain_ && (code == 'l' || code == '1' || code == 'I');
    };
    if (overlapX(a.box_, b.box_) < -kArchStemGap) return false;
    // The arch may stand on either side, and only the stem has to be unsure. A surely read n can
    // still be part of a wider letter.
    return (charCode(a.value_) == 'n' && unsureStem(b)) || (charCode(b.value_) == 'n' && unsureStem(a));
}

bool isBarEndAndStem(const TarvicChar& a, const TarvicChar& b) {
    // The lower piece is taken as the mark, on whichever side it stands; with equal heights it is
    // the second.
    const bool markFirst = a.box_.height < b.box_.height;
    const TarvicChar& mark = markFirst ? a : b;
    const TarvicChar& glyph = markFirst ? b : a;
    const cv::Rect &m = mark.box_, &g = glyph.box_;
    if (mark.value_ < 0 || kBarEndMarks.find(charCode(mark.value_)) == std::u16string_view::npos) return false;
    const uint32_t code = charCode(glyph.value_);
    if (glyph.value_ < 0 || !(qzx::unicode::isLetter(code) || qzx::unicode::isDigit(code))) return false;
    if (!(float(m.height) <= kBarEndHeightShare * float(g.height))) return false;
    // The mark must reach below the glyph's top and end within its upper half. Doubling avoids
    // halving an odd height: for a glyph 21 rows high from row 0, a bottom at 10 passes (20
    // against 21) and one at 11 does not.
    if (m.y + m.height <= g.y || 2 * (m.y + m.height) > 2 * g.y + g.height) return false;
    return overlapX(a.box_, b.box_) >= -kBarEndGap;
}

// Lists the glyphs the two pieces could be halves of, going by their readings and the gap; empty
// means no trial is worth making.
std::u16string brokenGlyphsOf(const TarvicChar& a, const TarvicChar& b) {
    const cv::Rect &l = a.box_, &r = b.box_;
    if (a.value_ < 0 || b.value_ < 0 || l.x > r.x) return {};
    if (!standSideBySide(l, r)) return {};
    const int32_t taller = std::max(l.height, r.height);
    const int32_t gap = -overlapX(l, r);
    // Leaves early when the boxes overlap by more than the larger of the two overlap limits.
    if (gap < -std::max(kBrokenGlyphOverlap, kBrokenDOverlap)) return {};
    const char16_t left = charCode(a.value_), right = charCode(b.value_);
    std::u16string glyphs;
    for (const BrokenGlyph& g : kBrokenGlyphs) {
        if (g.left.find(left) == std::u16string_view::npos || g.right.find(right) == std::u16string_view::npos) continue;
        // A negative gap is an overlap, held to the row's own limit, while the widest gap grows
        // with the taller piece. Several rows may match, and their glyphs are then all gathered.
        if (gap >= -g.overlap && float(gap) <= g.gapShare * float(taller)) glyphs += g.glyphs;
    }
    return glyphs;
}

bool fitsBrokenGlyph(char16_t glyph, const TarvicChar* before, const TarvicChar* after) {
    const bool digit = qzx::unicode::isDigit(glyph);
    const auto fits = [digit](const TarvicChar* c) {
        if (!c || c->value_ < 0) return false;
        const uint32_t code = charCode(c->value_);
        // A digit needs a digit beside it, a capital is content with a digit or another capital.
        // One fitting side is enough, and with no neighbour at all the answer is false.
        return qzx::unicode::isDigit(code) || (!digit && qzx::unicode::isUpper(code));
    };
    return fits(before) || fits(after);
}

bool isCutLFootRun(const std::vector<const TarvicChar*>& pieces) {
    for (size_t i = 1; i < pieces.size(); ++i) {
        const cv::Rect &left = pieces[i - 1]->box_, &right = pieces[i]->box_;
        // Each piece is measured against the one just before it, so the run must come in order
        // from left to right. Overlapping pieces give a negative gap and pass.
        if (right.x - (left.x + left.width) > kCutFootGap) return false;
    }
    return isCutLFoot(pieces);
}

bool CharJoinerPostProcessor::joinCutLFoot(TarvicChar& stem, std::list<TarvicChar>::iterator foot, TarvicLine& line,
                                           const TarvicImageSet& images, const TarvicEngineOptions& options,
                                           ConsumedSet& consumed) {
    std::vector<std::vector<const TarvicChar*>> runs;
    const auto next = std::next(foot);
    // The longer run is tried first. Otherwise a foot cut in two could be joined by its first
    // half, leaving the second behind as a stray mark.
    if (next != line.chars_.end() && !consumed.count(&*next)) runs.push_back({&stem, &*foot, &*next});
    runs.push_back({&stem, &*foot});
    for (const std::vector<const TarvicChar*>& run : runs) {
        if (!isCutLFootRun(run)) continue;
        TarvicChar m = CharMerger::merge(stem, run);
        merger_->classifyMerged(m, stem, images, options);
        // Nothing but a sure L will do; on any other reading the stem is unchanged and the shorter
        // run gets its turn.
        if (!m.certain_ || m.value_ != 'L') continue;
        stem = m;
        for (size_t i = 1; i < run.size(); ++i) consumed.insert(run[i]);
        return true;
    }
    return false;
}

bool isBarSpeckBetweenStems(const TarvicChar& left, const TarvicChar& speck, const TarvicChar& right) {
    const auto stem = [](const TarvicChar& c) {
        const char16_t code = charCode(c.value_);
        return c.value_ >= 0 && (code == 'l' || code == '1' || code == 'I' || code == '!');
    };
    if (!stem(left) || !stem(right) || speck.value_ < 0) return false;
    if (kBarSpeckMarks.find(charCode(speck.value_)) == std::u16string_view::npos) return false;
    const cv::Rect &l = left.box_, &s = speck.box_, &r = right.box_;
    if (l.x > r.x || !standSideBySide(l, r)) return false;
    const int32_t taller = std::max(l.height, r.height);
    if (float(-overlapX(l, r)) > kBrokenStemsGapShare * float(taller)) return false;
    // The speck lies between the stems, within the middle half of their rows.
    if (s.x < l.x + l.width - 1 || s.x + s.width > r.x + 1) return false;
    const int32_t top = std::min(l.y, r.y), bottom = std::max(l.y + l.height, r.y + r.height);
    const int32_t middle2 = 2 * s.y + s.height;
    // With the stems spanning rows 0 to 20, the doubled middle of the speck must be from 10 to 30,
    // so the middle lies between rows 5 and 15. The factors keep the quarters in whole numbers.
    return 4 * middle2 >= 2 * (3 * top + bottom) && 4 * middle2 <= 2 * (top + 3 * bottom);
}

bool isBarEndsAroundStem(const TarvicChar& left, const TarvicChar& stem, const TarvicChar& right) {
    const auto end = [&stem](const TarvicChar& mark) {
        const cv::Rect &m = mark.box_, &g = stem.box_;
        if (mark.value_ < 0 || kBarEndMarks.find(charCode(mark.value_)) == std::u16string_view::npos) return false;
        if (!(float(m.height) <= kBarEndHeightShare * float(g.height))) return false;
        // The same upper half rule as in isBarEndAndStem, applied here to both marks.
        return m.y + m.height > g.y && 2 * (m.y + m.height) <= 2 * g.y + g.height &&
               overlapX(m, g) >= -kBarEndsGap;
    };
    const uint32_t code = charCode(stem.value_);
    if (stem.value_ < 0 || !(qzx::unicode::isLetter(code) || qzx::unicode::isDigit(code))) return false;
    // The marks must stick out on both sides of the stem, as the two ends of a T's bar do.
    return left.box_.x < stem.box_.x && right.box_.x + right.box_.width > stem.box_.x + stem.box_.width &&
           end(left) && end(right);
}

bool CharJoinerPostProcessor::joinBarPieces(TarvicChar& left, std::list<TarvicChar>::iterator middle,
                                            TarvicLine& line, const TarvicImageSet& images,
                                            const TarvicEngineOptions& options, ConsumedSet& consumed) {
    const auto right = std::next(middle);
    // All three pieces have to be direct neighbours in the list and still unused.
    if (right == line.chars_.end() || consumed.count(&*right) || consumed.count(&*middle)) return false;
    const bool h = isBarSpeckBetweenStems(left, *middle, *right);
    if (!h && !isBarEndsAroundStem(left, *middle, *right)) return false;
    TarvicChar m = CharMerger::merge(left, {&left, &*middle, &*right});
    merger_->classifyMerged(m, left, images, options);
    // The layout fixes the answer beforehand: a speck between stems must give H, bar ends around a
    // stem T.
    if (!m.certain_ || m.value_ != (h ? 'H' : 'T')) return false;
    left = m;
    consumed.insert(&*middle);
    consumed.insert(&*right);
    return true;
}

void CharJoinerPostProcessor::joinTouchingStems(TarvicLine& line, const TarvicImageSet& images,
                                                const TarvicEngineOptions& options, ConsumedSet& consumed,
                                                std::unordered_set<TarvicLine*>& changed) {
    ParenthesesJoinRule ring(*merger_);
    SplitCapitalJoinRule splitCapital(*merger_);
    // These hold the last two characters still in play. After a join previous stays on the merged
    // glyph, so that it can take in the next piece as well.
    TarvicChar *previous = nullptr, *beforePrevious = nullptr;
    for (auto it = line.chars_.begin(); it != line.chars_.end(); ++it) {
        TarvicChar& c = *it;
        if (consumed.count(&c)) continue;
        TarvicChar *a = previous, *beforeA = beforePrevious;
        // Joins of three pieces go before those of two, which could otherwise use up two of the
        // three. The third piece is then consumed, and the loop passes over it.
        if (a && joinBarPieces(*a, it, line, images, options, consumed)) {
            changed.insert(&line);
            continue;
        }
        if (a && joinCutLFoot(*a, it, line, images, options, consumed)) {
            changed.insert(&line);
            continue;
        }
        // The three are tried in turn and stop at the first success. The broken glyph join is also
        // given the characters on either side, which must fit its reading.
        if (a && (ring.tryJoin(*a, c, images, options) || splitCapital.tryJoin(*a, c, images, options) ||
                  joinBrokenGlyph(*a, c, beforePrevious, nextOf(line, it, consumed), images, options))) {
            consumed.insert(&c);
            changed.insert(&line);
            continue;
        }
        // Moved on before the pair is tested, so each continue below leaves c as the next left
        // piece. a and beforeA keep the old state for the case where the join succeeds.
        beforePrevious = previous;
        previous = &c;
        if (!a) continue;
        // A bar's end is tried last: an r's arm broken off its stem lies as
        // high and is joined as the stem's arm.
        const bool stemPair = isStemPair(*a, c);
        const bool stems = stemPair || isStemAndBowl(*a, c) || isStemAndArm(*a, c) ||
                           isStemAndShortStem(*a, c) || isArchAndStem(*a, c);
        const bool barEnd = !stems && isBarEndAndStem(*a, c);
        const bool strokeTop = !stems && !barEnd && isStemAndStrokeTop(*a, c);
        const bool upperBowl = !stems && !barEnd && !strokeTop && isStemAndUpperBowl(*a, c);
        if (!stems && !barEnd && !strokeTop && !upperBowl) continue;
        // A full-height stem and a short one a column apart are also an l
        // and an i whose dot was lost: they join only into a sure letter.
        const bool apart = !stemPair && overlapX(a->box_, c.box_) < 0 && isStemAndShortStem(*a, c);
        TarvicChar m = CharMerger::merge(*a, {a, &c});
        merger_->classifyMerged(m, *a, images, options);
        // The shape tests above are loose, so the merged reading carries the proof: it must be a
        // sure letter.
        if (!m.certain_ || !qzx::unicode::isLetter(charCode(m.value_))) continue;
        // Pieces side by side carry no dot or accent over them: two stems
        // read together as a dotted or accented letter are two letters.
        if (isAccentCode(m.value_)) continue;
        // These three weaker shapes are trusted for just one letter each: a bar's end for T, a
        // stroke's top for V, an upper bowl for P.
        if (barEnd && m.value_ != 'T') continue;
        if (strokeTop && m.value_ != 'V') continue;
        if (upperBowl && m.value_ != 'P') continue;
        if (apart && !(m.score_ >= kApartShortStemScore)) continue;
        *a = m;
        consumed.insert(&c);
        changed.insert(&line);
        // c is consumed now, so the merged glyph becomes the left piece again; otherwise the next
        // pair would start from a character about to be removed.
        previous = a;
        beforePrevious = beforeA;
    }
}

// Grows a weakly read glyph's ink on the grey image to recover strokes too faint to be found, then
// reads it again.
void CharJoinerPostProcessor::regrowFaintGlyphs(TarvicLine& line, const TarvicImageSet& images,
                                                const TarvicEngineOptions& options, ConsumedSet& consumed,
                                                std::unordered_set<TarvicLine*>& changed) {
    const TarvicChar* previous = nullptr;
    for (auto it = line.chars_.begin(); it != line.chars_.end(); ++it) {
        TarvicChar& c = *it;
        if (consumed.count(&c)) continue;
        // Spaces, characters without a shape and sure readings with a good score are passed over,
        // but they still serve as the partner of the next one.
        if (c.value_ <= ' ' || !c.shape_ || (c.certain_ && c.score_ >= kFaintSeedScore)) {
            previous = &c;
            continue;
        }
        const TarvicChar* next = nextOf(line, it, consumed);
        // Run through a piece of its glyph on either side first, then alone.
        const TarvicChar* const partners[] = {previous, next, nullptr};
        for (size_t k = 0; k < std::size(partners); ++k) {
            const TarvicChar* partner = partners[k];
            // The last entry is null on purpose and means growing alone. The test therefore covers
            // just the first two, where null means there is no neighbour.
            if (k + 1 < std::size(partners) && (!partner || partner->value_ <= ' ' || !partner->shape_)) continue;
            // A sure reading is grown again only with a piece of its glyph.
            if (!partner && c.certain_) continue;
            FaintGrowth growth;
            if (!growFaintStrokes(images.grayImage_, line, c, partner, growth)) continue;
            // One glyph: the growth takes in no other glyph of the line.
            bool takesGlyph = false;
            for (const TarvicChar& other : line.chars_) {
                if (&other == &c || &other == partner || consumed.count(&other) || other.value_ <= ' ') continue;
                const float inside = float((other.box_ & growth.box).area());
                // Another glyph counts as taken when more than kFaintTakenShare of its own area
                // lies in the grown box; a slight touch does not matter.
                takesGlyph = takesGlyph || inside > kFaintTakenShare * float(other.box_.area());
            }
            if (takesGlyph) continue;
            TarvicChar m = partner ? CharMerger::merge(c, {&c, partner}) : CharMerger::merge(c, {&c});
            // The merge supplies the character, but its box and ink are replaced by the grown
            // ones, so that the classifier sees the recovered strokes.
            m.box_ = growth.box;
            m.shape_ = TarvicShapeRef(new TarvicShape(growth.runs));
            merger_->classifyMerged(m, c, images, options);
            const char16_t code = charCode(m.value_);
            if (!m.certain_ || !(qzx::unicode::isLetter(code) || qzx::unicode::isDigit(code)) ||
                isAccentCode(m.value_))
                continue;
            // The new reading must beat the better of the pieces. Growing alone must also change
            // the value, while with a partner the same value is welcome, since it removes a stray
            // piece.
            const float before = partner ? std::max(c.score_, partner->score_) : c.score_;
            if (!(m.score_ > before) || (m.value_ == c.value_ && !partner)) continue;
            c = m;
            if (partner) consumed.insert(partner);
            changed.insert(&line);
            // The first growth that succeeds ends the trials; c has been overwritten, so the
            // remaining partners would be judged against the wrong glyph.
            break;
        }
        previous = &c;
    }
}

const TarvicChar* CharJoinerPostProcessor::nextOf(const TarvicLine& line, std::list<TarvicChar>::iterator it,
                                                  const ConsumedSet& consumed) {
    // Steps forward before looking, so `it` must point at a character and not at the end.
    for (++it; it != line.chars_.end(); ++it) {
        if (!consumed.count(&*it)) return &*it;
    }
    return nullptr;
}

bool CharJoinerPostProcessor::joinBrokenGlyph(TarvicChar& a, const TarvicChar& b, const TarvicChar* before,
                                              const TarvicChar* after, const TarvicImageSet& images,
                                              const TarvicEngineOptions& options) {
    // Unlike the other joins of touching pieces, this one respects a block on either piece.
    if (a.joinBlocked_ || b.joinBlocked_) return false;
    const std::u16string glyphs = brokenGlyphsOf(a, b);
    if (glyphs.empty()) return false;
    TarvicChar m = CharMerger::merge(a, {&a, &b});
    merger_->classifyMerged(m, a, images, options);
    if (!m.certain_ || m.value_ < 0) return false;
    // A broken 0 may read as its round twin, the letter O: its 0 candidate
    // is weighed as a digit below.
    if (charCode(m.value_) == u'O') {
        // Once the 0 is taken, the digit's score limit applies and a digit must stand beside it.
        if (const TarvicCandidate* zero = bestCandidateOf(m, u'0')) {
            takeCandidate(m, *zero);
            m.certain_ = true;
        }
    }
    const char16_t glyph = charCode(m.value_);
    if (m.score_ < (qzx::unicode::isDigit(glyph) ? kBrokenDigitScore : kSplitCapitalScore)) return false;
    // The reading has to agree with the pieces and with the neighbours; until both hold, a is left
    // as it was.
    if (glyphs.find(glyph) == std::u16string::npos || !fitsBrokenGlyph(glyph, before, after)) return false;
    a = m;
    return true;
}

// A sign joined from several lines stays in a line of its own; this puts it among the characters
// of the text line it stands in.
void CharJoinerPostProcessor::moveIntoTextLines(TarvicBlock& block, const ConsumedSet& joined) {
    for (TarvicLine& line : block.lines_) {
        if (line.chars_.size() != 1 || !joined.count(&line.chars_.front())) continue;
        // The reference stays valid through the move, because splicing relinks the list node
        // without copying it.
        const cv::Rect& g = line.chars_.front().box_;
        const int32_t middleY = g.y + g.height / 2, middleX = g.x + g.width / 2;
        for (TarvicLine& text : block.lines_) {
            const cv::Rect& t = text.box_;
            if (&text == &line || text.chars_.empty() || middleY < t.y || middleY >= t.y + t.height) continue;
            if (middleX < t.x - t.height || middleX >= t.x + t.width + t.height) continue;
            auto at = text.chars_.begin();
            while (at != text.chars_.end() && at->box_.x <= g.x) ++at;
            // The character keeps its address: the list node moves.
            text.chars_.splice(at, line.chars_, line.chars_.begin());
            // The splice put the sign just before `at`. Its line_ has to follow, since code
            // looking for neighbours goes through that pointer.
            std::prev(at)->line_ = &text;
            text.calculateBox();
            // The sign's old line is empty now, so a further match would splice from an empty
            // list. process removes such lines afterwards.
            break;
        }
    }
}

bool CharJoinerPostProcessor::joinInlineDivisionSign(const std::vector<TarvicChar*>& group,
                                                     const TarvicImageSet& images, const TarvicEngineOptions& options,
                                                     ConsumedSet& consumed) {
    TarvicChar* bar = nullptr;
    for (TarvicChar* k : group) {
        // Dots can be read '-' or '_' too, so the widest of these marks is taken as the bar.
        if ((k->value_ == '_' || k->value_ == '-') && (!bar || k->box_.width > bar->box_.width)) bar = k;
    }
    if (!bar) return false;
    TarvicChar *upper = nullptr, *lower = nullptr;
    for (TarvicChar* k : group) {
        if (k == bar || !isDivisionDot(*k, *bar)) continue;
        (k->box_.y < bar->box_.y ? upper : lower) = k;
    }
    if (!upper || !lower || !joinDivisionSign(*bar, *upper, *lower, images, options)) return false;
    // The sign takes the first member's place.
    TarvicChar* first = group.front();
    // The sign is built in the bar and then copied to the group's first character, which keeps its
    // place in the line. The bar is then consumed with the rest.
    if (bar != first) *first = *bar;
    for (TarvicChar* k : group) {
        if (k != first) consumed.insert(k);
    }
    return true;
}

bool CharJoinerPostProcessor::isDotOverStem(const TarvicChar& dot, const TarvicChar& stem) {
    const cv::Rect &d = dot.box_, &s = stem.box_;
    if (!isStemCode(stem.value_) || s.height <= 0) return false;
    const float height = float(s.height);
    // For a stem 15 rows high at row 6 and a dot 3 rows high at row 0, the gap is 3 rows where 6
    // are allowed. A dot touching the stem has a gap of 0 and is refused.
    const int32_t gap = s.y - (d.y + d.height);
    if (gap < 1 || float(gap) > kDotGapShare * height) return false;
    if (float(d.height) > kDotHeightShare * height || float(s.width) > kStemWidthShare * height) return false;
    // Centred on the stem: the middles at most half the wider piece apart.
    return std::abs((2 * d.x + d.width) - (2 * s.x + s.width)) <= std::max(d.width, s.width);
}

bool CharJoinerPostProcessor::joinDottedStem(TarvicChar& first, const TarvicChar& second,
                                             const TarvicImageSet& images, const TarvicEngineOptions& options) {
    // The higher top marks the dot, since either piece may come first in the line.
    const bool firstIsDot = first.box_.y < second.box_.y;
    const TarvicChar& dot = firstIsDot ? first : second;
    const TarvicChar& stem = firstIsDot ? second : first;
    if (!isDotOverStem(dot, stem)) return false;
    TarvicEngineOptions dotted = options;
    // Just i and j are offered, so the trial asks whether the two pieces make a dotted letter and
    // nothing else.
    dotted.whitelist_ = {{u'i', kAnyFont}, {u'j', kAnyFont}};
    TarvicChar m = CharMerger::merge(first, {&first, &second});
    m.joinBlocked_ = first.joinBlocked_ || second.joinBlocked_;
    merger_->classifyMerged(m, stem, images, dotted);
    const TarvicCandidate* reading = bestCandidateOf(m, charCode(m.value_));
    // The reading alone is not enough: its candidate must also have status 2. If not, both pieces
    // stay as they were.
    if ((m.value_ != u'i' && m.value_ != u'j') || !reading || reading->status != 2) return false;
    first = m;
    return true;
}

bool CharJoinerPostProcessor::joinByRule(const std::vector<std::unique_ptr<JoinRule>>& rules, TarvicChar& a,
                                         const TarvicChar& b, const TarvicImageSet& images,
                                         const TarvicEngineOptions& options) {
    for (const auto& rule : rules) {
        // The first rule that succeeds wins, so their order counts. The rule writes its result
        // into a; the caller has to consume b.
        if (rule->tryJoin(a, b, images, options)) return true;
    }
    return false;
}

void CharJoinerPostProcessor::applyJoinRules(TarvicBlock& block, const TarvicImageSet& images,
                                             const TarvicEngineOptions& options, ConsumedSet& consumed,
                                             ConsumedSet& joined) {
    // The first set is tried on the whole block before the second begins, so the latter sees just
    // what the former left over.
    for (const auto* rules : {&merger_->joinRules_, &merger_->secondPassRules_}) {
        for (TarvicLine& first : block.lines_) {
            for (TarvicChar& a : first.chars_) {
                if (consumed.count(&a)) continue;
                for (TarvicLine& second : block.lines_) {
                    if (&second == &first) continue;
                    const cv::Rect &l1 = first.box_, &l2 = second.box_;
                    const int32_t gx = std::max(-overlapX(l1, l2), 0);
                    const int32_t gy = std::max(-overlapY(l1, l2), 0);
                    // Lines too far apart are skipped before their characters are compared:
                    // sideways by more than the higher line's height, or up and down by more than
                    // five times the longest side of either.
                    if (gx > std::max(l1.height, l2.height) ||
                        gy > 5 * std::max({l1.width, l1.height, l2.width, l2.height})) {
                        continue;
                    }
                    for (TarvicChar& b : second.chars_) {
                        if (consumed.count(&b) || !joinByRule(*rules, a, b, images, options)) continue;
                        consumed.insert(&b);
                        // The loop goes on after a join, so the same character can gather further
                        // pieces from this line and others.
                        joined.insert(&a);
                    }
                }
            }
        }
    }
}

void CharJoinerPostProcessor::process(TarvicResult& result, const TarvicImageSet& images,
                                      const TarvicEngineOptions& options, OcrEngineDelegate&) {
    stamp(kCharJoinerPostProcessor);
    const bool first = pass_ == Pass::kFirst;
    // The other pass has nothing to do when the options do not ask for fragments to be joined.
    if (!first && !joinsFragments(options)) return;
    ConsumedSet consumed, joined;
    std::unordered_set<TarvicLine*> changed;
    if (first) {
        // Inner characters go first, so the symbol joins no longer see them as separate pieces.
        for (TarvicBlock& block : result.blocks_) absorbInnerChars(block, consumed);
        for (TarvicBlock& block : result.blocks_) joinMicrSymbols(block, images, options, consumed);
        for (TarvicBlock& block : result.blocks_) joinDivisionSigns(block, images, options, consumed, joined);
    }
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            // Before the fragments, so that a bar's broken tip is already part of its glyph when
            // groups are formed.
            if (first) joinBarTips(line, images, options, consumed, changed);
            if (joinsFragments(options)) joinFragments(line, images, options, consumed, changed);
            joinTouchingStems(line, images, options, consumed, changed);
            // Comes last, so faint glyphs are grown only from pieces that the joins before it have
            // left over.
            if (!first) regrowFaintGlyphs(line, images, options, consumed, changed);
        }
    }
    if (first) {
        for (TarvicBlock& block : result.blocks_) applyJoinRules(block, images, options, consumed, joined);
        // The joins have changed boxes, and absorbInnerChars picks its lines by their boxes. It
        // runs again because a joined glyph may now enclose marks that lay outside its pieces.
        result.calculateBox();
        for (TarvicBlock& block : result.blocks_) absorbInnerChars(block, consumed);
    }
    // The first point at which characters are really erased; pointers to consumed ones must not be
    // followed from here on.
    removeChars(result, [&](const TarvicChar& c) { return consumed.count(&c) > 0; });
    // Needed before the move below, which places the signs by the boxes of the text lines.
    result.calculateBox();
    for (TarvicBlock& block : result.blocks_) moveIntoTextLines(block, joined);
    removeLines(result, [](TarvicLine& line) { return line.chars_.empty(); });
    result.calculateBox();
    // Only lines that are still there: a changed line can lose every character.
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            // The set is searched by address only, so entries for lines already removed are never
            // followed.
            if (!changed.count(&line)) continue;
            // The whole line is gone through again, not just the joined glyph, because the sizes
            // that the case of its neighbours was judged by may have changed.
            for (TarvicChar& c : line.chars_) merger_->casePostProcessor_->processChar(c, options);
        }
    }
}

}  // namespace ocr
