/*
 * Keeps one classic OCR engine in a function-local static slot, builds it on the first request and
 * hands out a raw pointer while the slot stays the owner. Installing another engine destroys the
 * previous one, so a pointer fetched earlier must not be used after that. The mutex guards the
 * slot only, not the work done with the returned engine.
 */
#include "parsing/SharedTarvicEngine.h"

#include <mutex>
#include <utility>

#include "ocr/tarvic/engine/TarvicEngine.h"

namespace qzx {

namespace {

struct Slot {
    std::mutex mutex;
    std::unique_ptr<ocr::ClassicOcrEngine> engine;
};

Slot& slot() {
    static Slot instance;
    return instance;
}

// Builds the classic engine of the library; its models load on first use.
std::unique_ptr<ocr::ClassicOcrEngine> buildClassicEngine() { return std::make_unique<ocr::TarvicEngine>(); }

}  // namespace

ocr::ClassicOcrEngine* sharedTarvicEngine() {
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.engine) s.engine = buildClassicEngine();
    return s.engine.get();
}

void installSharedTarvicEngine(std::unique_ptr<ocr::ClassicOcrEngine> engine) {
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.engine = std::move(engine);
}

}  // namespace qzx
