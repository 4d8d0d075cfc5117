#pragma once
// Reads a date's marks by its shape: three groups of digits, the year's of
// four, joined by one mark twice. A date of mixed marks has one misread, and
// a mark before its first digit is a speck of the paper.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The digits of a date's year.
inline constexpr int32_t kDateYearDigits = 4;
/// The most digits of a date's day or month.
inline constexpr int32_t kDatePartDigits = 2;

/// The token [first, end) (a run between white space) of three groups of
/// digits joined by two marks, the first or the last group of
/// kDateYearDigits and the others of one to kDatePartDigits, is a date. Where
/// one of its marks is a hyphen and the other a full stop or a comma, that
/// one becomes a hyphen ("2027.01-23"): a blurred hyphen reads as a dot, a
/// dot hardly as a hyphen. It takes its best hyphen candidate, or is
/// recoded without one. A full stop or comma before the date in its token
/// (",2032-06-14") is a speck and is removed. A slash right after one of its
/// marks and before a digit counts as a digit, and in a date it is a one:
/// two marks never stand side by side in a date, and a serif one whose flag
/// blurred into its stem leans as a slash does ("2099-08./9"). True when the
/// line changed.
bool readDateMarks(TarvicLine& line, std::list<TarvicChar>::iterator first, std::list<TarvicChar>::iterator end);

}  // namespace ocr
