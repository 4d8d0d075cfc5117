#pragma once
// The extraction element: a candidate value grown character by character
// along an OCR result, with the statistics of the characters it consumed.
// Concrete kinds (regex candidates, IBAN and VIN elements) decide how one
// character is consumed and how the element scores.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ocr/result/OcrResult.h"

namespace ode {

class ConfusionTable;

enum class ElementState : int32_t {
    Running = 0,   ///< reading, no match yet
    Complete = 1,  ///< a match that counts
    Dead = 2,      ///< can go no further
    Pending = 3,   ///< the automaton accepts, the match waits for a boundary
};

class Element {
public:
    /// Zero counts, empty value, Running, both iterators at `position`, the
    /// empty box. `extractor` is the owner's options (not owned).
    Element(const ocr::OcrResultCharIterator& position, const ConfusionTable* extractor)
        : start_(position), position_(position), extractor_(extractor) {}
    Element(const Element&) = default;
    Element& operator=(const Element&) = default;
    virtual ~Element() = default;

    /// Takes the character into the value and the statistics.
    virtual void addChar(const ocr::OcrChar& c);
    /// Consumes one character; null means a line end.
    virtual void step(const ocr::OcrChar* c) = 0;
    /// 0 to 1000.
    virtual int32_t score() const = 0;
    /// Steps with the current character and moves on; Dead at the end.
    virtual void advance();
    /// Steps with `n` synthetic characters laid side by side over `box`, then
    /// moves `consumed` OCR characters on without reading them.
    virtual void addSyntheticRun(const char16_t* chars, size_t n, const ocr::Box& box, size_t consumed);
    /// Moves to the next place after the current one where the `n`
    /// characters occur; at the end of the text steps with a character 0.
    virtual void skipTo(const char16_t* chars, size_t n);
    /// Each code unit of the value encoded on its own.
    virtual std::string valueUtf8() const;
    /// The first `count_` code units of the value.
    virtual std::u16string valueUtf16() const;
    /// 1 when `other` is Dead, else -1 when this is Dead, else 1 when this
    /// scores higher, else -1.
    int compare(const Element& other) const;
    /// A Complete element overwrites the characters it covered (except tab,
    /// line feed and space) with spaces. The iterators must walk a result the
    /// caller may change.
    void blankOut();
    /// Nothing read, or (with a non-empty region) read outside the region.
    virtual bool isEmpty(const ocr::Box& region) const;
    virtual const char* name() const { return "Generic element"; }

    int32_t count_ = 0;
    std::u16string value_;
    ElementState state_ = ElementState::Running;
    float cost_ = 0.0f;
    uint32_t qualitySum_ = 0;
    uint32_t uncertainCount_ = 0;
    int32_t heightSum_ = 0;
    ocr::OcrResultCharIterator start_;
    ocr::OcrResultCharIterator position_;
    ocr::Box box_;
    const ConfusionTable* extractor_ = nullptr;
};

/// Space, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool isAsciiWhitespace(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Moves `it` one character on (nothing at the end).
void stepIterator(ocr::OcrResultCharIterator& it);

}  // namespace ode
