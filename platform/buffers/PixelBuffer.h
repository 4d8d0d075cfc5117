#pragma once
// Pixel buffers: the image memory that a camera hands out and that frames are
// built over. A buffer is either packed (one plane of 4-byte pixels) or
// bi-planar 4:2:0 (a full-size luma plane followed by a half-size plane of
// interleaved Cb,Cr pairs). Rows may be padded: bytes per row can be larger
// than the row's pixels need. A buffer either owns its memory or wraps memory
// of the caller, which a release callback gives back when the buffer dies.
//
// Buffers are shared through std::shared_ptr (`PixelBufferRef`); the base
// address is valid for as long as the buffer lives. Callers bracket pixel
// access with lockBaseAddress / unlockBaseAddress, and the lock count tells
// whether every lock was balanced.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace plat {

/// Four-character pixel format code, first character in the high byte.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

/// The pixel formats a buffer can hold.
enum class PixelFormat : uint32_t {
    ARGB32 = 32,                                           ///< packed, memory order A, R, G, B
    BGRA32 = fourCharCode("BGRA"),                         ///< packed, memory order B, G, R, A
    BiPlanar420VideoRange = fourCharCode("420v"),          ///< luma 16..235, chroma 16..240
    BiPlanar420FullRange = fourCharCode("420f"),           ///< luma and chroma 0..255
};

/// True for the formats above; false for any other code.
bool isSupportedPixelFormat(uint32_t code);
/// True for the two bi-planar 4:2:0 formats.
bool isBiPlanar(PixelFormat format);

/// Lock options. Read-only locks promise not to write the pixels.
enum class LockFlags : uint32_t {
    ReadWrite = 0,
    ReadOnly = 1,
};

enum class PixelBufferStatus : int {
    Success = 0,
    InvalidArgument,      ///< zero or oversized dimensions, rows too short, missing plane
    UnsupportedFormat,    ///< pixel format code not in PixelFormat
    AllocationFailed,
    NotLocked,            ///< unlock without a matching lock
};

/// One plane handed to `createWithPlanarBytes`.
struct PlaneDescription {
    void* baseAddress = nullptr;
    size_t bytesPerRow = 0;
};

class PixelBuffer;
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

class PixelBuffer {
public:
    /// Called once with the base address (plane 0 for bi-planar buffers) of
    /// wrapped memory when the last reference to the buffer goes away.
    using ReleaseCallback = std::function<void(void* baseAddress)>;

    /// Largest width or height a buffer may have.
    static constexpr int kMaxDimension = 1 << 15;
    /// Largest dataSize() a buffer may have.
    static constexpr size_t kMaxDataSize = size_t(1) << 31;

    /// A buffer with memory of its own, zero-filled. `bytesPerRow` 0 gives
    /// tightly packed rows (width x 4 for packed formats; width for luma and
    /// the width rounded up to even for chroma); a larger value pads every row
    /// of every plane to it. The planes of a bi-planar buffer lie in one block, the
    /// chroma plane directly after the last luma row. Null on failure, with
    /// the reason in `status` when given.
    static PixelBufferRef create(int width, int height, PixelFormat format, size_t bytesPerRow = 0,
                                 PixelBufferStatus* status = nullptr);

    /// A packed buffer over the caller's memory, rows `bytesPerRow` apart.
    /// `release` (may be empty) is called when the buffer dies; it is also
    /// called when creation fails, so the memory never leaks.
    static PixelBufferRef createWithBytes(int width, int height, PixelFormat format, void* baseAddress,
                                          size_t bytesPerRow, ReleaseCallback release = {},
                                          PixelBufferStatus* status = nullptr);

    /// A bi-planar buffer over the caller's planes, which need not be
    /// adjacent: planes[0] is luma, planes[1] the interleaved chroma.
    static PixelBufferRef createWithPlanarBytes(int width, int height, PixelFormat format,
                                                const std::vector<PlaneDescription>& planes,
                                                ReleaseCallback release = {},
                                                PixelBufferStatus* status = nullptr);

    /// A buffer whose pixels live where the CPU cannot reach them: it has
    /// size, format and row geometry but every base address is null.
    static PixelBufferRef createUnbacked(int width, int height, PixelFormat format,
                                         PixelBufferStatus* status = nullptr);

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat pixelFormat() const { return format_; }
    uint32_t pixelFormatType() const { return uint32_t(format_); }

    bool isPlanar() const { return planes_.size() > 1; }
    /// 0 for packed buffers, 2 for bi-planar ones.
    size_t planeCount() const { return isPlanar() ? planes_.size() : 0; }

    /// Plane 0's base address; null for an unbacked buffer.
    void* baseAddress() const { return planes_[0].base; }
    /// Plane 0's bytes per row.
    size_t bytesPerRow() const { return planes_[0].bytesPerRow; }
    /// Bytes of all rows of all planes (bytes per row x rows, summed).
    size_t dataSize() const { return dataSize_; }

    /// Per-plane geometry; a packed buffer answers for plane 0 only. Out of
    /// range: null address and zero sizes.
    void* baseAddressOfPlane(size_t plane) const;
    size_t bytesPerRowOfPlane(size_t plane) const;
    int widthOfPlane(size_t plane) const;
    int heightOfPlane(size_t plane) const;

    /// A header over one plane, without copying: CV_8UC4 for a packed buffer,
    /// CV_8UC1 for luma, CV_8UC2 for chroma, the plane's bytes per row as step.
    /// Empty when the plane does not exist or has no base address. The pixels
    /// belong to the buffer: keep the buffer alive while the header is used.
    cv::Mat planeMat(size_t plane) const;

    /// True when a bi-planar buffer is laid out as one block with tight rows:
    /// both planes `width` bytes per row and chroma right after luma, so both
    /// planes together form one width x (height + chroma height) 8-bit image.
    bool isContiguousBiPlanar() const;

    PixelBufferStatus lockBaseAddress(LockFlags flags = LockFlags::ReadWrite);
    /// Undoes one lock; NotLocked (and no change) when the count is zero.
    PixelBufferStatus unlockBaseAddress(LockFlags flags = LockFlags::ReadWrite);
    int lockCount() const { return lockCount_.load(std::memory_order_acquire); }

private:
    struct Plane {
        uint8_t* base = nullptr;
        size_t bytesPerRow = 0;
        int width = 0;
        int height = 0;
    };

    PixelBuffer(int width, int height, PixelFormat format);

    int width_;
    int height_;
    PixelFormat format_;
    std::vector<Plane> planes_;
    size_t dataSize_ = 0;
    std::unique_ptr<uint8_t[]> owned_;
    ReleaseCallback release_;
    std::atomic<int32_t> lockCount_{0};
};

}  // namespace plat
