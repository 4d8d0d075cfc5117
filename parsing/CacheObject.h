#pragma once
// Intrusively counted values kept in the recognition context's cache slots
// and shared between the recognizers of one chain.

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace qzx {

/// Counted base of values held in the recognition context's cache slots. A
/// new object has count 0; it deletes itself when the last reference goes.
class CacheObject {
public:
    CacheObject() = default;
    // A copy is a new object: it starts with no references of its own.
    CacheObject(const CacheObject&) : reference_count_(0) {}
    CacheObject& operator=(const CacheObject&) { return *this; }
    virtual ~CacheObject() = default;

    std::uint32_t referenceCount() const { return reference_count_.load(std::memory_order_relaxed); }

    friend void intrusive_ptr_add_ref(const CacheObject* object) {
        object->reference_count_.fetch_add(1, std::memory_order_relaxed);
    }
    friend void intrusive_ptr_release(const CacheObject* object) {
        if (object->reference_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
    }

private:
    mutable std::atomic<std::uint32_t> reference_count_{0};
};

}  // namespace qzx
