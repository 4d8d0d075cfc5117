#pragma once
// Reads an international bank account number by its printed shape: a group
// of two capitals (the country) and two digits (the check digits), then
// groups of four characters joined by single spaces, the last one shorter.
// In the groups a character of no account number (a small letter, a mark)
// or a speck between the groups is a misread the shape forces back.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The characters of one printed group.
inline constexpr int32_t kIbanGroupLength = 4;
/// At least this many groups follow the country's: "DE89 3704" alone may be
/// any code and a number.
inline constexpr int32_t kIbanGroupsAfter = 2;

/// Where the line holds a token of kIbanGroupLength characters, two letters
/// and then two characters of which one at least is a digit, followed by
/// kIbanGroupsAfter or more tokens each read with more digits than other
/// characters, that run of tokens is an account number:
/// - the spacer's gaps are set by the groups' length first: a later token of
///   more than kIbanGroupLength and at most twice as many digits, with a
///   group after it, is two groups whose space was lost, and a space goes
///   after its first kIbanGroupLength ("49174221"); two tokens of digits
///   shorter than a group that make one together, with a group after them,
///   are one group cut by a gap too wide ("981 7"). The last group, which may
///   be short, and a number after the account number's groups stay as read;
/// - its first two characters take their best capital candidate, the next
///   two their best digit candidate, where they are not of that class
///   ("DES3", "DE9J", "Dg15");
/// - a full stop or comma between two digits of a later token ends a group
///   when kIbanGroupLength digits stand before it there: it becomes a space
///   (a speck in the gap, "3360.27"); where the digits on its two sides make
///   one group of kIbanGroupLength it is a speck inside the group and is
///   removed ("437.1"); otherwise it stays;
/// - a character of a later token that is neither a capital nor a digit
///   (a small letter, a mark: "445g", "200?") takes its best digit candidate
///   when every other character of its group is a digit. A capital among
///   digits stays: some countries' numbers hold letters in their groups.
/// A character without a candidate of its class keeps its reading. True
/// when the line changed.
bool readIbanGroups(TarvicLine& line);

}  // namespace ocr
