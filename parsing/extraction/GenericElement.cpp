/*
 * Grows an IBAN one character at a time and drops the candidate as soon as it can no longer become
 * valid. Each step filters whitespace and dashes, checks the character against the country's
 * pattern, then compares the length reached with the country's length and validates the number
 * once they are equal. Spaces and dashes steer the state but never enter the value. The score
 * keeps complete elements above unfinished ones.
 */
#include "parsing/extraction/GenericElement.h"

#include <algorithm>

#include "parsing/validators/IbanValidator.h"

namespace ode {

int32_t GenericElement::score() const {
    int64_t t = 0;
    if (startedAtSpace_) t += 80;
    if (spaceAfterComplete_) t += 170;
    if (count_ >= 1) {
        const float q = static_cast<float>(qualitySum_) / static_cast<float>(count_);
        // A mean quality of 90 is neutral, 100 adds 80 and 50 takes away 320.
        if (q > 10.0f) t += static_cast<int64_t>(q * 8.0f - 720.0f);
        // The share is taken in integers: 2 uncertain characters out of 22 give -160 / 22 = -7.
        t += static_cast<int64_t>(uncertainCount_) * -80 / count_;
    }
    t += static_cast<int64_t>(cost_ * -35.0f);
    t = std::clamp<int64_t>(t, -500, 200);
    // After the clamp a complete element scores 500 to 1000 and any other 0 to 200, so the two
    // ranges never overlap.
    if (state_ == ElementState::Complete) return static_cast<int32_t>(std::max<int64_t>(t + 800, 500));
    return static_cast<int32_t>(std::max<int64_t>(t, 0));
}

// Only the reported text gets the prefix here; step calls the base version to work on the
// characters actually read.
std::string GenericElement::valueUtf8() const {
    const auto* extractor = static_cast<const GenericExtractor*>(extractor_);
    if (!prefix_.empty() && extractor && extractor->alwaysReturnPrefix) return prefix_ + Element::valueUtf8();
    return Element::valueUtf8();
}

bool GenericElement::isEmpty(const ocr::Box& region) const {
    if (count_ < 3) return true;
    return Element::isEmpty(region);
}

}  // namespace ode

namespace ode {
namespace {

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void GenericElement::step(const ocr::OcrChar* ch) {
    if (state_ == ElementState::Dead) return;
    // A line end reads as a line feed.
    const uint32_t c = ch ? ch->value : '\n';
    // Rejecting everything from 128 up also guarantees that the character fits into prevChar_.
    if (c == 0 || cost_ > 3.0f || count_ == 128 || c >= 128) {
        state_ = ElementState::Dead;
        return;
    }
    const auto* extractor = static_cast<const GenericExtractor*>(extractor_);
    // Before the value, whitespace is only remembered; after completion it confirms the boundary
    // and earns a bonus in the score. In the middle only a space passes, and not right after a
    // dash, while a tab or line feed ends the candidate.
    if (isAsciiWhitespace(c)) {
        if (count_ == 0) {
            startedAtSpace_ = 1;
            prevChar_ = static_cast<uint8_t>(c);
        } else if (state_ == ElementState::Complete) {
            spaceAfterComplete_ = 1;
            prevChar_ = static_cast<uint8_t>(c);
        } else if (c == ' ' && prevChar_ != '-') {
            prevChar_ = ' ';
        } else {
            state_ = ElementState::Dead;
        }
        return;
    }
    // Anything but whitespace directly after a complete number means that it was part of a longer
    // text.
    if (state_ == ElementState::Complete) {
        state_ = ElementState::Dead;
        return;
    }
    if (c == '-') {
        // A dash needs a letter or digit right before it, so it cannot open the value or follow a
        // space or another dash.
        if (count_ == 0 || !(isDigit(prevChar_) || isLetter(prevChar_))) {
            state_ = ElementState::Dead;
            return;
        }
        ++dashCount_;
        prevChar_ = '-';
        return;
    }
    const bool digit = isDigit(c);
    if (!digit && !isLetter(c)) {
        state_ = ElementState::Dead;
        return;
    }
    prevChar_ = static_cast<uint8_t>(c);

    // A digit first after whitespace: the Polish country code is implied.
    if (startedAtSpace_ && count_ == 0 && digit) {
        // The first digit read counts as the third character of the IBAN, so a 28-character Polish
        // number is complete after 26 digits. If PL is not admitted, the pattern stays null and
        // the fit check below rejects the digit.
        impliedPrefixOffset_ = 2;
        if (!extractor || extractor->admitsCountryCode("PL")) countryPattern_ = ibanPatternForCountry("PL", 2);
        if (countryPattern_ && (!extractor || extractor->allowIbanWithoutPrefix)) prefix_ = "PL";
    }

    // The character must fit its position's class in the country's format.
    const size_t p = static_cast<size_t>(impliedPrefixOffset_) + static_cast<size_t>(count_);
    const size_t patternLength = countryPattern_ ? std::char_traits<char>::length(countryPattern_) : 0;
    const char cls = p < patternLength ? countryPattern_[p] : 0;
    // The first two places take letters only. After them A in the pattern bars digits, N bars
    // letters, and a place beyond the pattern bars both.
    const bool fits = digit ? (p >= 2 && cls != 0 && cls != 'A') : (p < 2 || (cls != 0 && cls != 'N'));
    if (!fits) {
        state_ = ElementState::Dead;
        return;
    }
    // A null ch cannot get here, because it was read as a line feed and returned in the whitespace
    // branch.
    addChar(*ch);

    // The second letter completes the country code, which selects the pattern for all later
    // characters.
    if (!digit && p + 1 == 2) {
        const std::string code = Element::valueUtf8();
        countryPattern_ = nullptr;
        if (!extractor || extractor->admitsCountryCode(code)) countryPattern_ = ibanPatternForCountry(code.data(), 2);
        if (!countryPattern_) {
            state_ = ElementState::Dead;
            return;
        }
    }

    std::string t = Element::valueUtf8();
    // Puts the implied country code back, so that the length lookup and the validation see a whole
    // IBAN.
    if (!t.empty() && isDigit(static_cast<unsigned char>(t[0]))) t.insert(0, prefix_);
    const uint32_t expected = ibanExpectedLength(t.data(), t.size());
    const uint64_t position = static_cast<uint64_t>(impliedPrefixOffset_) + static_cast<uint64_t>(count_);
    // A single letter is not judged yet, since the country needs two.
    if (t.size() > 1 && (expected == kNoIbanLength || position > expected)) {
        state_ = ElementState::Dead;
        return;
    }
    if (position != expected) return;
    if (!IbanValidator::instance().validate(t.data(), t.size())) {
        state_ = ElementState::Dead;
    } else if (dashCount_ == 1 || dashCount_ == 2) {
        state_ = ibanCountryCode(t.data(), t.size()) == "HU" ? ElementState::Complete : ElementState::Dead;
    } else {
        state_ = ElementState::Complete;
    }
}

}  // namespace ode
