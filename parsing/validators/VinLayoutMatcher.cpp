/*
 * Splits a growing text into vehicle identification number fields under several candidate layouts
 * at once. A layout is a table of pieces, each a length plus a validator that checks the piece and
 * may store it in VinFields. advance() has to run after each appended character: it waits until
 * the text ends exactly where the current piece ends, converts that piece to UTF-8 and runs its
 * validator. After the last piece the check character decides whether a North American layout is
 * complete. advanceVinLayoutMatchers runs all candidates and keeps those that still fit.
 */
#include "parsing/validators/VinLayoutMatcher.h"

#include <algorithm>

#include "core/runtime/Unicode.h"

namespace ode {
namespace {

using PieceValidator = bool (*)(const std::string& piece, size_t length, VinFields& fields);

struct LayoutEntry {
    size_t length;
    PieceValidator validator;
};

// count separates the filled entries from the default ones; the longest layout, North American
// small, fills all seven.
struct LayoutTable {
    std::array<LayoutEntry, 7> entries{};
    size_t count = 0;
};

std::string& field(VinFields& fields, VinField f) { return fields[static_cast<size_t>(f)]; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <VinField F>
bool storeField(const std::string& piece, size_t length, VinFields& fields) {
    // size() counts UTF-8 bytes while length counts UTF-16 units, so a non-ASCII character makes
    // the two differ and fails the piece.
    if (piece.size() != length) return false;
    field(fields, F) = piece;
    return true;
}

// The region of the manufacturer from the first character; null when none.
const char* regionOf(char first) {
    if (first >= 'A' && first <= 'H') return "Africa";
    if (first >= 'J' && first <= 'R') return "Asia";
    if (first >= 'S' && first <= 'Z') return "Europe";
    if (first >= '1' && first <= '5') return "North America";
    if (first == '6' || first == '7') return "Oceania";
    if (first == '8' || first == '9') return "South America";
    return nullptr;
}

// A whole VIN of any layout: its first character names the manufacturer's
// region, as in every VIN ("0" names none).
bool wholeVin(const std::string& piece, size_t length, VinFields& fields) {
    if (piece.size() != length || !regionOf(piece[0])) return false;
    field(fields, VinField::Vin) = piece;
    return true;
}

// Small demands '9' as the third character. The region is stored before it is compared, so a
// matcher refused for its region still holds that field until it is dropped.
template <bool Small>
bool wmi(const std::string& piece, const char* wanted, VinFields& fields) {
    if (piece.size() != 3) return false;
    if (Small && piece[2] != '9') return false;
    const char* region = regionOf(piece[0]);
    if (!region) return false;
    field(fields, VinField::Region) = region;
    if (std::string(region) != wanted) return false;
    field(fields, VinField::Wmi) = piece;
    return true;
}

template <bool Small>
bool northAmericanWmi(const std::string& piece, size_t, VinFields& fields) {
    return wmi<Small>(piece, "North America", fields);
}

template <bool Small>
bool europeanWmi(const std::string& piece, size_t, VinFields& fields) {
    return wmi<Small>(piece, "Europe", fields);
}

bool checkCharacter(const std::string& piece, size_t, VinFields&) {
    return piece.size() == 1 && (isDigit(piece[0]) || piece[0] == 'X');
}

// I, O and Q pass here, but vinValue gives them -1, so the check in advance() then keeps the North
// American layouts from completing.
bool modelYear(const std::string& piece, size_t, VinFields& fields) {
    if (piece.size() != 1 || piece[0] == '0' || piece[0] == 'U' || piece[0] == 'Z') return false;
    field(fields, VinField::ModelYear) = piece;
    return true;
}

bool serialOfSix(const std::string& piece, size_t, VinFields& fields) {
    if (piece.size() != 6) return false;
    // The loop starts at 1 because the first character may be a letter: "A12345" passes, "1A2345"
    // does not.
    for (size_t i = 1; i < 6; ++i) {
        if (!isDigit(piece[i])) return false;
    }
    field(fields, VinField::SerialNumber) = piece;
    return true;
}

bool serialOfThree(const std::string& piece, size_t, VinFields& fields) {
    if (piece.size() != 3) return false;
    for (const char c : piece) {
        if (!isDigit(c)) return false;
    }
    field(fields, VinField::SerialNumber) = piece;
    return true;
}

LayoutTable makeTable(std::initializer_list<LayoutEntry> entries) {
    LayoutTable table;
    for (const LayoutEntry& e : entries) table.entries[table.count++] = e;
    return table;
}

const LayoutTable& tableOf(VinLayout layout) {
    // Indexed by the numeric value of VinLayout, so the rows must stay in the enum's order. The
    // lengths in each row add up to 17, for example 3 + 5 + 1 + 1 + 1 + 6.
    static const std::array<LayoutTable, 5> tables = {
        makeTable({{17, &wholeVin}}),
        makeTable({{3, &northAmericanWmi<false>},
                   {5, &storeField<VinField::VehicleAttributes>},
                   {1, &checkCharacter},
                   {1, &modelYear},
                   {1, &storeField<VinField::PlantCode>},
                   {6, &serialOfSix}}),
        makeTable({{3, &northAmericanWmi<true>},
                   {5, &storeField<VinField::VehicleAttributes>},
                   {1, &checkCharacter},
                   {1, &modelYear},
                   {1, &storeField<VinField::PlantCode>},
                   {3, &storeField<VinField::ManufacturerId>},
                   {3, &serialOfThree}}),
        makeTable({{3, &europeanWmi<false>}, {6, &storeField<VinField::Vds>}, {8, &storeField<VinField::Vis>}}),
        makeTable({{3, &europeanWmi<true>}, {6, &storeField<VinField::Vds>}, {8, &storeField<VinField::Vis>}}),
    };
    return tables[static_cast<size_t>(layout)];
}

// Transliterated value of a VIN character; -1 for any other character.
int vinValue(char16_t c) {
    static constexpr int8_t kLetters[26] = {1, 2, 3, 4, 5, 6, 7, 8, -1, 1, 2, 3, 4,
                                            5, -1, 7, -1, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'Z') return kLetters[c - u'A'];
    return -1;
}

}  // namespace

bool isVinCharacter(uint32_t c) {
    if (c >= '0' && c <= '9') return true;
    return c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'Q';
}

char vinCheckCharacter(const std::u16string& text) {
    static constexpr int kWeights[kVinLength] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    if (text.size() != kVinLength) return 0;
    // Seventeen '1' characters sum to 89, the total of the weights, and 89 % 11 is 1, so the
    // result is '1'. The ninth weight is 0: the check character does not influence the sum, yet it
    // still needs a valid value.
    int sum = 0;
    for (size_t i = 0; i < kVinLength; ++i) {
        const int value = vinValue(text[i]);
        if (value < 0) return 0;
        sum += value * kWeights[i];
    }
    const int check = sum % 11;
    return check == 10 ? 'X' : static_cast<char>('0' + check);
}

bool VinLayoutMatcher::advance() {
    const LayoutTable& table = tableOf(layout_);
    // After the last piece fieldIndex_ equals count, so an 18th character makes the matcher fail.
    if (!text_ || fieldIndex_ >= table.count) return false;
    const LayoutEntry& entry = table.entries[fieldIndex_];
    // Only an exact length runs the piece, so a call skipped at a boundary would leave the matcher
    // waiting while the text grows. The European pieces end at 3, 9 and 17 characters.
    if (text_->size() != pieceStart_ + entry.length) return true;

    std::string piece;
    for (size_t i = 0; i < entry.length; ++i) qzx::unicode::appendUtf8CodePoint((*text_)[pieceStart_ + i], piece);
    const bool passed = entry.validator(piece, entry.length, fields_);
    ++fieldIndex_;
    pieceStart_ += entry.length;
    if (!passed) return false;
    if (fieldIndex_ < table.count) return true;

    checkDigitValid_ = false;
    // The check character is compared for every layout but required only by the North American
    // ones; elsewhere a mismatch just leaves CheckDigit empty.
    if (text_->size() == expectedLength_) {
        const char check = vinCheckCharacter(*text_);
        checkDigitValid_ = check != 0 && static_cast<char16_t>(check) == (*text_)[8];
        if (checkDigitValid_) fields_[static_cast<size_t>(VinField::CheckDigit)] = std::string(1, check);
    }
    const bool northAmerican = layout_ == VinLayout::NorthAmerica || layout_ == VinLayout::NorthAmericaSmall;
    complete_ = text_->size() == expectedLength_ && (!northAmerican || checkDigitValid_);
    return complete_;
}

// The result points into `matchers`, so it holds only until the next call moves or erases
// elements.
const VinLayoutMatcher* advanceVinLayoutMatchers(VinLayoutMatchers& matchers) {
    // Each matcher is advanced exactly once, in order; the ones that still
    // fit move down over the dropped ones.
    size_t kept = 0;
    for (size_t i = 0; i < matchers.size(); ++i) {
        if (!matchers[i].advance()) continue;
        if (kept != i) matchers[kept] = matchers[i];
        ++kept;
    }
    matchers.erase(matchers.begin() + static_cast<std::ptrdiff_t>(kept), matchers.end());
    for (const VinLayoutMatcher& m : matchers) {
        if (m.complete_) return &m;
    }
    return nullptr;
}

VinLayoutMatchers makeVinLayoutMatchers(const std::u16string* text) {
    VinLayoutMatchers matchers;
    // The order decides which layout wins when several complete on the same character. A North
    // American number with '9' in third place fits both North American layouts, and the small one
    // must come first to win. Whole comes last and still accepts a number whose check character is
    // wrong.
    for (VinLayout layout : {VinLayout::NorthAmericaSmall, VinLayout::NorthAmerica, VinLayout::EuropeSmall,
                             VinLayout::Europe, VinLayout::Whole}) {
        matchers.emplace_back(layout, text);
    }
    return matchers;
}

}  // namespace ode
