#pragma once
// Reader functions shared by the symbology entries: this library through the
// symbol decoder set, and ZBar.

#include "ReadRate.h"

#include "barcode/common/SymbologyDecoderSet.h"

namespace readrate {

/// Decodes with the decoder set for `bits` (DecodeOptions bits, thorough
/// included) using the library's installed readers, with the linear group
/// added when the installation lacks it. With `scanInverse`, an image that
/// reads nothing is read again inverted (the multi-reader's
/// shouldScanInverse).
std::optional<std::string> readWithDecoderSet(const cv::Mat& gray, uint32_t bits, bool scanInverse);

/// ZBar with only `zbarSymbolType` (and `alsoEnabled`, when not 0) enabled,
/// trying the inverted image when the image itself reads nothing: the text
/// of the first symbol of either type.
std::optional<std::string> readWithZbar(const cv::Mat& gray, int zbarSymbolType, int alsoEnabled = 0);

}  // namespace readrate
