#pragma once
// The character sets an Extended Channel Interpretation (ECI) designator can
// name. The registry is built once and read-only: looking up a value it does
// not hold finds nothing and changes nothing.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qzx::barcode {

struct CharacterSetEntry {
    std::vector<uint32_t> values;         // ECI values naming this set
    std::vector<std::string_view> names;  // the first is the set's own name

    std::string_view name() const noexcept { return names.empty() ? std::string_view() : names.front(); }
};

class CharacterSetRegistry {
public:
    /// The entry registered for an ECI value, or null.
    static const CharacterSetEntry* byValue(uint32_t value) noexcept;
    /// The entry one of whose names equals `name`, or null.
    static const CharacterSetEntry* byName(std::string_view name) noexcept;
    /// Every entry, in registration order.
    static const std::vector<CharacterSetEntry>& entries() noexcept;
};

}  // namespace qzx::barcode
