#pragma once
// The process-wide slot that holds the one classic engine shared by the
// parser groups and the travel-document detector. The engine is built in the
// slot by its first user and destroyed at process exit.

#include <memory>

#include "ocr/result/ClassicOcrEngine.h"

namespace qzx {

/// The engine in the slot, built on first use; null while no classic engine
/// can be built (its users then read nothing). Used from the recognizers'
/// processing queue.
ocr::ClassicOcrEngine* sharedTarvicEngine();

/// Puts `engine` into the slot in place of the one there (null empties it
/// and lets the next user build the engine again).
void installSharedTarvicEngine(std::unique_ptr<ocr::ClassicOcrEngine> engine);

}  // namespace qzx
