#pragma once
// Vehicle identification numbers: five fixed layouts of the 17 characters
// (whole, North American, North American small manufacturer, European,
// European small manufacturer) matched against a text while it grows, the
// fields each layout splits it into, and the North American check digit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/container/static_vector.hpp>

namespace ode {

/// Index of each field in VinFields.
enum class VinField : size_t {
    CheckDigit = 0,
    ManufacturerId = 1,
    ModelYear = 2,
    Vin = 3,
    PlantCode = 4,
    Region = 5,
    SerialNumber = 6,
    VehicleAttributes = 7,
    Vds = 8,
    Vis = 9,
    Wmi = 10,
};
constexpr size_t kVinFieldCount = 11;
/// UTF-8 fields of a matched layout, indexed by VinField.
using VinFields = std::array<std::string, kVinFieldCount>;

enum class VinLayout : uint8_t {
    Whole = 0,
    NorthAmerica = 1,
    NorthAmericaSmall = 2,
    Europe = 3,
    EuropeSmall = 4,
};

constexpr size_t kVinLength = 17;

/// A digit or a capital letter other than I, O and Q.
bool isVinCharacter(uint32_t c);

/// The check character of 17 characters: the transliterated values times the
/// position weights, summed modulo 11, "X" for 10. 0 when the length is not
/// 17 or a character is not a digit or a letter other than I, O and Q.
char vinCheckCharacter(const std::u16string& text);

class VinLayoutMatcher {
public:
    VinLayoutMatcher(VinLayout layout, const std::u16string* text) : layout_(layout), text_(text) {}

    /// Call after every character appended to the bound text. False: the
    /// text can no longer have this layout. True: it still can; complete_
    /// then says whether it is a whole VIN of this layout.
    bool advance();
    /// Follows another text from now on (an owner copied with its text).
    void bind(const std::u16string* text) { text_ = text; }

    VinLayout layout_;
    const std::u16string* text_;
    VinFields fields_{};
    uint64_t expectedLength_ = kVinLength;
    uint64_t fieldIndex_ = 0;
    uint64_t pieceStart_ = 0;
    bool complete_ = false;
    bool checkDigitValid_ = false;
};

using VinLayoutMatchers = boost::container::static_vector<VinLayoutMatcher, 5>;

/// Advances every matcher after a character was appended and drops those
/// that answer false (the others keep their order); the first complete one
/// left, or null.
const VinLayoutMatcher* advanceVinLayoutMatchers(VinLayoutMatchers& matchers);

/// One matcher per layout bound to `text`, in the order North American
/// small, North American, European small, European, whole.
VinLayoutMatchers makeVinLayoutMatchers(const std::u16string* text);

}  // namespace ode
