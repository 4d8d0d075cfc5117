#pragma once
// Fixed two-way tables between 8-bit ids and names: document types, the
// resources holding their model sets, and fonts.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ocr {

using DocumentType = uint8_t;

/// Maps 8-bit ids to names and back. Ids without a row have no name.
class IdNameTable {
public:
    IdNameTable(std::initializer_list<std::pair<uint8_t, const char*>> rows);

    /// The name of `id`, or null when the table has no row for it.
    const char* nameOf(uint8_t id) const { return names_[id]; }
    /// The id named `name`, or nothing when no row has that name.
    std::optional<uint8_t> idOf(std::string_view name) const;
    size_t size() const { return byName_.size(); }

private:
    std::array<const char*, 256> names_{};
    std::vector<std::pair<std::string_view, uint8_t>> byName_;  // sorted by name
};

/// Names of the document types 0 to 21 ("austrian_slip" ... "slovak_slip").
const IdNameTable& documentTypeNames();
/// Resource (type "zzip") holding each document type's model set.
const IdNameTable& modelResourceNames();
/// The 81 font names: 0 "unknown", 1 to 79 typefaces and special fonts,
/// 255 "any".
const IdNameTable& fontNames();

}  // namespace ocr
