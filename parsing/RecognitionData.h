#pragma once
// Counted recognition record of the public layer's legacy result interface.

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace qzx {

/// Counted recognition record of the public layer's legacy result interface.
/// The native core only keeps and releases these; the public layer derives
/// its records from this base.
class RecognitionData {
public:
    RecognitionData() = default;
    RecognitionData(const RecognitionData&) : reference_count_(0) {}
    RecognitionData& operator=(const RecognitionData&) { return *this; }
    virtual ~RecognitionData() = default;

    std::uint32_t referenceCount() const { return reference_count_.load(std::memory_order_relaxed); }

    friend void intrusive_ptr_add_ref(const RecognitionData* data) {
        data->reference_count_.fetch_add(1, std::memory_order_relaxed);
    }
    friend void intrusive_ptr_release(const RecognitionData* data) {
        if (data->reference_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete data;
    }

private:
    mutable std::atomic<std::uint32_t> reference_count_{0};
};

}  // namespace qzx
