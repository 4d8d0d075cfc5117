#pragma once
// Reads a slash that is an f. Blurred, an f's hook and crossbar run into its
// stem, and the class means may take the blob for a slash with the f among
// its candidates; but a slash is one slanted stroke, no wider on any row than
// its stroke and the blur make it, where the f's crossbar crosses the whole
// glyph below its hook.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The crossbar is looked for from this share of the glyph's height below
/// its top...
inline constexpr float kSlashBarFrom = 0.2f;
/// ... down to this share.
inline constexpr float kSlashBarTo = 0.6f;
/// One run of a crossbar row leaves at most this many columns of the box's
/// width uncovered (a photographed f of Liberation Serif or FreeSans read at
/// twice the size, 8 to 12 columns wide: its bar spans all of them).
inline constexpr int32_t kSlashBarSlack = 1;
/// A glyph lower than this many rows or narrower than kSlashMinColumns is
/// not measured: a steep slash a few columns wide blurs into whole rows.
inline constexpr int32_t kSlashMinRows = 12;
inline constexpr int32_t kSlashMinColumns = 6;

/// A row from kSlashBarFrom to kSlashBarTo of the height holds one run that
/// covers the box's width but for kSlashBarSlack columns. False for a
/// character without runs, lower than kSlashMinRows or narrower than
/// kSlashMinColumns.
bool hasCrossbar(const TarvicChar& character);

/// A '/' with an f among its candidates and a crossbar (hasCrossbar) takes
/// its best candidate of f. True when it changed.
bool readBarredSlashAsF(TarvicChar& character);

}  // namespace ocr
