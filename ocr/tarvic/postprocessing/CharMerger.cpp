/*
 * Joins the segmented pieces of one glyph into a single character and gives that character a
 * reading. The pieces' boxes and runs are pooled first; then either a fixed code is written in, or
 * the classifier, ratio, case and candidate steps run in that order. The constructor fills the
 * code-pair tables and the ordered rule lists, whose rules are built with this merger. The free
 * functions only test codes and box geometry and change nothing.
 */
#include "ocr/tarvic/postprocessing/CharMerger.h"

#include <algorithm>
#include <string_view>

#include "ocr/tarvic/models/Classifier.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"
#include "ocr/tarvic/postprocessing/CandidateFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/JoinRule.h"

namespace ocr {

namespace {

constexpr std::u16string_view kAccents =
    u"ij\u00C4\u00E4\u00D6\u00F6\u00DC\u00FC\u010C\u010D\u0106\u0107\u0160\u0161\u017D\u017E\u00C0\u00E0\u00C1"
    u"\u00E1\u00C2\u00E2\u00CB\u00EB\u00C9\u00E9\u00C8\u00E8\u00CA\u00EA\u00D2\u00F2\u00D3\u00F3\u00D4\u00F4\u00D9"
    u"\u00F9\u00DA\u00FA\u00DB\u00FB\u0170\u0171\u0150\u0151\u00CD\u00ED\u0130\u011E\u011F";

// The range test comes before the narrowing cast: without it 0x100E4 would wrap to 0x00E4 and
// match a listed letter.
bool inList(std::u16string_view list, int32_t value) {
    return value >= 0 && value <= 0xFFFF && list.find(char16_t(value)) != std::u16string_view::npos;
}

}  // namespace

bool isAccentCode(int32_t value) { return inList(kAccents, value); }

bool isLoneSpeckDiaeresis(const TarvicChar& merged, const TarvicChar& a, const TarvicChar& b) {
    constexpr std::u16string_view kDiaeresisLetters =
        u"\u00C4\u00E4\u00D6\u00F6\u00DC\u00FC\u00CB\u00EB\u00CF\u00EF\u00FF";
    if (!inList(kDiaeresisLetters, merged.value_)) return false;
    // On equal widths `a` counts as the letter, and the width test below then fails.
    const TarvicChar& letter = a.box_.width >= b.box_.width ? a : b;
    const TarvicChar& speck = &letter == &a ? b : a;
    // Beside a letter 20 wide the limit is about 7, so a speck of 6 goes on and one of 8 ends
    // here.
    if (!(float(speck.box_.width) < kLoneDotWidthShare * float(letter.box_.width))) return false;
    if (!speck.line_) return true;
    const cv::Rect& l = letter.box_;
    for (const TarvicChar& k : speck.line_->chars_) {
        // Compares addresses, so `a` and `b` must be the line's own elements: a copied speck could
        // meet its original here and pass for the second dot.
        if (&k == &speck || &k == &letter || k.box_.x >= l.x + l.width || k.box_.x + k.box_.width <= l.x) continue;
        // For a letter at y 10 and 20 high the middle is 20: a neighbour ending at 18 counts as
        // the other dot, one ending at 25 does not.
        if (k.box_.y + k.box_.height <= l.y + l.height / 2) return false;
    }
    return true;
}

CharMerger::CharMerger(TarvicModelStorage* storage)
    : storage_(storage),
      casePostProcessor_(std::make_unique<CasePostProcessor>(storage)),
      ratioPostProcessor_(std::make_unique<RatioPostProcessor>(storage)) {
    sideBySideJoins_[u")\u002C"] = {OcrCharKey{u'y', kAnyFont}};
    // Order within the key matters: the same two marks give 2 one way round and 5 the other.
    stackedJoins_[u",-"] = {OcrCharKey{u'2', kAnyFont}};
    stackedJoins_[u"-,"] = {OcrCharKey{u'5', kAnyFont}};
    joinRules_.push_back(std::make_unique<ExclamationJoinRule>(*this));
    joinRules_.push_back(std::make_unique<DiacriticJoinRule>(*this));
    joinRules_.push_back(std::make_unique<ColonJoinRule>(*this));
    joinRules_.push_back(std::make_unique<EqualsJoinRule>(*this));
    joinRules_.push_back(std::make_unique<ParenthesesJoinRule>(*this));
    joinRules_.push_back(std::make_unique<StackedPairJoinRule>(*this));
    joinRules_.push_back(std::make_unique<SideBySidePairJoinRule>(*this));
    joinRules_.push_back(std::make_unique<OverlapJoinRule>(*this));
    joinRules_.push_back(std::make_unique<InequalityJoinRule>(*this));
    joinRules_.push_back(std::make_unique<DashJoinRule>(*this));
    secondPassRules_.push_back(std::make_unique<EqualsJoinRule>(*this));
}

// Defined here because the header only forward-declares JoinRule, and destroying the unique_ptrs
// needs the complete type.
CharMerger::~CharMerger() = default;

TarvicChar CharMerger::merge(const TarvicChar& origin, const std::vector<const TarvicChar*>& pieces) {
    TarvicChar m;
    m.line_ = origin.line_;
    // Runs are copied into a shape of the merged character's own, so the pieces keep theirs
    // unchanged. A piece without a shape still widens the box.
    m.shape_ = TarvicShapeRef(new TarvicShape());
    bool first = true;
    for (const TarvicChar* piece : pieces) {
        if (first) {
            m.box_ = piece->box_;
            if (piece->shape_) m.shape_->runs_ = piece->shape_->runs_;
            first = false;
            continue;
        }
        m.box_ |= piece->box_;
        if (piece->shape_) TarvicShape::appendRuns(*m.shape_, *piece->shape_);
    }
    return m;
}

TarvicChar CharMerger::mergeAs(const TarvicChar& origin, const std::vector<const TarvicChar*>& pieces, char16_t code) {
    TarvicChar m = merge(origin, pieces);
    // Swaps only the low 16 bits and keeps the origin's upper ones: 0x20031 with code 0x4C becomes
    // 0x2004C.
    m.value_ = int32_t((uint32_t(origin.value_) & ~0xFFFFu) | code);
    m.font_ = origin.font_;
    // Starting from the origin's score lets it cap the result even when the origin is not among
    // the pieces.
    m.score_ = origin.score_;
    for (const TarvicChar* piece : pieces) m.score_ = std::min(m.score_, piece->score_);
    m.certain_ = false;
    m.candidates_ = {ownCandidate(m)};
    return m;
}

void CharMerger::classifyMerged(TarvicChar& m, const TarvicChar& origin, const TarvicImageSet& images,
                                const TarvicEngineOptions& options) {
    const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(origin, options, true);
    // Without a classifier the reading stays as it was, yet the later steps still run.
    if (const Classifier* classifier = storage_ ? storage_->classifierFor(options) : nullptr) {
        classifyChar(*classifier, m, images, false, options.whitelist_, options);
    }
    ratioPostProcessor_->adjustChar(m, options);
    casePostProcessor_->correctChar(m, estimate, options);
    CandidateFilterPostProcessor::filterChar(m);
}

bool isCutLFoot(const std::vector<const TarvicChar*>& pieces) {
    if (pieces.size() < 2 || pieces.size() > 3) return false;
    const TarvicChar& stem = *pieces.front();
    if (std::u16string_view(u"Il1t").find(charCode(stem.value_)) == std::u16string_view::npos) return false;
    const int32_t middle = stem.box_.y + stem.box_.height / 2;
    // A stem at y 10 and 24 high has its middle at 22 and its limit at 36.4: a foot ending at 36
    // passes, one ending at 37 fails.
    const float bottom = float(stem.box_.y + stem.box_.height) + kCutFootDrop * float(stem.box_.height);
    for (size_t i = 1; i < pieces.size(); ++i) {
        const cv::Rect& foot = pieces[i]->box_;
        // A lone stop after a stem is a full stop or a comma ("1,722", "t.com").
        const std::u16string_view feet = pieces.size() == 2 ? u"-_" : u".,-_";
        if (feet.find(charCode(pieces[i]->value_)) == std::u16string_view::npos ||
            foot.y < middle || float(foot.y + foot.height) > bottom) {
            return false;
        }
    }
    return true;
}

}  // namespace ocr
