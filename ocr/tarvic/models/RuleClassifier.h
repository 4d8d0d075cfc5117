#pragma once
// Hand-made shape rules for mathematical signs, asked by the composite
// classifier, and the per-character profiles they read.

#include <cstdint>
#include <vector>

#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

class TarvicImageSet;

/// What the rules see of one character: its box and shape, and the extreme
/// shape pixels of each row and column of the box, computed on first request.
/// Row indices count from the box's top, column indices from its left side;
/// parts of runs outside the box are left out.
class RuleContext {
public:
    RuleContext(const TarvicChar& character, const TarvicImageSet& images) : character_(character), images_(images) {}

    const TarvicChar& character() const { return character_; }
    const TarvicImageSet& images() const { return images_; }

    /// Per row: smallest column of a shape pixel, `width` when none.
    const std::vector<int32_t>& rowMin() const { return profiles().rowMin; }
    /// Per row: largest column of a shape pixel, 0 when none.
    const std::vector<int32_t>& rowMax() const { return profiles().rowMax; }
    /// Per column: smallest row of a shape pixel, `height` when none.
    const std::vector<int32_t>& colMin() const { return profiles().colMin; }
    /// Per column: largest row of a shape pixel, 0 when none.
    const std::vector<int32_t>& colMax() const { return profiles().colMax; }
    /// Every row and every column of the box holds a shape pixel.
    bool fillsBox() const;

private:
    struct Profiles {
        std::vector<int32_t> rowMin, rowMax, colMin, colMax;
    };
    const Profiles& profiles() const;

    const TarvicChar& character_;
    const TarvicImageSet& images_;
    mutable bool computed_ = false;
    mutable Profiles profiles_;
};

class RuleClassifier {
public:
    RuleClassifier() = default;
    RuleClassifier(const RuleClassifier&) = delete;
    RuleClassifier& operator=(const RuleClassifier&) = delete;
    virtual ~RuleClassifier() = default;

    /// The character code the rule recognises in the context, or -1.
    virtual int32_t classify(const RuleContext& context) const = 0;
};

/// U+221A SQUARE ROOT or U+27CC LONG DIVISION, for characters that hold
/// another one (joinBlocked_).
class RadicalRuleClassifier : public RuleClassifier {
public:
    static constexpr int32_t kSquareRoot = 0x221A;
    static constexpr int32_t kLongDivision = 0x27CC;
    int32_t classify(const RuleContext& context) const override;
};

/// '-' or '|' for a filled box at least four times longer than wide.
class BarRuleClassifier : public RuleClassifier {
public:
    int32_t classify(const RuleContext& context) const override;
};

/// U+2044 FRACTION SLASH for a thin stroke from the top right to the bottom
/// left, at least 20 pixels high.
class FractionSlashRuleClassifier : public RuleClassifier {
public:
    static constexpr int32_t kFractionSlash = 0x2044;
    int32_t classify(const RuleContext& context) const override;
};

}  // namespace ocr
