#pragma once
// Intrusive use counts for small shared objects of the imaging layer
// (pixel converters, segments, dewarp settings) and their holder `Ref`.

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace mv {

/// Base of objects held through `Ref`. A new object has count 0; the first
/// holder takes it to 1 and the holder that drops it from 1 to 0 deletes the
/// object through its virtual destructor. The count is atomic so that holders
/// on different threads (settings copied by the public layer while recognition
/// runs) never corrupt it.
class RefCounted {
public:
    RefCounted() = default;
    // A copy is a new object: it never inherits the source's holders.
    RefCounted(const RefCounted&) : refCount_(0) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() = default;

    uint32_t useCount() const { return refCount_.load(std::memory_order_relaxed); }

    friend void intrusive_ptr_add_ref(const RefCounted* p) { p->refCount_.fetch_add(1, std::memory_order_relaxed); }
    friend void intrusive_ptr_release(const RefCounted* p) {
        if (p->refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p;
    }

private:
    mutable std::atomic<uint32_t> refCount_{0};
};

}  // namespace mv

/// Shared holder of a `mv::RefCounted` object: `Ref<mv::PixelConverter> c(new ...)`.
template <class T>
using Ref = boost::intrusive_ptr<T>;
