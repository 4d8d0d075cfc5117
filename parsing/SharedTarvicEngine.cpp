#include "parsing/SharedTarvicEngine.h"

#include <mutex>
#include <utility>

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

// Builds the classic engine of the library. It has no classic engine of its
// own to build yet, so the slot stays empty until one is installed.
std::unique_ptr<ocr::ClassicOcrEngine> buildClassicEngine() { return nullptr; }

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
