/*
 * Keeps what one recognition run shares: frame, records, delegate and cache slots. Values are
 * stored by slot index and read back through the accessor for their kind, and reset empties
 * records and slots between inputs. The delegate pointer aims either at the embedded default or at
 * a caller's object, so a move has to re-aim it.
 */
#include "parsing/RecognitionContext.h"

#include <utility>

namespace qzx {

RecognitionContext::RecognitionContext() : pDelegate_(&defaultDelegate_) {
    recognitionCache_.fill(CacheValue(static_cast<const void*>(nullptr)));
}

// A source on its own default delegate must not hand that pointer on, as it would dangle once the
// source is gone; this object's own default takes its place. The test has to run before the body
// resets the source's pointer.
RecognitionContext::RecognitionContext(RecognitionContext&& other) noexcept
    : cameraFrame_(std::exchange(other.cameraFrame_, nullptr)),
      results_(std::move(other.results_)),
      pDelegate_(other.usesDefaultDelegate() ? &defaultDelegate_ : other.pDelegate_),
      shouldStopOnFirstSuccess_(other.shouldStopOnFirstSuccess_),
      recognitionStatus_(other.recognitionStatus_),
      recognitionCache_(std::move(other.recognitionCache_)) {
    other.results_.clear();
    other.pDelegate_ = &other.defaultDelegate_;
    // A moved-from variant keeps its kind, so without this stringAt on the source could still
    // return a non-null string.
    other.clearSlots();
    // The default delegate's state travels with the context that uses it.
    defaultDelegate_.cancel_.store(other.defaultDelegate_.cancel_.load());
    defaultDelegate_.failedDetection_ = other.defaultDelegate_.failedDetection_;
    defaultDelegate_.drawBufferAvailable_ = other.defaultDelegate_.drawBufferAvailable_;
    defaultDelegate_.imageShowingAvailable_ = other.defaultDelegate_.imageShowingAvailable_;
    defaultDelegate_.drawBuffer_ = other.defaultDelegate_.drawBuffer_;
}

RecognitionContext::~RecognitionContext() {
    // Slots from the last to the first, then the records from the last to the first.
    for (std::size_t i = kCacheSlots; i-- > 0;) recognitionCache_[i] = static_cast<const void*>(nullptr);
    releaseRecords();
}

// Popping fixes the order as last first, which vector::clear does not promise.
void RecognitionContext::releaseRecords() {
    while (!results_.empty()) results_.pop_back();
}

void RecognitionContext::clearSlots() {
    for (CacheValue& slot : recognitionCache_) slot = static_cast<const void*>(nullptr);
}

void RecognitionContext::reset() {
    releaseRecords();
    clearSlots();
    recognitionStatus_ = 0;
}

void RecognitionContext::setDelegate(RecognizerDelegate* delegate) {
    pDelegate_ = delegate != nullptr ? delegate : &defaultDelegate_;
}

bool RecognitionContext::isCancelled() const { return pDelegate_->cancel_.load(std::memory_order_relaxed); }

const void* RecognitionContext::pointerAt(std::size_t slot) const {
    if (slot >= kCacheSlots) return nullptr;
    const void* const* value = std::get_if<const void*>(&recognitionCache_[slot]);
    return value != nullptr ? *value : nullptr;
}

const std::string* RecognitionContext::stringAt(std::size_t slot) const {
    if (slot >= kCacheSlots) return nullptr;
    // The pointer aims into the slot itself and goes stale once the slot is overwritten or
    // cleared.
    return std::get_if<std::string>(&recognitionCache_[slot]);
}

CacheObject* RecognitionContext::objectAt(std::size_t slot) const {
    if (slot >= kCacheSlots) return nullptr;
    const auto* value = std::get_if<boost::intrusive_ptr<CacheObject>>(&recognitionCache_[slot]);
    // No reference is added for the caller, so replacing the slot's value may destroy the object.
    return value != nullptr ? value->get() : nullptr;
}

bool RecognitionContext::store(std::size_t slot, CacheValue value) {
    if (slot >= kCacheSlots) return false;
    recognitionCache_[slot] = std::move(value);
    return true;
}

}  // namespace qzx
