/*
 * Holds a fixed table of character sets and finds entries by ECI value or by name. The first
 * lookup of either kind builds the table together with an ordered index from value to table
 * position. Value lookups go through that index, while name lookups walk the table in order. Both
 * return pointers into the one shared table, so callers do not own the result.
 */
#include "barcode/common/CharacterSet.h"

#include <map>

namespace qzx::barcode {
namespace {

struct Registry {
    std::vector<CharacterSetEntry> entries;
    std::map<uint32_t, size_t> byValue;  // value -> index into entries

    Registry() {
        entries = {
            {{0, 2}, {"Cp437"}},
            {{1, 3}, {"ISO8859_1", "ISO-8859-1"}},
            {{4}, {"ISO8859_2", "ISO-8859-2"}},
            {{5}, {"ISO8859_3", "ISO-8859-3"}},
            {{6}, {"ISO8859_4", "ISO-8859-4"}},
            {{7}, {"ISO8859_5", "ISO-8859-5"}},
            {{8}, {"ISO8859_6", "ISO-8859-6"}},
            {{9}, {"ISO8859_7", "ISO-8859-7"}},
            {{10}, {"ISO8859_8", "ISO-8859-8"}},
            {{11}, {"ISO8859_9", "ISO-8859-9"}},
            {{12}, {"ISO8859_10", "ISO-8859-10"}},
            {{13}, {"ISO8859_11", "ISO-8859-11"}},
            {{15}, {"ISO8859_13", "ISO-8859-13"}},
            {{16}, {"ISO8859_14", "ISO-8859-14"}},
            {{17}, {"ISO8859_15", "ISO-8859-15"}},
            {{18}, {"ISO8859_16", "ISO-8859-16"}},
            {{20}, {"SJIS", "Shift_JIS"}},
            {{21}, {"Cp1250", "windows-1250"}},
            {{22}, {"Cp1251", "windows-1251"}},
            {{23}, {"Cp1252", "windows-1252"}},
            {{24}, {"Cp1256", "windows-1256"}},
            {{25}, {"UnicodeBigUnmarked", "UTF-16BE", "UnicodeBig"}},
            {{26}, {"UTF8", "UTF-8"}},
            {{27, 170}, {"ASCII", "US-ASCII"}},
            {{28}, {"Big5"}},
            {{29}, {"GB18030", "GB2312", "EUC_CN", "GBK"}},
            {{30}, {"EUC_KR", "EUC-KR"}},
        };
        // Runs once the table is complete, as it stores positions in it. Values 1 and 3 both map
        // to position 1, the ISO8859_1 entry. A value listed twice would keep its last entry.
        for (size_t i = 0; i < entries.size(); ++i) {
            for (uint32_t value : entries[i].values) byValue[value] = i;
        }
    }
};

const Registry& registry() {
    // Initialised on the first call, which the language makes thread-safe; being const and static,
    // it keeps returned pointers valid until program exit.
    static const Registry instance;
    return instance;
}

}  // namespace

const CharacterSetEntry* CharacterSetRegistry::byValue(uint32_t value) noexcept {
    const Registry& r = registry();
    const auto it = r.byValue.find(value);
    return it == r.byValue.end() ? nullptr : &r.entries[it->second];
}

const CharacterSetEntry* CharacterSetRegistry::byName(std::string_view name) noexcept {
    for (const CharacterSetEntry& entry : registry().entries) {
        for (std::string_view n : entry.names) {
            // The match is exact, including case: "UTF-8" finds the entry named UTF8, while
            // "utf-8" yields null.
            if (n == name) return &entry;
        }
    }
    return nullptr;
}

const std::vector<CharacterSetEntry>& CharacterSetRegistry::entries() noexcept { return registry().entries; }

}  // namespace qzx::barcode
