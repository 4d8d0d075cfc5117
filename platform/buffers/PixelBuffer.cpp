/*
 * Creates pixel buffers with one four-byte-per-pixel plane or with a luma and a chroma plane, over
 * memory that is allocated here, supplied by the caller or absent. The factories validate the
 * format, derive the plane geometry, check row lengths and total size, and only then build the
 * object and report a status. Caller memory goes back through the release callback, either when
 * the buffer is destroyed or at once when creation fails. The accessors read the recorded planes,
 * and the lock calls only maintain a counter.
 */
#include "platform/buffers/PixelBuffer.h"

#include <new>

namespace plat {

namespace {

void setStatus(PixelBufferStatus* out, PixelBufferStatus value) {
    if (out) *out = value;
}

struct PlaneGeometry {
    int width;
    int height;
    size_t minBytesPerRow;
};

// Geometry of every plane, or empty for a bad size.
std::vector<PlaneGeometry> planeGeometry(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0 || width > PixelBuffer::kMaxDimension || height > PixelBuffer::kMaxDimension)
        return {};
    if (!isBiPlanar(format)) return {{width, height, size_t(width) * 4}};
    // Chroma is halved in both directions, rounding up, with two bytes per sample pair. A 5 by 3
    // picture has 5-byte luma rows and a 3 by 2 chroma plane with 6-byte rows.
    int chromaWidth = (width + 1) / 2;
    int chromaHeight = (height + 1) / 2;
    return {{width, height, size_t(width)}, {chromaWidth, chromaHeight, size_t(chromaWidth) * 2}};
}

// Checks every plane's row length and the total size; returns the total or 0.
size_t checkedDataSize(const std::vector<PlaneGeometry>& geometry, const std::vector<size_t>& bytesPerRow) {
    // `bytesPerRow` needs one entry per plane. 0 can stand for failure because a valid plane has
    // at least one row of at least one byte.
    size_t total = 0;
    for (size_t i = 0; i < geometry.size(); ++i) {
        if (bytesPerRow[i] < geometry[i].minBytesPerRow) return 0;
        // Dividing the limit instead of multiplying first avoids an overflow; past this test the
        // product below cannot exceed kMaxDataSize.
        if (bytesPerRow[i] > PixelBuffer::kMaxDataSize / size_t(geometry[i].height)) return 0;
        total += bytesPerRow[i] * size_t(geometry[i].height);
        if (total > PixelBuffer::kMaxDataSize) return 0;
    }
    return total;
}

}  // namespace

bool isSupportedPixelFormat(uint32_t code) {
    switch (PixelFormat(code)) {
        case PixelFormat::ARGB32:
        case PixelFormat::BGRA32:
        case PixelFormat::BiPlanar420VideoRange:
        case PixelFormat::BiPlanar420FullRange:
            return true;
    }
    return false;
}

bool isBiPlanar(PixelFormat format) {
    return format == PixelFormat::BiPlanar420VideoRange || format == PixelFormat::BiPlanar420FullRange;
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {}

PixelBuffer::~PixelBuffer() {
    // The wrapping factories set release_ only after filling planes_, so planes_[0] exists here.
    // For planar memory the callback receives the first plane's address alone.
    if (release_) release_(planes_[0].base);
}

PixelBufferRef PixelBuffer::create(int width, int height, PixelFormat format, size_t bytesPerRow,
                                   PixelBufferStatus* status) {
    if (!isSupportedPixelFormat(uint32_t(format))) {
        setStatus(status, PixelBufferStatus::UnsupportedFormat);
        return nullptr;
    }
    auto geometry = planeGeometry(width, height, format);
    if (geometry.empty()) {
        setStatus(status, PixelBufferStatus::InvalidArgument);
        return nullptr;
    }
    std::vector<size_t> rows;
    // A row length of 0 selects each plane's minimum; any other value applies to both planes. For
    // a biplanar width of 5, a value of 5 is refused because chroma rows need 6.
    for (const auto& g : geometry) rows.push_back(bytesPerRow ? bytesPerRow : g.minBytesPerRow);
    size_t total = checkedDataSize(geometry, rows);
    if (total == 0) {
        setStatus(status, PixelBufferStatus::InvalidArgument);
        return nullptr;
    }
    // The nothrow form turns lack of memory into a status instead of an exception, and the
    // trailing parentheses zero the bytes.
    std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[total]());
    if (!memory) {
        setStatus(status, PixelBufferStatus::AllocationFailed);
        return nullptr;
    }
    PixelBufferRef buffer(new PixelBuffer(width, height, format));
    uint8_t* next = memory.get();
    // The planes lie back to back. A 4 by 4 biplanar buffer with minimum rows has 16 luma bytes,
    // then 8 chroma bytes at offset 16, 24 in total.
    for (size_t i = 0; i < geometry.size(); ++i) {
        buffer->planes_.push_back({next, rows[i], geometry[i].width, geometry[i].height});
        next += rows[i] * size_t(geometry[i].height);
    }
    buffer->dataSize_ = total;
    // Moving the unique_ptr does not move the bytes, so the plane addresses taken above stay
    // valid.
    buffer->owned_ = std::move(memory);
    setStatus(status, PixelBufferStatus::Success);
    return buffer;
}

PixelBufferRef PixelBuffer::createWithBytes(int width, int height, PixelFormat format, void* baseAddress,
                                            size_t bytesPerRow, ReleaseCallback release,
                                            PixelBufferStatus* status) {
    // Every refusal releases the memory, even when the address is null, so the caller must not
    // free it again after a null result.
    auto fail = [&](PixelBufferStatus why) -> PixelBufferRef {
        if (release) release(baseAddress);
        setStatus(status, why);
        return nullptr;
    };
    if (!isSupportedPixelFormat(uint32_t(format))) return fail(PixelBufferStatus::UnsupportedFormat);
    // One address and one row length cannot describe two planes, so biplanar formats are refused
    // here.
    if (isBiPlanar(format) || !baseAddress) return fail(PixelBufferStatus::InvalidArgument);
    auto geometry = planeGeometry(width, height, format);
    if (geometry.empty()) return fail(PixelBufferStatus::InvalidArgument);
    // Unlike in create(), a row length of 0 is no default here and fails the minimum.
    size_t total = checkedDataSize(geometry, {bytesPerRow});
    if (total == 0) return fail(PixelBufferStatus::InvalidArgument);

    PixelBufferRef buffer(new PixelBuffer(width, height, format));
    buffer->planes_.push_back({static_cast<uint8_t*>(baseAddress), bytesPerRow, width, height});
    buffer->dataSize_ = total;
    buffer->release_ = std::move(release);
    setStatus(status, PixelBufferStatus::Success);
    return buffer;
}

PixelBufferRef PixelBuffer::createWithPlanarBytes(int width, int height, PixelFormat format,
                                                  const std::vector<PlaneDescription>& planes,
                                                  ReleaseCallback release, PixelBufferStatus* status) {
    // Taken before any check because fail() hands this address to the callback; with no planes it
    // is null.
    void* first = planes.empty() ? nullptr : planes[0].baseAddress;
    auto fail = [&](PixelBufferStatus why) -> PixelBufferRef {
        if (release) release(first);
        setStatus(status, why);
        return nullptr;
    };
    if (!isSupportedPixelFormat(uint32_t(format))) return fail(PixelBufferStatus::UnsupportedFormat);
    if (!isBiPlanar(format)) return fail(PixelBufferStatus::InvalidArgument);
    auto geometry = planeGeometry(width, height, format);
    if (geometry.empty() || planes.size() != geometry.size()) return fail(PixelBufferStatus::InvalidArgument);
    std::vector<size_t> rows;
    for (const auto& p : planes) {
        if (!p.baseAddress) return fail(PixelBufferStatus::InvalidArgument);
        rows.push_back(p.bytesPerRow);
    }
    size_t total = checkedDataSize(geometry, rows);
    if (total == 0) return fail(PixelBufferStatus::InvalidArgument);

    PixelBufferRef buffer(new PixelBuffer(width, height, format));
    // Width and height come from the computed geometry; only the addresses and row lengths come
    // from the caller.
    for (size_t i = 0; i < geometry.size(); ++i)
        buffer->planes_.push_back(
            {static_cast<uint8_t*>(planes[i].baseAddress), rows[i], geometry[i].width, geometry[i].height});
    buffer->dataSize_ = total;
    buffer->release_ = std::move(release);
    setStatus(status, PixelBufferStatus::Success);
    return buffer;
}

// Describes a buffer without memory: the planes have sizes and minimum row lengths but null
// addresses, so planeMat() returns an empty matrix. The size limits still apply, and dataSize_ is
// what the planes would occupy.
PixelBufferRef PixelBuffer::createUnbacked(int width, int height, PixelFormat format, PixelBufferStatus* status) {
    if (!isSupportedPixelFormat(uint32_t(format))) {
        setStatus(status, PixelBufferStatus::UnsupportedFormat);
        return nullptr;
    }
    auto geometry = planeGeometry(width, height, format);
    std::vector<size_t> rows;
    for (const auto& g : geometry) rows.push_back(g.minBytesPerRow);
    size_t total = geometry.empty() ? 0 : checkedDataSize(geometry, rows);
    if (total == 0) {
        setStatus(status, PixelBufferStatus::InvalidArgument);
        return nullptr;
    }
    PixelBufferRef buffer(new PixelBuffer(width, height, format));
    for (size_t i = 0; i < geometry.size(); ++i)
        buffer->planes_.push_back({nullptr, rows[i], geometry[i].width, geometry[i].height});
    buffer->dataSize_ = total;
    setStatus(status, PixelBufferStatus::Success);
    return buffer;
}

void* PixelBuffer::baseAddressOfPlane(size_t plane) const {
    return plane < planes_.size() ? planes_[plane].base : nullptr;
}

size_t PixelBuffer::bytesPerRowOfPlane(size_t plane) const {
    return plane < planes_.size() ? planes_[plane].bytesPerRow : 0;
}

int PixelBuffer::widthOfPlane(size_t plane) const {
    return plane < planes_.size() ? planes_[plane].width : 0;
}

int PixelBuffer::heightOfPlane(size_t plane) const {
    return plane < planes_.size() ? planes_[plane].height : 0;
}

cv::Mat PixelBuffer::planeMat(size_t plane) const {
    if (plane >= planes_.size() || !planes_[plane].base) return {};
    const Plane& p = planes_[plane];
    int type = !isPlanar() ? CV_8UC4 : (plane == 0 ? CV_8UC1 : CV_8UC2);
    // This matrix refers to the plane's memory without copying or owning it, so it must not be
    // used after the buffer is gone.
    return cv::Mat(p.height, p.width, type, p.base, p.bytesPerRow);
}

bool PixelBuffer::isContiguousBiPlanar() const {
    if (!isPlanar() || !planes_[0].base) return false;
    const Plane& luma = planes_[0];
    const Plane& chroma = planes_[1];
    // Chroma rows need an even number of bytes, so an odd width never qualifies: width 5 needs 6.
    // At 4 by 4 the chroma plane must start 16 bytes after luma.
    return luma.bytesPerRow == size_t(width_) && chroma.bytesPerRow == size_t(width_) &&
           chroma.base == luma.base + luma.bytesPerRow * size_t(luma.height);
}

PixelBufferStatus PixelBuffer::lockBaseAddress(LockFlags) {
    // Locks nest by counting. The address accessors do not consult the count, and the flags are
    // ignored.
    lockCount_.fetch_add(1, std::memory_order_acq_rel);
    return PixelBufferStatus::Success;
}

PixelBufferStatus PixelBuffer::unlockBaseAddress(LockFlags) {
    int32_t count = lockCount_.load(std::memory_order_acquire);
    while (count > 0) {
        // A failed exchange reloads count, so the loop tests for zero again. When two threads
        // unlock a single lock, one gets NotLocked and the counter never drops below 0.
        if (lockCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
            return PixelBufferStatus::Success;
    }
    return PixelBufferStatus::NotLocked;
}

}  // namespace plat
