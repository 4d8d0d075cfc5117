#pragma once
// Reference-counted objects of the symbol decoders and the handles that own
// them. Counts are atomic and 32 bits wide, so a handle may be copied or
// dropped on any thread; a count that would overflow pins the object (it is
// then never freed) instead of wrapping round to a premature delete.

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qzx::barcode {

class CountedObject {
public:
    /// Value of a pinned (saturated) count.
    static constexpr uint32_t kPinned = UINT32_MAX;

    virtual ~CountedObject() = default;

    /// Takes one reference.
    void retain() const noexcept;
    /// Drops one reference; the holder that drops the last one destroys the
    /// object. Dropping from a count of 0 (an unbalanced release) or from a
    /// pinned count does nothing.
    void release() const noexcept;
    /// Makes the object immortal: later retains and releases leave it alive.
    /// Used for process-wide objects shared through handles.
    void pin() const noexcept { count_.store(kPinned, std::memory_order_relaxed); }

    uint32_t count() const noexcept { return count_.load(std::memory_order_acquire); }

protected:
    CountedObject() = default;
    // A copy is a new object: it starts without holders.
    CountedObject(const CountedObject&) noexcept {}
    CountedObject& operator=(const CountedObject&) noexcept { return *this; }

private:
    mutable std::atomic<uint32_t> count_{0};
};

/// Owning handle to a counted object (possibly null). Assigning first takes
/// the new reference, then drops the old one, so self-assignment is safe.
template <class T>
class CountedHandle {
public:
    CountedHandle() noexcept = default;
    CountedHandle(std::nullptr_t) noexcept {}
    explicit CountedHandle(T* object) noexcept : ptr_(object) {
        if (ptr_) ptr_->retain();
    }
    CountedHandle(const CountedHandle& other) noexcept : CountedHandle(other.ptr_) {}
    CountedHandle(CountedHandle&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CountedHandle(const CountedHandle<U>& other) noexcept : CountedHandle(static_cast<T*>(other.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CountedHandle(CountedHandle<U>&& other) noexcept : ptr_(other.detach()) {}

    ~CountedHandle() {
        if (ptr_) ptr_->release();
    }

    CountedHandle& operator=(const CountedHandle& other) noexcept {
        reset(other.ptr_);
        return *this;
    }
    CountedHandle& operator=(CountedHandle&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
            if (old) old->release();
        }
        return *this;
    }

    /// Holds `object` (taking its reference first) and lets go of the old one.
    void reset(T* object = nullptr) noexcept {
        if (object) object->retain();
        T* old = std::exchange(ptr_, object);
        if (old) old->release();
    }

    /// Gives up the pointer without dropping its reference.
    T* detach() noexcept { return std::exchange(ptr_, nullptr); }

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    T& operator*() const noexcept { return *ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    friend bool operator==(const CountedHandle& a, const CountedHandle& b) noexcept { return a.ptr_ == b.ptr_; }
    friend bool operator==(const CountedHandle& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

private:
    T* ptr_ = nullptr;
};

/// Builds a counted object and hands it over in a handle (count 1).
template <class T, class... Args>
CountedHandle<T> makeCounted(Args&&... args) {
    return CountedHandle<T>(new T(std::forward<Args>(args)...));
}

/// Handle to the same object under a derived type, or null when it is not one.
template <class T, class U>
CountedHandle<T> countedCast(const CountedHandle<U>& handle) noexcept {
    return CountedHandle<T>(dynamic_cast<T*>(handle.get()));
}

inline void CountedObject::retain() const noexcept {
    uint32_t current = count_.load(std::memory_order_relaxed);
    while (current != kPinned) {
        if (count_.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) return;
    }
}

inline void CountedObject::release() const noexcept {
    uint32_t current = count_.load(std::memory_order_relaxed);
    while (current != kPinned && current != 0) {
        if (count_.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
            if (current == 1) delete this;
            return;
        }
    }
}

}  // namespace qzx::barcode
