#pragma once
// Reads the host of an e-mail address as a host name: its last label is a
// top-level domain and a full stop stands before it. The glyphs of that
// label are read wrong in ways a word rule cannot see, as their pieces read
// surely: an m broken into "rn", "I11" or "cc)" (".corn", ".coI11"), the o
// read as a second m (".cmn"); the stop lost in a photograph, read as a comma
// or hyphen, or run into the foot of a t before it, where the pair reads L
// ("qcyxLcom").

#include <list>
#include <string_view>

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The top-level domains the rule reads a garbled label as, commonest first
/// (a tie goes to the first): the generic ones and those a few edits from
/// them, so that a real one of them is not read as its neighbour. Labels of
/// two letters are country codes and are never corrected.
inline constexpr std::u16string_view kKnownTopLevelDomains[] = {
    u"com", u"org", u"net", u"edu", u"gov", u"info", u"biz", u"int", u"mil", u"name", u"pro", u"app", u"dev",
    u"cat", u"cam", u"car", u"cab", u"ceo", u"coop", u"club", u"shop", u"site", u"store", u"online", u"tech",
    u"mobi", u"asia", u"tel", u"aero", u"jobs", u"travel", u"museum", u"email", u"cloud", u"xyz", u"one",
};

/// The most edits (a glyph read as another, or an extra glyph: pieces of a
/// broken one) that turn a host's last label holding a digit or a mark into
/// a known top-level domain: ".cc)m" and ".c0m" lie two and one off ".com";
/// three ("c0I11") leave too little of the label to trust.
inline constexpr int32_t kHostLabelEdits = 2;

/// A stop lost from a host leaves its gap: the glyphs on either side stand
/// apart by a stop's advance (a third of an em in sans faces, about half
/// their x-height) more than the host's letters do. Photographed, the blur
/// takes some of it: 3 pixels more than the median of the host's gaps,
/// 0.17 to 0.29 of its glyphs' median height, at 14 to 24 pixels high.
/// A pair of letters of its own spacing may stand as far apart from that
/// median in small sans print (the "an" of DejaVu Sans: 2 pixels, 0.2 and
/// 0.15 of the height, at 10 and 13 pixels high; 3 pixels, 0.17, at 18):
/// a stop needs both.
inline constexpr float kLostStopGap = 0.15f;
inline constexpr int32_t kLostStopGapMin = 3;

/// A photographed serif m may break at the join of one arch into an n and
/// a stem, read r, l, t, I or J (".conl", ".conr", ".cotn"). The stem stands
/// as high as the n: its top and its foot within kSplitMStemRise of the n's
/// height of the n's (0 to 0.07 measured, 15 to 18 pixels high), where a
/// real l rises about half the small letters' height above them and a t a
/// quarter; and the white between the two is at most kSplitMGap of that
/// height (0.05 to 0.13 measured: the arch broke beside the stem). Such a
/// pair is read as an m only where the label then reads a known domain: a
/// real "nr" (".nrw") stays.
inline constexpr float kSplitMStemRise = 0.15f;
inline constexpr float kSplitMGap = 0.2f;

/// A serif o touching the m after it makes one blob with it, and the cut
/// that reads best may fall after the m's first stem: the o with that stem
/// reads m, the rest of the m n, the two touching (".cmn"). The o's counter
/// stands closed in the first, its lowest row 0.65 to 0.81 of the glyph's
/// height down (15 to 17 pixels high), above the lowest kBowlFootShare of
/// its rows; blur closes a real m's counters mostly at its feet, lower.
/// Read back as "om" only where the label then reads a known domain.
inline constexpr float kBowlFootShare = 0.15f;

/// The lowest row (from the top of its box) of the white the character's
/// ink closes in within its box, -1 where it closes in none.
int32_t measureBowlBottom(const TarvicChar& character);

/// The edits that turn `label` into `domain` (letters compared without
/// case), where each of the domain's letters takes one or more of the
/// label's glyphs in order: a group costs its extra glyphs, and one more
/// unless one of them is that letter. -1 where the label is shorter.
int32_t hostLabelEdits(std::u16string_view label, std::u16string_view domain);

/// In the token [first, end) of `chars`, an e-mail address (one '@' with
/// glyphs on both sides): a host whose last label (after its last full stop,
/// three glyphs or more) is no known top-level domain is read as one
/// (the glyphs of a group joined into one) where
/// - the label holds a glyph of no domain (a digit, a mark: ".cc)m", ".c0m")
///   and lies at most kHostLabelEdits from a known domain with its first
///   letter: the nearest, the commoner of two as near;
/// - the label is of letters alone and reads a known domain with each "rn"
///   read as an m (".corn"), each n beside a stem as high as it and close
///   to it (kSplitMStemRise, kSplitMGap) read as an m too (".conl"), and an
///   m holding a bowl above its feet (kBowlFootShare) that touches the n
///   after it read as "om" (".cmn").
///   Any other label of letters may be a real domain the list lacks
///   (".top", ".bio", ".care") and stays.
/// A host without a full stop that ends in a known domain of three letters
/// or more after a glyph of its own gets the stop: a ',', ';', ':', '-' or '*'
/// there becomes one, a capital L there becomes a t with the stop after it,
/// and a stop is put in the gap otherwise, where the gap is wider than the
/// host's other gaps (their median) by kLostStopGap of its glyphs' median
/// height and kLostStopGapMin pixels: a host on an intranet
/// ("user@intranet") ends in a domain's letters without a stop. True when it
/// changed the token.
bool readHostName(std::list<TarvicChar>& chars, std::list<TarvicChar>::iterator first,
                  std::list<TarvicChar>::iterator end);

}  // namespace ocr
