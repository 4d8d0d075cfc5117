/*
 * Checks pixel buffers that own their memory, wrap the caller's memory or have none at all. The
 * tests create a buffer through one of the factories, then compare its plane addresses, row
 * lengths and sizes with the matrices that planeMat lays over the same bytes. Two further
 * contracts run through them: wrapped memory is handed back through the release callback exactly
 * once, even when creation fails, and locks are counted.
 */
#include "platform/buffers/PixelBuffer.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <functional>
#include <thread>
#include <vector>

namespace plat {
namespace {

TEST(PixelBufferTest, WrappedBgraWithPaddedRowsKeepsCallerMemoryAndStep) {
    constexpr int kWidth = 640, kHeight = 480;
    // A tight row is 640 * 4 = 2560 bytes, so each row ends in 40 bytes of padding.
    constexpr size_t kBytesPerRow = 2600;
    std::vector<uint8_t> memory(kBytesPerRow * kHeight, 0);
    int releases = 0;
    void* released = nullptr;
    {
        auto buffer = PixelBuffer::createWithBytes(kWidth, kHeight, PixelFormat::BGRA32, memory.data(), kBytesPerRow,
                                                   [&](void* base) {
                                                       ++releases;
                                                       released = base;
                                                   });
        ASSERT_TRUE(buffer);
        EXPECT_FALSE(buffer->isPlanar());
        EXPECT_EQ(buffer->planeCount(), 0u);
        EXPECT_EQ(buffer->baseAddress(), memory.data());
        EXPECT_EQ(buffer->bytesPerRow(), kBytesPerRow);
        EXPECT_EQ(buffer->dataSize(), kBytesPerRow * kHeight);

        ASSERT_EQ(buffer->lockBaseAddress(), PixelBufferStatus::Success);
        // Locks nest, so a second lock before any unlock raises the count to 2.
        ASSERT_EQ(buffer->lockBaseAddress(LockFlags::ReadOnly), PixelBufferStatus::Success);
        EXPECT_EQ(buffer->lockCount(), 2);

        cv::Mat mat = buffer->planeMat(0);
        ASSERT_EQ(mat.type(), CV_8UC4);
        EXPECT_EQ(mat.cols, kWidth);
        EXPECT_EQ(mat.rows, kHeight);
        EXPECT_EQ(mat.step[0], kBytesPerRow);
        // The padding makes the step longer than the pixel data of a row, so the matrix cannot be
        // treated as one run of bytes.
        EXPECT_FALSE(mat.isContinuous());
        mat.at<cv::Vec4b>(7, 9) = cv::Vec4b(1, 2, 3, 4);
        // Row 7 starts at 7 * 2600 = 18200 and column 9 adds 36, so the write must land at byte
        // 18236 of the caller's memory.
        const uint8_t* pixel = memory.data() + 7 * kBytesPerRow + 9 * 4;
        EXPECT_EQ(pixel[0], 1);
        EXPECT_EQ(pixel[3], 4);

        EXPECT_EQ(buffer->unlockBaseAddress(LockFlags::ReadOnly), PixelBufferStatus::Success);
        EXPECT_EQ(buffer->unlockBaseAddress(), PixelBufferStatus::Success);
        EXPECT_EQ(buffer->lockCount(), 0);
        // One unlock too many is reported and leaves the count at 0 instead of taking it below.
        EXPECT_EQ(buffer->unlockBaseAddress(), PixelBufferStatus::NotLocked);
        EXPECT_EQ(buffer->lockCount(), 0);

        // Dropping the first reference must not release the memory while this one is alive; the
        // end of the scope drops it.
        PixelBufferRef second = buffer;
        buffer.reset();
        EXPECT_EQ(releases, 0) << "a remaining reference keeps the memory";
    }
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(released, memory.data());
}

TEST(PixelBufferTest, OwnedFullRange420IsOneBlockOfTwoPlanes) {
    EXPECT_EQ(uint32_t(PixelFormat::BiPlanar420FullRange), 0x34323066u);
    auto buffer = PixelBuffer::create(1920, 1080, PixelFormat::BiPlanar420FullRange);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->planeCount(), 2u);
    auto* luma = static_cast<uint8_t*>(buffer->baseAddressOfPlane(0));
    auto* chroma = static_cast<uint8_t*>(buffer->baseAddressOfPlane(1));
    EXPECT_EQ(buffer->baseAddress(), luma);
    // With tight rows the chroma plane begins right after 1920 * 1080 = 2073600 luma bytes.
    EXPECT_EQ(chroma, luma + 1920 * 1080);
    EXPECT_TRUE(buffer->isContiguousBiPlanar());
    // 1080 luma rows plus 540 chroma rows make 1620 rows of 1920 bytes.
    EXPECT_EQ(buffer->dataSize(), size_t(1920) * 1620);

    cv::Mat y = buffer->planeMat(0), uv = buffer->planeMat(1);
    EXPECT_EQ(y.type(), CV_8UC1);
    EXPECT_EQ(y.size(), cv::Size(1920, 1080));
    EXPECT_EQ(uv.type(), CV_8UC2);
    EXPECT_EQ(uv.size(), cv::Size(960, 540));
    // Chroma has half the width but two bytes per sample, 960 * 2 = 1920, so both planes share one
    // row length.
    EXPECT_EQ(uv.step[0], 1920u);
    EXPECT_EQ(cv::countNonZero(y), 0) << "owned memory starts zeroed";
    // An index past the last plane gives an empty matrix and a null address.
    EXPECT_TRUE(buffer->planeMat(2).empty());
    EXPECT_EQ(buffer->baseAddressOfPlane(2), nullptr);
}

TEST(PixelBufferTest, PlaneGeometry) {
    struct Case {
        int width, height;
        PixelFormat format;
        size_t bytesPerRow;  // requested; 0 = tight
        size_t row0, row1;
        int w1, h1;
        bool contiguous;
    } cases[] = {
        {640, 480, PixelFormat::BGRA32, 0, 2560, 0, 0, 0, false},
        {640, 480, PixelFormat::ARGB32, 2688, 2688, 0, 0, 0, false},
        {1920, 1080, PixelFormat::BiPlanar420VideoRange, 0, 1920, 1920, 960, 540, true},
        {1920, 1080, PixelFormat::BiPlanar420FullRange, 1984, 1984, 1984, 960, 540, false},
        {641, 481, PixelFormat::BiPlanar420FullRange, 0, 641, 642, 321, 241, false},
    };
    // Odd sizes round chroma up: 641x481 gives 321x241 pairs with rows of 321 * 2 = 642 bytes, and
    // a total of 641 * 481 + 642 * 241 = 463043 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " rows " << c.bytesPerRow);
        auto buffer = PixelBuffer::create(c.width, c.height, c.format, c.bytesPerRow);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->bytesPerRowOfPlane(0), c.row0);
        EXPECT_EQ(buffer->widthOfPlane(0), c.width);
        EXPECT_EQ(buffer->heightOfPlane(0), c.height);
        // For the 32-bit formats plane 0 stands for the whole image and plane 1 answers zero.
        EXPECT_EQ(buffer->bytesPerRowOfPlane(1), c.row1);
        EXPECT_EQ(buffer->widthOfPlane(1), c.w1);
        EXPECT_EQ(buffer->heightOfPlane(1), c.h1);
        // Adjacent planes are not enough. The buffer with 1984-byte rows has padding and the
        // 641-wide one has unequal row lengths, so both answer false although their chroma follows
        // luma directly.
        EXPECT_EQ(buffer->isContiguousBiPlanar(), c.contiguous);
        EXPECT_EQ(buffer->dataSize(), c.row0 * c.height + c.row1 * c.h1);
        if (c.row1) {
            auto* luma = static_cast<uint8_t*>(buffer->baseAddressOfPlane(0));
            EXPECT_EQ(buffer->baseAddressOfPlane(1), luma + c.row0 * c.height);
        }
    }
}

TEST(PixelBufferTest, WrappedPlanesNeedNotBeAdjacent) {
    constexpr int kWidth = 64, kHeight = 48;
    // Two separate allocations with different padding: luma rows are 80 bytes for 64 pixels,
    // chroma rows 96 bytes for 32 pairs.
    std::vector<uint8_t> luma(80 * kHeight), chroma(96 * kHeight / 2);
    bool released = false;
    // A single callback covers both planes and receives the address of the first one.
    auto buffer = PixelBuffer::createWithPlanarBytes(kWidth, kHeight, PixelFormat::BiPlanar420FullRange,
                                                     {{luma.data(), 80}, {chroma.data(), 96}},
                                                     [&](void* base) { released = base == luma.data(); });
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->baseAddressOfPlane(0), luma.data());
    EXPECT_EQ(buffer->baseAddressOfPlane(1), chroma.data());
    EXPECT_FALSE(buffer->isContiguousBiPlanar());
    cv::Mat uv = buffer->planeMat(1);
    EXPECT_EQ(uv.step[0], 96u);
    uv.at<cv::Vec2b>(3, 5) = cv::Vec2b(11, 22);
    // Row 3 starts at 3 * 96 = 288 and pair 5 is 10 bytes further, so the two values land at 298
    // and 299.
    EXPECT_EQ(chroma[3 * 96 + 10], 11);
    EXPECT_EQ(chroma[3 * 96 + 11], 22);
    buffer.reset();
    EXPECT_TRUE(released);
}

TEST(PixelBufferTest, RefusesBadBuffersAndGivesWrappedMemoryBack) {
    uint8_t memory[64 * 64 * 4];
    using F = PixelFormat;
    struct Case {
        const char* what;
        // Takes the callback and status from the loop, so that cases using different factories go
        // through the same checks.
        std::function<PixelBufferRef(PixelBuffer::ReleaseCallback, PixelBufferStatus*)> make;
        PixelBufferStatus expected;
    } cases[] = {
        {"zero width", [&](auto r, auto s) { return PixelBuffer::createWithBytes(0, 8, F::BGRA32, memory, 256, r, s); },
         PixelBufferStatus::InvalidArgument},
        {"rows too short",
         [&](auto r, auto s) { return PixelBuffer::createWithBytes(64, 8, F::BGRA32, memory, 255, r, s); },
         PixelBufferStatus::InvalidArgument},
        {"null memory", [&](auto r, auto s) { return PixelBuffer::createWithBytes(8, 8, F::BGRA32, nullptr, 32, r, s); },
         PixelBufferStatus::InvalidArgument},
        {"unknown format",
         [&](auto r, auto s) { return PixelBuffer::createWithBytes(8, 8, F(fourCharCode("y420")), memory, 32, r, s); },
         PixelBufferStatus::UnsupportedFormat},
        {"planar format without planes",
         [&](auto r, auto s) {
             // A bi-planar format cannot be described by a single base address and row length, so
             // this factory refuses it.
             return PixelBuffer::createWithBytes(8, 8, F::BiPlanar420FullRange, memory, 8, r, s);
         },
         PixelBufferStatus::InvalidArgument},
        {"one plane only",
         [&](auto r, auto s) {
             return PixelBuffer::createWithPlanarBytes(8, 8, F::BiPlanar420FullRange, {{memory, 8}}, r, s);
         },
         PixelBufferStatus::InvalidArgument},
        {"chroma rows too short for an odd width",
         [&](auto r, auto s) {
             // Width 7 needs four chroma pairs, or 8 bytes per row, so 7 bytes is one short even
             // though it is enough for luma.
             return PixelBuffer::createWithPlanarBytes(7, 8, F::BiPlanar420FullRange, {{memory, 7}, {memory + 64, 7}},
                                                       r, s);
         },
         PixelBufferStatus::InvalidArgument},
        {"oversized",
         [&](auto r, auto s) {
             return PixelBuffer::createWithBytes(PixelBuffer::kMaxDimension + 1, 1, F::BGRA32, memory, size_t(1) << 20,
                                                 r, s);
         },
         PixelBufferStatus::InvalidArgument},
        {"rows overflow the size limit",
         [&](auto r, auto s) {
             // 1000 rows of 2^40 bytes still fit in a 64-bit size_t, so the refusal cannot depend
             // on the product wrapping around.
             return PixelBuffer::createWithBytes(8, 1000, F::BGRA32, memory, size_t(1) << 40, r, s);
         },
         PixelBufferStatus::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int releases = 0;
        // Starts as Success, so a factory that failed without writing the status would be caught.
        PixelBufferStatus status = PixelBufferStatus::Success;
        EXPECT_FALSE(c.make([&](void*) { ++releases; }, &status));
        EXPECT_EQ(status, c.expected);
        // Ownership passes to the factory even when it refuses, so a caller must not free the
        // memory again after a failed call.
        EXPECT_EQ(releases, 1);
    }

    PixelBufferStatus status = PixelBufferStatus::Success;
    // A requested row length below the tight one is refused, not rounded up: 64 pixels need 256
    // bytes.
    EXPECT_FALSE(PixelBuffer::create(64, 64, F::BGRA32, 100, &status));
    EXPECT_EQ(status, PixelBufferStatus::InvalidArgument);
    EXPECT_FALSE(PixelBuffer::create(64, -1, F::BGRA32, 0, &status));
    EXPECT_EQ(status, PixelBufferStatus::InvalidArgument);
    EXPECT_FALSE(PixelBuffer::create(64, 64, F(0), 0, &status));
    EXPECT_EQ(status, PixelBufferStatus::UnsupportedFormat);
}

TEST(PixelBufferTest, UnbackedBufferHasGeometryButNoAddress) {
    auto buffer = PixelBuffer::createUnbacked(320, 240, PixelFormat::BiPlanar420FullRange);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 320);
    // Row lengths are still worked out without memory: 160 chroma pairs of 2 bytes give 320.
    EXPECT_EQ(buffer->bytesPerRowOfPlane(1), 320u);
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    EXPECT_EQ(buffer->baseAddressOfPlane(1), nullptr);
    EXPECT_TRUE(buffer->planeMat(0).empty());
    EXPECT_FALSE(buffer->isContiguousBiPlanar());
    // Locking succeeds without memory, so a successful lock does not prove that there is an
    // address to read.
    EXPECT_EQ(buffer->lockBaseAddress(), PixelBufferStatus::Success);
    EXPECT_EQ(buffer->unlockBaseAddress(), PixelBufferStatus::Success);
}

TEST(PixelBufferTest, LockCountIsBalancedAcrossThreads) {
    auto buffer = PixelBuffer::create(16, 16, PixelFormat::BGRA32);
    ASSERT_TRUE(buffer);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads make 80000 lock and unlock pairs in total; an update lost between them
            // would probably leave the final count off zero.
            for (int i = 0; i < 20000; ++i) {
                buffer->lockBaseAddress(LockFlags::ReadOnly);
                buffer->unlockBaseAddress(LockFlags::ReadOnly);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(buffer->lockCount(), 0);
}

}  // namespace
}  // namespace plat
