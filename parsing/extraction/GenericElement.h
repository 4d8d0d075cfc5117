#pragma once
// The element of the IBAN extraction: an IBAN grown character by character,
// checked against its country's format as it grows and validated once it
// reaches the country's length.

#include <cstdint>
#include <string>

#include "parsing/extraction/ConfusionTable.h"
#include "parsing/extraction/Element.h"

namespace ode {

/// The options a generic element reads from its extractor.
class GenericExtractor : public ConfusionTable {
public:
    /// Report an implied country prefix in front of the value.
    bool alwaysReturnPrefix = false;
    /// An IBAN read from its check digits on (after whitespace) is taken as
    /// Polish.
    bool allowIbanWithoutPrefix = true;

    /// Whether the two-letter country code may be read; every code by
    /// default.
    virtual bool admitsCountryCode(const std::string& code) const {
        (void)code;
        return true;
    }
};

class GenericElement : public Element {
public:
    GenericElement(const ocr::OcrResultCharIterator& position, const GenericExtractor* extractor)
        : Element(position, extractor) {}

    /// t = 80 when started at whitespace, + 170 when whitespace followed the
    /// complete value, + the quality term (q x 8 - 720, q the mean quality,
    /// when q > 10), + the uncertain term (-80 per uncertain share), + the
    /// cost term (-35 per unit), clamped to -500..200. Complete: max(t + 800,
    /// 500); otherwise max(t, 0).
    int32_t score() const override;
    /// The IBAN rules: whitespace only before the value, after it is
    /// complete, or as single spaces between groups; dashes between groups
    /// (one or two only in a Hungarian IBAN); letters and digits where the
    /// country's format allows them; complete once the country's length is
    /// reached and the number validates.
    void step(const ocr::OcrChar* c) override;
    /// The implied prefix in front of the value when the extractor asks for it.
    std::string valueUtf8() const override;
    /// Fewer than three characters count as empty.
    bool isEmpty(const ocr::Box& region) const override;

    uint32_t startedAtSpace_ = 0;
    uint32_t spaceAfterComplete_ = 0;
    /// Character-class pattern of the recognised country, or null.
    const char* countryPattern_ = nullptr;
    uint8_t prevChar_ = 0;
    uint64_t dashCount_ = 0;
    /// Leading characters implied instead of read (0 or 2).
    int32_t impliedPrefixOffset_ = 0;
    std::string prefix_;
};

}  // namespace ode
