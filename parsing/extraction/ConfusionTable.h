#pragma once
// The table of OCR confusions that the extraction loops fork candidates with:
// a read text (for instance the letter O) and the text it may stand for (the
// digit zero), at a cost.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "ocr/result/OcrResult.h"

namespace ode {

struct Alternative {
    float cost = 0.0f;
    /// The OCR text that is read, and the text it may stand for. The table
    /// owns both, so that a table can be copied without dangling texts.
    std::u16string from;
    std::u16string to;
};

/// Alternatives that apply at one position, by read-text length, then by
/// insertion order. At most kMaxAlternatives; further ones are dropped.
struct AlternativeList {
    static constexpr size_t kMaxAlternatives = 16;
    std::array<const Alternative*, kMaxAlternatives> items{};
    size_t count = 0;

    const Alternative* const* begin() const { return items.data(); }
    const Alternative* const* end() const { return items.data() + count; }
};

class ConfusionTable {
public:
    /// Read texts longer than this are refused (logged) by add.
    static constexpr size_t kMaxFromLength = 255;

    ConfusionTable() = default;
    ConfusionTable(const ConfusionTable&) = default;
    ConfusionTable& operator=(const ConfusionTable&) = default;
    virtual ~ConfusionTable() = default;

    /// Inserts after the alternatives with the same read text.
    void add(const std::u16string& from, const std::u16string& to, float cost);
    /// Fills `out` with the alternatives whose read text starts at
    /// `position` (a line feed counts after the last character of a block).
    void lookup(const ocr::OcrResultCharIterator& position, AlternativeList& out) const;

    uint8_t maxFromLength_ = 0;
    std::multimap<std::u16string, Alternative> alternatives_;
};

}  // namespace ode
