/*
 * Checks that a sample buffer keeps a reference to its pixel buffer, takes its format description
 * from it and carries a timestamp. Wrapped memory with a release callback makes the lifetime
 * visible.
 */
#include "platform/buffers/SampleBuffer.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(SampleBufferTest, SharesItsPixelBufferAndDescribesIt) {
    std::vector<uint8_t> memory(100 * 4 * 50);
    bool released = false;
    auto pixels = PixelBuffer::createWithBytes(100, 50, PixelFormat::BGRA32, memory.data(), 400,
                                               [&](void*) { released = true; });
    ASSERT_TRUE(pixels);
    auto sample = SampleBuffer::create(pixels, SampleTime::make(3003, 90000));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->imageBuffer(), pixels);
    EXPECT_EQ(sample->formatDescription().pixelFormat, PixelFormat::BGRA32);
    EXPECT_EQ(sample->formatDescription().width, 100);
    EXPECT_EQ(sample->formatDescription().height, 50);
    EXPECT_TRUE(sample->presentationTimeStamp().valid);
    // 3003 ticks at 90000 per second are about 0.0334 seconds.
    EXPECT_DOUBLE_EQ(sample->presentationTimeStamp().seconds(), 3003.0 / 90000.0);
    EXPECT_FALSE(sample->duration().valid);
    EXPECT_TRUE(sample->dataIsReady());

    // Drops the test's own reference, leaving the sample to keep the memory until its reset.
    pixels.reset();
    EXPECT_FALSE(released) << "the sample buffer holds the pixels";
    sample.reset();
    EXPECT_TRUE(released);
}

TEST(SampleBufferTest, RefusesMissingPixelsAndBadTimescales) {
    EXPECT_FALSE(SampleBuffer::create(nullptr));
    for (int32_t timescale : {0, -600}) {
        SampleTime t = SampleTime::make(10, timescale);
        EXPECT_FALSE(t.valid);
        // An invalid time reads as 0 seconds, so a zero timescale never shows up as a division
        // result.
        EXPECT_EQ(t.seconds(), 0.0);
    }
}

}  // namespace
}  // namespace plat
