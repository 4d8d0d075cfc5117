// Images an application hands to the library, from untrusted bytes: pixel
// buffers of every format (tight, padded, odd sizes, unbacked), sample
// buffers, matrices of any channel count and platform images, with any
// region of interest, orientation and mirroring. Making the image, its frame
// and the frame's views must never crash, and a frame that is made has a
// size inside its full size.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "CommonFramework/API/Images/IosCameraFrame.h"
#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "core/runtime/Log.h"
#include "platform/buffers/Image.h"
#include "platform/buffers/PixelBuffer.h"
#include "platform/buffers/SampleBuffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The empty sink drops log messages, which malformed inputs could otherwise produce in bulk.
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

namespace {

// Reads the input front to back; zeros once it runs out.
struct Reader {
    const uint8_t* data;
    size_t size;
    // Index of the next unread byte; it stops at size, so reading past the end is allowed and
    // leaves it there.
    size_t pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // Byte 64 gives 0, 192 gives 1 and 255 about 1.49. An exhausted input yields byte 0 and
    // therefore -0.5, not 0.
    double unit() { return (byte() - 64) / 128.0; }  // about -0.5 to 1.5
    void fill(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = byte();
    }
};

// The count of entries must match the modulus that pixelBuffer applies to its format byte.
const plat::PixelFormat kFormats[] = {plat::PixelFormat::BGRA32, plat::PixelFormat::ARGB32,
                                      plat::PixelFormat::BiPlanar420FullRange,
                                      plat::PixelFormat::BiPlanar420VideoRange};

plat::PixelBufferRef pixelBuffer(Reader& in, int width, int height) {
    const plat::PixelFormat format = kFormats[in.byte() % 4];
    const uint8_t layout = in.byte();
    // Layout 7 modulo 8 is taken first, so the padding test below sees just the other half of the
    // values that are 3 modulo 4: layout 15 makes an unbacked buffer, layout 11 a padded one.
    if (layout % 8 == 7) return plat::PixelBuffer::createUnbacked(width, height, format);
    const size_t padding = layout % 4 == 3 ? in.byte() : 0;
    const size_t bytesPerPixel = plat::isBiPlanar(format) ? 1 : 4;
    // A padded BGRA row of width 10 with padding 5 takes 10 * 4 + 5 = 45 bytes. A padding byte of
    // 0 falls back to the same zero row length as the tight layouts.
    const size_t bytesPerRow = padding ? width * bytesPerPixel + padding : 0;
    plat::PixelBufferRef buffer = plat::PixelBuffer::create(width, height, format, bytesPerRow);
    if (!buffer) return nullptr;
    // A buffer that reports zero planes still gets one pass, for plane 0.
    for (size_t plane = 0; plane < std::max<size_t>(1, buffer->planeCount()); ++plane) {
        auto* base = static_cast<uint8_t*>(buffer->baseAddressOfPlane(plane));
        if (!base) continue;
        const size_t rows = static_cast<size_t>(buffer->heightOfPlane(plane));
        // The cap bounds the work per plane: a tight 64 x 64 BGRA buffer has 16384 bytes, so its
        // first 16 rows are filled. Padding bytes count as part of a row.
        in.fill(base, std::min<size_t>(rows * buffer->bytesPerRowOfPlane(plane), 4096));
    }
    return buffer;
}

// Applies the settings before asking for the frame, so that the frame is made with them. They are
// read after the pixels from the same Reader; if the pixels used up the input, the region values
// are all -0.5 and the flags false.
void exercise(QZVImage& image, Reader& in, QZVCameraFrameFactory& factory) {
    image.setRoi(cv::Rect2d(in.unit(), in.unit(), in.unit(), in.unit()));
    // The signed cast lets negative orientations through as well: byte 255 becomes -1.
    image.setOrientation(static_cast<int8_t>(in.byte()));
    image.setMirroredHorizontally(in.byte() & 1);
    image.setMirroredVertically(in.byte() & 1);
    image.setEstimateFrameQuality(in.byte() & 1);
    image.setShaking(in.byte() & 1);
    image.setFocused(in.byte() & 1);
    image.setCameraFrame(in.byte() & 1);
    (void)image.image();
    std::unique_ptr<IosCameraFrame> frame = image.allocFrameWithFactory(factory);
    // Getting no frame is an accepted outcome; the size rule applies to frames that exist.
    if (!frame) return;
    const cv::Size size = frame->size();
    const cv::Size full = frame->fullSize();
    if (size.width < 0 || size.height < 0 || size.width > full.width || size.height > full.height) std::abort();
    (void)frame->grayImage();
    (void)frame->bgraImage();
    frame->estimateQuality();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    // Kept across inputs, so one factory serves the whole run.
    static QZVCameraFrameFactory factory;
    // No minimum size is needed, because the Reader supplies zeros: an empty input means kind 0
    // with a 0 x 0 buffer.
    const uint8_t kind = in.byte() % 5;
    // Sizes up to 64 x 64, zero and odd sizes included.
    const int width = in.byte() % 65;
    const int height = in.byte() % 65;
    std::shared_ptr<QZVImage> image;
    switch (kind) {
        case 0:
            if (auto buffer = pixelBuffer(in, width, height)) image = QZVImage::imageWithCvPixelBuffer(buffer);
            break;
        case 1:
            if (auto buffer = pixelBuffer(in, width, height)) {
                // Two sample buffers wrap the same pixel buffer, one for the image and one for the
                // conversion below.
                image = QZVImage::imageWithCmSampleBuffer(plat::SampleBuffer::create(buffer));
                (void)QZVImage::CGImageFromSampleBuffer(plat::SampleBuffer::create(buffer));
            }
            break;
        case 2: {
            const int types[] = {CV_8UC1, CV_8UC2, CV_8UC3, CV_8UC4, CV_16UC1, CV_16UC3, CV_32FC1, CV_8SC3};
            cv::Mat mat(height, width, types[in.byte() % 8]);
            if (!mat.empty()) in.fill(mat.data, std::min<size_t>(mat.total() * mat.elemSize(), 4096));
            // Arbitrary bytes can form NaN floats, which become 0 here. The depth test is required
            // because patchNaNs accepts 32-bit float matrices only.
            if (mat.depth() == CV_32F) cv::patchNaNs(mat, 0.0);
            // Orientation values run from 0 to 8 here, one further than in the platform image case
            // below.
            image = QZVImage::allocImageWithCvMat(mat, static_cast<plat::ImageOrientation>(in.byte() % 9));
            (void)QZVImage::UIImageFromCVMat(mat);
            break;
        }
        case 3: {
            cv::Mat mat(height, width, (in.byte() & 1) ? CV_8UC4 : CV_8UC3);
            if (!mat.empty()) in.fill(mat.data, std::min<size_t>(mat.total() * mat.elemSize(), 4096));
            const double scale = 1 + in.byte() % 3;
            plat::ImageRef picture = plat::Image::create(mat, scale, static_cast<plat::ImageOrientation>(in.byte() % 8));
            image = QZVImage::imageWithUIImage(picture);
            (void)QZVImage::pixelBufferFromCGImage(picture);
            (void)QZVImage::sampleBufferFromCGImage(picture);
            break;
        }
        default: {
            // The orientation helpers take any integer.
            const int a = static_cast<int8_t>(in.byte()), b = static_cast<int8_t>(in.byte());
            (void)QZVImage::screenOrientationFromProcessingOrientation(a);
            (void)QZVImage::processingOrientationFromInterfaceOrientation(a);
            (void)QZVImage::rotateProcessingOrientation90(a, b);
            (void)QZVImage::flagsForAttributes(a & 1, b & 1);
            // No image exists in this case, so it returns without reaching exercise.
            return 0;
        }
    }
    if (image) exercise(*image, in, factory);
    return 0;
}
