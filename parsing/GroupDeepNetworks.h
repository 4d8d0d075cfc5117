#pragma once
// Where the parser groups take their OCR networks from: the deep engine's
// table, unless a stand-in network was installed for a model (tests, and
// hosts that bring their own).

#include "ocr/deep/DeepOcrNetwork.h"

namespace qzx {

/// The entry points the parser groups use for `model`.
const ocr::DeepOcrNetwork& groupDeepOcrNetwork(ocr::DeepOcrModel model);

/// Makes the groups use `network` for `model` (it must outlive its use);
/// null returns to the engine's own entry.
void installGroupDeepOcrNetwork(ocr::DeepOcrModel model, const ocr::DeepOcrNetwork* network);

}  // namespace qzx
