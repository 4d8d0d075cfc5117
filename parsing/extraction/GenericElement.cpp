#include "parsing/extraction/GenericElement.h"

#include <algorithm>

namespace ode {

int32_t GenericElement::score() const {
    int64_t t = 0;
    if (startedAtSpace_) t += 80;
    if (spaceAfterComplete_) t += 170;
    if (count_ >= 1) {
        const float q = static_cast<float>(qualitySum_) / static_cast<float>(count_);
        if (q > 10.0f) t += static_cast<int64_t>(q * 8.0f - 720.0f);
        t += static_cast<int64_t>(uncertainCount_) * -80 / count_;
    }
    t += static_cast<int64_t>(cost_ * -35.0f);
    t = std::clamp<int64_t>(t, -500, 200);
    if (state_ == ElementState::Complete) return static_cast<int32_t>(std::max<int64_t>(t + 800, 500));
    return static_cast<int32_t>(std::max<int64_t>(t, 0));
}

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
