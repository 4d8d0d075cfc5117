#pragma once
// The element of the VIN extraction: a text that grows only while one of the
// five VIN layouts still fits it, complete once a layout matches all 17
// characters.

#include <cstdint>

#include "parsing/extraction/Element.h"
#include "parsing/validators/VinLayoutMatcher.h"

namespace ode {

class VinCandidate : public Element {
public:
    /// Score bonus of a complete layout, indexed by VinLayout.
    static constexpr int32_t kLayoutBonus[5] = {0, 40, 50, 20, 30};

    /// Empty, Running, with one matcher per layout.
    VinCandidate(const ocr::OcrResultCharIterator& position, const ConfusionTable* extractor);
    /// The copy's matchers follow the copy's own value.
    VinCandidate(const VinCandidate& other);
    VinCandidate& operator=(const VinCandidate& other);

    /// Whitespace only before the first character or after a complete VIN
    /// (which then takes nothing more); otherwise digits and capital letters
    /// other than I, O and Q, while a layout still fits.
    void step(const ocr::OcrChar* c) override;
    /// s = n + 255 - 15 min(n, 22), + 50 for whitespace before and + 50 after,
    /// + 20 when the mean quality exceeds 80, - 150 per uncertain share,
    /// - 120 per unit of cost, + 3 x the first complete layout's bonus and 100
    /// more with a valid check digit; clamped to -500..500. Complete:
    /// s + 500 within 500..1000; otherwise s within 0..500. No layout left: 0.
    int32_t score() const override;
    const char* name() const override { return "VIN candidate"; }

    uint8_t startedAtSpace_ = 0;
    uint8_t spaceAfterComplete_ = 0;
    VinLayoutMatchers matchers_;

private:
    void bindMatchers();
};

}  // namespace ode
