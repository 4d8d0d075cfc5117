#pragma once
// A hand-set document detector that needs no training: gradient filters in
// the first layer, identity kernels along the finest skip path and zero
// kernels elsewhere, so that its map is the frame's edge strength less a
// bias. It finds bright cards on dark, clean backgrounds; tests and
// benchmarks use it where a trained model would add nothing.

#include "ocr/deep/DeepModelWriter.h"

namespace ocr {

/// The edge model's file contents, ready to save.
DeepModelWriter documentDetectorEdgeModel();

}  // namespace ocr
