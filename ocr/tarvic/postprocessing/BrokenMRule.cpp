/*
 * Slides a window of three neighbouring characters along the line and replaces each window that
 * passes as a broken m with one merged glyph. The readings are tested first, then a neighbouring
 * small letter supplies the height and position against which the pieces are measured. The line's
 * list is edited in place during the walk.
 */
#include "ocr/tarvic/postprocessing/BrokenMRule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string_view>

#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/CharMerger.h"

namespace ocr {

namespace {

/// Small letters without ascender or descender: their height is the line's
/// x-height.
bool isXHeightLetter(const TarvicChar& c) {
    return kXHeightLetters.find(charCode(c.value_)) != std::u16string_view::npos;
}

bool isStem(const TarvicChar& c) {
    const char16_t v = charCode(c.value_);
    return v == u'I' || v == u'l' || v == u'1' || v == u'|' || v == u')' || v == u'(';
}

}  // namespace

bool isBrokenMPiece(const TarvicChar& c) { return isStem(c) || charCode(c.value_) == u'r'; }

bool joinStemsAsM(TarvicLine& line) {
    bool joined = false;
    for (auto first = line.chars_.begin(); first != line.chars_.end(); ++first) {
        std::array<std::list<TarvicChar>::iterator, 3> pieces{first};
        bool ok = true;
        for (size_t k = 1; k < pieces.size() && ok; ++k) {
            pieces[k] = std::next(pieces[k - 1]);
            ok = pieces[k] != line.chars_.end();
        }
        // Fewer than three characters remain from here on, so no later start can succeed either.
        if (!ok) break;
        int32_t stems = 0;
        for (const auto& p : pieces) {
            if (!isBrokenMPiece(*p) || p->certain_) ok = false;
            stems += isStem(*p) ? 1 : 0;
        }
        // An r is a piece but not a stem: "rII" goes on with two stems, "rrI" stops with one.
        if (!ok || stems < 2) continue;
        // The small letter beside the pieces that gives the x-height.
        const TarvicChar* small = nullptr;
        // The letter before is preferred; the one after is looked at only when that one does not
        // qualify, not when the measurements against it fail.
        if (first != line.chars_.begin() && isXHeightLetter(*std::prev(first))) {
            small = &*std::prev(first);
        } else if (const auto after = std::next(pieces.back()); after != line.chars_.end() && isXHeightLetter(*after)) {
            small = &*after;
        }
        if (!small) continue;
        const float height = float(small->box_.height);
        const int32_t top = small->box_.y, bottom = small->box_.y + small->box_.height;
        for (size_t k = 0; k < pieces.size() && ok; ++k) {
            const cv::Rect& b = pieces[k]->box_;
            if (float(std::abs(b.y - top)) > kBrokenMHeightShare * height ||
                float(std::abs(b.y + b.height - bottom)) > kBrokenMHeightShare * height) {
                ok = false;
            }
            if (k > 0) {
                const cv::Rect& before = pieces[k - 1]->box_;
                // Beside a letter 20 pixels high, a gap of 6 passes and 7 does not; overlapping
                // boxes give a negative gap and pass.
                if (float(b.x - (before.x + before.width)) > kBrokenMGapShare * height) ok = false;
            }
        }
        if (!ok) continue;
        TarvicChar m = CharMerger::mergeAs(*first, {&*pieces[0], &*pieces[1], &*pieces[2]}, u'm');
        *first = std::move(m);
        // Erasing from a std::list leaves the other iterators valid, so the third piece can still
        // be erased and the walk continues from the merged glyph.
        line.chars_.erase(pieces[1]);
        line.chars_.erase(pieces[2]);
        joined = true;
    }
    return joined;
}

}  // namespace ocr
