#pragma once
// Reader functions shared by the symbology entries: this library through the
// symbol decoder set, and ZBar.

#include "ReadRate.h"

#include "barcode/BarcodeData.h"
#include "barcode/common/SymbologyDecoderSet.h"

namespace qzx {
class MultiReader;
}

namespace readrate {

/// Decodes with the decoder set for `bits` (DecodeOptions bits, thorough
/// included) using the library's installed readers, with the linear group
/// added when the installation lacks it. With `scanInverse`, an image that
/// reads nothing is read again inverted (the multi-reader's
/// shouldScanInverse).
std::optional<std::string> readWithDecoderSet(const cv::Mat& gray, uint32_t bits, bool scanInverse);

/// One camera frame (or still image) read by `reader` as the recognizer
/// reads it: the gray image, then the inverted one when its settings ask.
qzx::BarcodeData recognizeFrame(qzx::MultiReader& reader, const cv::Mat& gray, bool stillImage);

/// The texts of every symbol `scanner` finds in `gray`, a ZBar image
/// scanner (zbar_image_scanner_t) as configured by the caller.
std::vector<std::string> scanWithZbar(void* scanner, const cv::Mat& gray);

/// ZBar with only `zbarSymbolType` (and `alsoEnabled`, when not 0) enabled,
/// trying the inverted image when the image itself reads nothing: the text
/// of the first symbol of either type.
std::optional<std::string> readWithZbar(const cv::Mat& gray, int zbarSymbolType, int alsoEnabled = 0);

}  // namespace readrate
