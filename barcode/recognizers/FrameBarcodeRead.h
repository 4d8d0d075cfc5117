#pragma once
// The frame-reading step shared by the recognizers that read one barcode per
// frame through a multi-reader.

#include "barcode/BarcodeData.h"
#include "barcode/MultiReader.h"

namespace qzx {

class RecognitionContext;

/// Reads the context's camera frame, when it has one, with `reader` (its
/// drawing and progress going to the context's delegate), then tells the
/// delegate that recognition has started. The read has barcodeFormat 0 when
/// nothing was read.
BarcodeData readContextFrame(MultiReader& reader, RecognitionContext& context);

}  // namespace qzx
