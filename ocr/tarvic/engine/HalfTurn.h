#pragma once
// Turning a page and its working result by a half turn.

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

/// Turns an 8-bit single-channel image by a half turn in place.
void turnGrayHalfTurn(cv::Mat& image);

/// Turns every box and run of the result inside a page of `width` × `height`
/// and reverses blocks, lines and characters into the turned reading order.
void turnResultHalfTurn(TarvicResult& result, int32_t width, int32_t height);

/// Turns the run's images: image_ becomes a turned private copy (the caller's
/// pixels stay), and the grey and processed images follow, sharing pixels
/// where they shared them before.
void turnImagesHalfTurn(TarvicImageSet& images);

}  // namespace ocr
