/*
 * Implements the shared part of a candidate that grows along an OCR result. Characters arrive
 * through step, either from the text by advance or made up by addSyntheticRun, and the concrete
 * kind decides there whether to keep them with addChar. The start and current iterators span the
 * text that was covered, which blankOut relies on.
 */
#include "parsing/extraction/Element.h"

#include <deque>

#include "core/runtime/Unicode.h"

namespace ode {

void stepIterator(ocr::OcrResultCharIterator& it) {
    bool atEnd = false;
    if (!it.atEnd()) it.advance(atEnd);
}

// Keeps sums instead of averages, so that a score can divide by count_ at any time. The value and
// count_ grow together, one code unit per character.
void Element::addChar(const ocr::OcrChar& c) {
    ++count_;
    value_.push_back(static_cast<char16_t>(c.value));
    heightSum_ += c.box.height;
    qualitySum_ += c.quality;
    uncertainCount_ += c.isUncertain ? 1u : 0u;
    box_.unite(c.box);
}

void Element::advance() {
    if (position_.atEnd()) {
        state_ = ElementState::Dead;
        return;
    }
    const ocr::OcrChar c = position_.current();
    // The step comes before the move, so position_ still stands on the character being read while
    // the concrete kind handles it.
    step(&c);
    stepIterator(position_);
}

void Element::addSyntheticRun(const char16_t* chars, size_t n, const ocr::Box& box, size_t consumed) {
    // Integer division: a box 90 wide shared by 4 characters gives each 22 and leaves 2 units at
    // the right uncovered.
    const int width = n == 0 ? 0 : box.width / static_cast<int>(n);
    for (size_t i = 0; i < n; ++i) {
        ocr::OcrChar c;
        if (!box.isEmpty()) {
            c.box = ocr::Box{static_cast<int16_t>(box.x + width * static_cast<int>(i)), box.y,
                             static_cast<int16_t>(width), box.height};
        }
        c.value = chars[i];
        c.quality = 100;
        c.font = 0;
        c.score = 1.0f;
        c.height = 10;
        c.isUncertain = false;
        step(&c);
    }
    // Reading and moving are separate because the replacement can differ in length from the text
    // it stands for, as when two read characters become one digit.
    for (size_t i = 0; i < consumed && !position_.atEnd(); ++i) stepIterator(position_);
}

// Slides a window of n characters over the text and moves position_ along with it. The window
// shifts before the first comparison, so a match at the current place is passed over: from the
// start of ABAB, looking for AB stops at the third character.
void Element::skipTo(const char16_t* chars, size_t n) {
    const std::u16string wanted(chars, n);
    std::deque<char16_t> window;
    ocr::OcrResultCharIterator ahead = position_;
    for (size_t i = 0; i < n && !ahead.atEnd(); ++i) {
        window.push_back(static_cast<char16_t>(ahead.current().value));
        stepIterator(ahead);
    }
    while (!ahead.atEnd()) {
        if (!window.empty()) window.pop_front();
        window.push_back(static_cast<char16_t>(ahead.current().value));
        stepIterator(ahead);
        stepIterator(position_);
        if (window.size() == n && std::equal(window.begin(), window.end(), wanted.begin())) return;
    }
    while (!position_.atEnd()) stepIterator(position_);
    // No further occurrence exists; the character 0 lets the concrete kind react to the end of the
    // text.
    ocr::OcrChar end;
    end.value = 0;
    end.quality = 100;
    end.score = 1.0f;
    end.height = 10;
    step(&end);
}

std::u16string Element::valueUtf16() const {
    const size_t n = count_ <= 0 ? 0 : std::min(value_.size(), static_cast<size_t>(count_));
    return value_.substr(0, n);
}

std::string Element::valueUtf8() const {
    std::string out;
    for (char16_t unit : valueUtf16()) qzx::unicode::appendUtf8CodePoint(unit, out);
    return out;
}

int Element::compare(const Element& other) const {
    if (other.state_ == ElementState::Dead) return 1;
    if (state_ == ElementState::Dead) return -1;
    return score() > other.score() ? 1 : -1;
}

void Element::blankOut() {
    if (state_ != ElementState::Complete) return;
    // The walk ends at position_, which is itself not blanked, or at the end of the text when
    // position_ is already there.
    ocr::OcrResultCharIterator it = start_;
    // Iterators are compared by the character they stand on.
    while (!it.atEnd() && !(!position_.atEnd() && &it.current() == &position_.current())) {
        auto& c = const_cast<ocr::OcrChar&>(it.current());
        if (c.value != '\t' && c.value != '\n' && c.value != ' ') c.value = ' ';
        stepIterator(it);
    }
}

bool Element::isEmpty(const ocr::Box& region) const {
    if (count_ == 0) return true;
    if (region.isEmpty()) return false;
    // One character outside the region is enough, since box_ is the union of all characters taken.
    return !ocr::Box::isInside(box_, region);
}

}  // namespace ode
