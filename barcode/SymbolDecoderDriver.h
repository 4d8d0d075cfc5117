#pragma once
// Glue between a gray image and the symbol decoder sets: wraps the image for
// the decoders, installs the point collector, runs one decode and copies the
// decoded symbol into a BarcodeData; still images with QR Code enabled get up
// to two retries on a blurred copy.

#include "barcode/BarcodeData.h"
#include "barcode/common/SymbologyDecoderSet.h"

#include <opencv2/core.hpp>

#include <string_view>

namespace qzx::barcode {

/// One decode of an 8-bit single-channel image (any other image reads
/// nothing). `collector` (may be null) becomes the options' point sink for
/// the decode; it is told when detection starts and, at the end, reports an
/// empty point list. `options.sink` is null again afterwards.
void decodeMatWithOptions(BarcodeData& result, DecodeOptions& options, const cv::Mat& gray,
                          const CountedHandle<SymbolPointSink>& collector,
                          const SymbolReaderFactories& readers = installedSymbolReaders());

/// decodeMatWithOptions; then, for a still image whose options include QR
/// Code and when nothing was read, the image blurred with a 7 x 7 Gaussian,
/// and when that reads nothing either, blurred once more.
void decodeWithBlurRetry(BarcodeData& result, DecodeOptions& options, const cv::Mat& gray,
                         const CountedHandle<SymbolPointSink>& collector, bool isStillImage,
                         const SymbolReaderFactories& readers = installedSymbolReaders());

/// `image` (8-bit, one channel) blurred with a 7 x 7 Gaussian in place, the
/// same pixels as cv::GaussianBlur gives, a band of rows at a time, so the
/// blur needs a band's memory rather than a second image.
void gaussianBlur7InPlace(cv::Mat& image);

/// rawBytes becomes exactly the bytes of `text`.
void assignRawBytesFromText(BarcodeData& result, std::string_view text);

/// rawBytes becomes the concatenation of every segment without its first
/// (marker) byte; a missing or empty segment adds nothing.
void assignRawBytesFromSegments(BarcodeData& result, const ByteSegments& segments);

}  // namespace qzx::barcode
