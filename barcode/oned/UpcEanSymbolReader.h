#pragma once
// EAN-13, EAN-8, UPC-A and UPC-E (ISO/IEC 15420) on one thresholded row.
// They share one row decoder: the start guard with light before it, the
// digits between the guards in the standard's L, G and R patterns, the end
// guard with light after it, and the check digit.

#include "barcode/oned/LinearSymbolReader.h"

#include <array>
#include <string>

namespace qzx::barcode {

class UpcEanSymbolReader : public LinearSymbolReader {
public:
    struct Range {
        uint64_t start = 0;
        uint64_t end = 0;
    };

    /// Widths of the L patterns of the digits 0 to 9 (space first); the R
    /// patterns have the same widths (bar first).
    static const std::array<std::array<uint32_t, 4>, 10>& lPatterns();
    /// The L patterns followed by the G patterns (the L widths reversed):
    /// index 10 + d is the G pattern of digit d.
    static const std::array<std::array<uint32_t, 4>, 20>& lgPatterns();
    /// G-pattern flags of the six left digits of EAN-13 for the first digit
    /// 0 to 9 (bit 5 - i set when left digit i uses a G pattern).
    static const std::array<uint8_t, 10>& firstDigitParities();

    DecodeResult readRow(int32_t rowNumber, BitRow& row) override;

    /// The end guard read at `position`; false when absent.
    virtual bool readEndGuard(const BitRow& row, uint64_t position, Range& guard) const;
    /// Reads the digits after the start guard into `text`; the position after
    /// them, or -1.
    virtual int64_t readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const = 0;
    virtual bool verifyCheckDigit(const std::string& text) const;
    virtual BarcodeType format() const noexcept = 0;

    /// The standard's modulo-10 check over a digit string whose last digit is
    /// the check digit (weights 3 and 1 from the right).
    static bool checkStandardDigit(const std::string& text) noexcept;

    /// The guard `pattern` searched from `position` (from its first light
    /// pixel when `whiteFirst`, else its first dark pixel) with sliding runs.
    static bool findGuardPattern(const BitRow& row, uint64_t position, bool whiteFirst,
                                 std::span<const uint32_t> pattern, Range& guard);
    /// Digit of the four runs at `position`: an L pattern (0-9) or, with
    /// `allowG`, a G pattern (10-19); -1 when none matches. `counters`
    /// receives the runs.
    static int decodeDigit(const BitRow& row, uint64_t position, bool allowG, std::span<uint32_t, 4> counters);

protected:
    static bool findStartGuard(const BitRow& row, Range& guard);
};

class Ean13SymbolReader : public UpcEanSymbolReader {
public:
    int64_t readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const override;
    BarcodeType format() const noexcept override { return BarcodeType::Ean13; }
};

class Ean8SymbolReader : public UpcEanSymbolReader {
public:
    int64_t readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const override;
    BarcodeType format() const noexcept override { return BarcodeType::Ean8; }
};

/// An EAN-13 symbol whose first digit is 0, reported without that digit.
class UpcASymbolReader : public UpcEanSymbolReader {
public:
    DecodeResult readRow(int32_t rowNumber, BitRow& row) override;
    int64_t readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const override;
    BarcodeType format() const noexcept override { return BarcodeType::UpcA; }

    /// An EAN-13 result whose text begins with "0" as a UPC-A result (the
    /// text without that digit); null for any other symbol.
    static CountedHandle<DecodedSymbol> fromEan13(const DecodedSymbol& ean13);

private:
    Ean13SymbolReader ean13_;
};

/// Six digits with the number system (0 or 1) and check digit carried in
/// their parities; the text has 8 digits: number system, six digits, check.
class UpcESymbolReader : public UpcEanSymbolReader {
public:
    /// G-pattern flags of the six digits for number system 0 and check digit
    /// 0 to 9; number system 1 uses the complements.
    static const std::array<uint8_t, 10>& numberSystem0Parities();

    bool readEndGuard(const BitRow& row, uint64_t position, Range& guard) const override;
    int64_t readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const override;
    bool verifyCheckDigit(const std::string& text) const override;
    BarcodeType format() const noexcept override { return BarcodeType::UpcE; }

    /// The UPC-A digits (12) of an 8-digit UPC-E text; empty when malformed.
    static std::string expandToUpcA(const std::string& upce);
};

}  // namespace qzx::barcode
