/*
 * Turns a constant table of QR versions into QrVersionSpec records on first use and serves them by
 * number or by a possibly damaged version code. versionTable joins each row with its
 * misdecode-protection counts, and the constructor derives the codeword total from the result.
 * byNumber hands out pointers into that static table, so callers do not own them.
 * decodeVersionInfo compares the sampled bits with computed codes and ends in byNumber, while
 * buildFunctionPattern derives its regions from a record's dimension and alignment centres.
 */
#include "barcode/qrcode/QrVersionSpec.h"

#include <climits>
#include <memory>

namespace qzx::barcode {
namespace {

// One level of one version: error-correction codewords per block, then the
// two block groups (count, data codewords per block).
struct LevelRow {
    // The field order must match the braces in the table. Version 5 level Q, {18, 2, 15, 2, 16},
    // means 2 blocks of 15 + 18 codewords and 2 of 16 + 18, 134 in all.
    int32_t ec, blocks1, data1, blocks2, data2;
};

struct VersionRow {
    // Centres serve as both row and column coordinates; version 1 has none. A row carries no
    // version number: its index plus 1 is the version, so rows must stay in order.
    std::vector<int32_t> alignment;
    LevelRow levels[4];  // L, M, Q, H
};

// Error-correction characteristics and alignment pattern row/column
// coordinates of every version.
const std::vector<VersionRow>& versionRows() {
    // clang-format off
    static const std::vector<VersionRow> rows = {
        {{}, {{7, 1, 19, 0, 0}, {10, 1, 16, 0, 0}, {13, 1, 13, 0, 0}, {17, 1, 9, 0, 0}}},
        {{6, 18}, {{10, 1, 34, 0, 0}, {16, 1, 28, 0, 0}, {22, 1, 22, 0, 0}, {28, 1, 16, 0, 0}}},
        {{6, 22}, {{15, 1, 55, 0, 0}, {26, 1, 44, 0, 0}, {18, 2, 17, 0, 0}, {22, 2, 13, 0, 0}}},
        {{6, 26}, {{20, 1, 80, 0, 0}, {18, 2, 32, 0, 0}, {26, 2, 24, 0, 0}, {16, 4, 9, 0, 0}}},
        {{6, 30}, {{26, 1, 108, 0, 0}, {24, 2, 43, 0, 0}, {18, 2, 15, 2, 16}, {22, 2, 11, 2, 12}}},
        {{6, 34}, {{18, 2, 68, 0, 0}, {16, 4, 27, 0, 0}, {24, 4, 19, 0, 0}, {28, 4, 15, 0, 0}}},
        {{6, 22, 38}, {{20, 2, 78, 0, 0}, {18, 4, 31, 0, 0}, {18, 2, 14, 4, 15}, {26, 4, 13, 1, 14}}},
        {{6, 24, 42}, {{24, 2, 97, 0, 0}, {22, 2, 38, 2, 39}, {22, 4, 18, 2, 19}, {26, 4, 14, 2, 15}}},
        {{6, 26, 46}, {{30, 2, 116, 0, 0}, {22, 3, 36, 2, 37}, {20, 4, 16, 4, 17}, {24, 4, 12, 4, 13}}},
        {{6, 28, 50}, {{18, 2, 68, 2, 69}, {26, 4, 43, 1, 44}, {24, 6, 19, 2, 20}, {28, 6, 15, 2, 16}}},
        {{6, 30, 54}, {{20, 4, 81, 0, 0}, {30, 1, 50, 4, 51}, {28, 4, 22, 4, 23}, {24, 3, 12, 8, 13}}},
        {{6, 32, 58}, {{24, 2, 92, 2, 93}, {22, 6, 36, 2, 37}, {26, 4, 20, 6, 21}, {28, 7, 14, 4, 15}}},
        {{6, 34, 62}, {{26, 4, 107, 0, 0}, {22, 8, 37, 1, 38}, {24, 8, 20, 4, 21}, {22, 12, 11, 4, 12}}},
        {{6, 26, 46, 66}, {{30, 3, 115, 1, 116}, {24, 4, 40, 5, 41}, {20, 11, 16, 5, 17}, {24, 11, 12, 5, 13}}},
        {{6, 26, 48, 70}, {{22, 5, 87, 1, 88}, {24, 5, 41, 5, 42}, {30, 5, 24, 7, 25}, {24, 11, 12, 7, 13}}},
        {{6, 26, 50, 74}, {{24, 5, 98, 1, 99}, {28, 7, 45, 3, 46}, {24, 15, 19, 2, 20}, {30, 3, 15, 13, 16}}},
        {{6, 30, 54, 78}, {{28, 1, 107, 5, 108}, {28, 10, 46, 1, 47}, {28, 1, 22, 15, 23}, {28, 2, 14, 17, 15}}},
        {{6, 30, 56, 82}, {{30, 5, 120, 1, 121}, {26, 9, 43, 4, 44}, {28, 17, 22, 1, 23}, {28, 2, 14, 19, 15}}},
        {{6, 30, 58, 86}, {{28, 3, 113, 4, 114}, {26, 3, 44, 11, 45}, {26, 17, 21, 4, 22}, {26, 9, 13, 16, 14}}},
        {{6, 34, 62, 90}, {{28, 3, 107, 5, 108}, {26, 3, 41, 13, 42}, {30, 15, 24, 5, 25}, {28, 15, 15, 10, 16}}},
        {{6, 28, 50, 72, 94}, {{28, 4, 116, 4, 117}, {26, 17, 42, 0, 0}, {28, 17, 22, 6, 23}, {30, 19, 16, 6, 17}}},
        {{6, 26, 50, 74, 98}, {{28, 2, 111, 7, 112}, {28, 17, 46, 0, 0}, {30, 7, 24, 16, 25}, {24, 34, 13, 0, 0}}},
        {{6, 30, 54, 78, 102}, {{30, 4, 121, 5, 122}, {28, 4, 47, 14, 48}, {30, 11, 24, 14, 25}, {30, 16, 15, 14, 16}}},
        {{6, 28, 54, 80, 106}, {{30, 6, 117, 4, 118}, {28, 6, 45, 14, 46}, {30, 11, 24, 16, 25}, {30, 30, 16, 2, 17}}},
        {{6, 32, 58, 84, 110}, {{26, 8, 106, 4, 107}, {28, 8, 47, 13, 48}, {30, 7, 24, 22, 25}, {30, 22, 15, 13, 16}}},
        {{6, 30, 58, 86, 114}, {{28, 10, 114, 2, 115}, {28, 19, 46, 4, 47}, {28, 28, 22, 6, 23}, {30, 33, 16, 4, 17}}},
        {{6, 34, 62, 90, 118}, {{30, 8, 122, 4, 123}, {28, 22, 45, 3, 46}, {30, 8, 23, 26, 24}, {30, 12, 15, 28, 16}}},
        {{6, 26, 50, 74, 98, 122}, {{30, 3, 117, 10, 118}, {28, 3, 45, 23, 46}, {30, 4, 24, 31, 25}, {30, 11, 15, 31, 16}}},
        {{6, 30, 54, 78, 102, 126}, {{30, 7, 116, 7, 117}, {28, 21, 45, 7, 46}, {30, 1, 23, 37, 24}, {30, 19, 15, 26, 16}}},
        {{6, 26, 52, 78, 104, 130}, {{30, 5, 115, 10, 116}, {28, 19, 47, 10, 48}, {30, 15, 24, 25, 25}, {30, 23, 15, 25, 16}}},
        {{6, 30, 56, 82, 108, 134}, {{30, 13, 115, 3, 116}, {28, 2, 46, 29, 47}, {30, 42, 24, 1, 25}, {30, 23, 15, 28, 16}}},
        {{6, 34, 60, 86, 112, 138}, {{30, 17, 115, 0, 0}, {28, 10, 46, 23, 47}, {30, 10, 24, 35, 25}, {30, 19, 15, 35, 16}}},
        {{6, 30, 58, 86, 114, 142}, {{30, 17, 115, 1, 116}, {28, 14, 46, 21, 47}, {30, 29, 24, 19, 25}, {30, 11, 15, 46, 16}}},
        {{6, 34, 62, 90, 118, 146}, {{30, 13, 115, 6, 116}, {28, 14, 46, 23, 47}, {30, 44, 24, 7, 25}, {30, 59, 16, 1, 17}}},
        {{6, 30, 54, 78, 102, 126, 150}, {{30, 12, 121, 7, 122}, {28, 12, 47, 26, 48}, {30, 39, 24, 14, 25}, {30, 22, 15, 41, 16}}},
        {{6, 24, 50, 76, 102, 128, 154}, {{30, 6, 121, 14, 122}, {28, 6, 47, 34, 48}, {30, 46, 24, 10, 25}, {30, 2, 15, 64, 16}}},
        {{6, 28, 54, 80, 106, 132, 158}, {{30, 17, 122, 4, 123}, {28, 29, 46, 14, 47}, {30, 49, 24, 10, 25}, {30, 24, 15, 46, 16}}},
        {{6, 32, 58, 84, 110, 136, 162}, {{30, 4, 122, 18, 123}, {28, 13, 46, 32, 47}, {30, 48, 24, 14, 25}, {30, 42, 15, 32, 16}}},
        {{6, 26, 54, 82, 110, 138, 166}, {{30, 20, 117, 4, 118}, {28, 40, 47, 7, 48}, {30, 43, 24, 22, 25}, {30, 10, 15, 67, 16}}},
        {{6, 30, 58, 86, 114, 142, 170}, {{30, 19, 118, 6, 119}, {28, 18, 47, 31, 48}, {30, 34, 24, 34, 25}, {30, 20, 15, 61, 16}}},
    };
    // clang-format on
    return rows;
}

// Misdecode-protection codewords of the small symbols (version, level).
int32_t misdecodeProtection(int32_t version, int32_t level) noexcept {
    // These counts lower correctableErrorsPerBlock: version 1 level L has 7 codewords, 3 of them
    // reserved, so (7 - 3) / 2 = 2 errors can be corrected. The level index follows the L, M, Q, H
    // order of the rows.
    if (version == 1) return level == 0 ? 3 : level == 1 ? 2 : level == 2 ? 1 : 0;
    if (version == 2 && level == 0) return 2;
    if (version == 3 && level == 0) return 1;
    return 0;
}

const std::vector<std::unique_ptr<QrVersionSpec>>& versionTable() {
    // The static initializer runs once, even when several threads make the first call. The records
    // then stay at fixed addresses until the program ends, which the raw pointers from byNumber
    // rely on.
    static const std::vector<std::unique_ptr<QrVersionSpec>> table = [] {
        std::vector<std::unique_ptr<QrVersionSpec>> versions;
        const std::vector<VersionRow>& rows = versionRows();
        versions.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const int32_t number = static_cast<int32_t>(i) + 1;
            std::array<QrEcBlockLayout, 4> layouts{};
            for (int32_t level = 0; level < 4; ++level) {
                const LevelRow& row = rows[i].levels[level];
                layouts[level].ecCodewordsPerBlock = row.ec;
                layouts[level].groups[0] = QrEcBlockGroup{row.blocks1, row.data1};
                layouts[level].groups[1] = QrEcBlockGroup{row.blocks2, row.data2};
                layouts[level].misdecodeProtection = misdecodeProtection(number, level);
            }
            versions.push_back(
                std::make_unique<QrVersionSpec>(static_cast<uint32_t>(number), rows[i].alignment, layouts));
        }
        return versions;
    }();
    return table;
}

// BCH(18, 6) code of a version number, generator x^12 + x^11 + x^10 + x^9 +
// x^8 + x^5 + x^2 + 1.
constexpr uint32_t bchVersion(uint32_t version) noexcept {
    // The shift leaves 12 low bits free for the remainder of the division by the generator.
    uint32_t value = version << 12;
    // Long division over GF(2): each set bit from 17 down to 12 is cancelled by the generator
    // aligned to it. For version 7, 0x7000 ^ (0x1F25 << 2) leaves 0xC94, which has no bit above
    // 11, so the code is 0x7C94.
    for (int bit = 17; bit >= 12; --bit) {
        if (value & (1u << bit)) value ^= 0x1F25u << (bit - 12);
    }
    return (version << 12) | value;
}

}  // namespace

QrVersionSpec::QrVersionSpec(uint32_t number, std::vector<int32_t> alignmentCentres,
                             std::array<QrEcBlockLayout, 4> layouts)
    : number_(number), alignmentCentres_(std::move(alignmentCentres)), layouts_(layouts), totalCodewords_(0) {
    // The levels of a version share one symbol capacity and differ only in how they split it, so
    // level L is enough for the total. Version 5 gives 108 + 26 = 134 here, the same as its level
    // Q.
    const QrEcBlockLayout& l = layouts_[0];
    for (const QrEcBlockGroup& group : l.groups) {
        totalCodewords_ += static_cast<uint32_t>(group.blocks * (group.dataCodewords + l.ecCodewordsPerBlock));
    }
}

Result<const QrVersionSpec*> QrVersionSpec::byNumber(int32_t n) noexcept {
    // The check must come before the cast to size_t, which would turn zero or a negative number
    // into a huge index.
    if (n < kMinVersion || n > kMaxVersion) return kFailure;
    return versionTable()[static_cast<size_t>(n - 1)].get();
}

uint32_t QrVersionSpec::versionInfoCode(int32_t version) noexcept {
    if (version < 7 || version > kMaxVersion) return 0;
    return bchVersion(static_cast<uint32_t>(version));
}

Result<const QrVersionSpec*> QrVersionSpec::decodeVersionInfo(uint32_t bits) noexcept {
    int bestDistance = INT_MAX;
    int32_t bestVersion = 0;
    // Smaller versions carry no version information, and versionInfoCode gives 0 for them, so they
    // must not compete as candidates.
    for (int32_t version = 7; version <= kMaxVersion; ++version) {
        const uint32_t code = versionInfoCode(version);
        if (code == bits) return byNumber(version);
        const int distance = bitDistance(bits, code);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestVersion = version;
        }
    }
    // Two valid codes differ in at least 8 bits, so at most one can lie within 3 bits of the
    // input. For example, 0x7C95 is one bit from version 7's 0x7C94 and decodes to 7.
    if (bestDistance <= 3) return byNumber(bestVersion);
    return kFailure;
}

CountedHandle<BitGrid> QrVersionSpec::buildFunctionPattern() const {
    const int32_t d = dimension();
    auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(d));
    // Finder patterns with their separators and the format information.
    grid->fillRegion(0, 0, 9, 9);
    // Eight modules from d - 8 reach the symbol's edge: seven of the finder plus one of separator.
    // The ninth row or column of these corner regions holds format information.
    grid->fillRegion(d - 8, 0, 8, 9);
    grid->fillRegion(0, d - 8, 9, 8);
    // Alignment patterns, except where they would overlap a finder pattern.
    const size_t n = alignmentCentres_.size();
    for (size_t x = 0; x < n; ++x) {
        const int32_t i = alignmentCentres_[x] - 2;
        for (size_t y = 0; y < n; ++y) {
            // The three skipped index pairs are the corners occupied by finders; the fourth corner
            // keeps its pattern. Version 7 has 3 centres and so 9 - 3 = 6 patterns, while version
            // 2 has 4 - 3 = 1, covering modules 16 to 20 both ways.
            if ((x == 0 && (y == 0 || y == n - 1)) || (x == n - 1 && y == 0)) continue;
            grid->fillRegion(alignmentCentres_[y] - 2, i, 5, 5);
        }
    }
    // Timing patterns.
    grid->fillRegion(6, 9, 1, d - 17);
    // The strip runs from module 9 to d - 9, just between the finder regions; in version 1, with d
    // = 21, that is the 4 modules 9 to 12.
    grid->fillRegion(9, 6, d - 17, 1);
    if (number_ > 6) {
        // Version information blocks.
        grid->fillRegion(d - 11, 0, 3, 6);
        grid->fillRegion(0, d - 11, 6, 3);
    }
    return grid;
}

}  // namespace qzx::barcode
