// soak: feeds the public runner hostile input for a while and checks that it
// holds up. Random images of 1x1 to 4000x4000 pixels arrive through every
// image entry point (matrices, platform images in all eight orientations,
// pixel buffers of every format with padded rows or without memory, sample
// buffers) with random regions, orientations and mirroring, in bursts from
// two threads with cancels and resets in between; random bytes go through
// processString and the string helpers. After every burst it checks that
// each image was reported finished exactly once, that the bundled sample
// still reads, and at the end that resident memory did not keep growing.
//
//   soak [--seconds N] [--seed N] [--sample FILE]

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "CommonFramework/API/Utils/StringCrypto.h"
#include "core/runtime/Log.h"
#include "platform/buffers/PixelBuffer.h"
#include "platform/buffers/SampleBuffer.h"

namespace {

// Runs bursts until the time is up. In each one, two threads build input with their own seeded
// Feeder and push it through one shared runner, then main joins them, calls
// terminateProcessingQueues and compares the images handed over with the counts in
// FinishedReports. The per-thread lists own the images until that comparison, so their addresses
// can serve as keys. The sample then goes through the same runner, and one memory reading per
// burst feeds the comparison at the end. Failures are printed and counted without stopping the
// run; the exit code is 1 for failures or an unreadable sample and 2 for bad arguments.
constexpr const char* kUsage =
    "usage: soak [--seconds N] [--seed N] [--sample FILE]\n"
    "Feeds the public runner hostile images and strings in bursts and checks that every image\n"
    "is reported finished once, that the sample still reads and that memory does not grow.\n"
    "  --seconds N    how long to run (default 300)\n"
    "  --seed N       seed of the random input (default 1)\n"
    "  --sample FILE  the image read between bursts (default: the bundled examples/sample.png)\n"
    "  -h, --help     print this help and exit\n";

/// Counts the finished reports of every image handed over.
class FinishedReports : public QZVImageProcessingRecognizerRunnerDelegate {
public:
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner&,
                                                  const std::shared_ptr<QZVImage>& image) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A first report creates the entry at zero and makes it 1; a second makes it 2, which the
        // burst check tells apart from the expected 1.
        ++reports_[image.get()];
        reported_.notify_all();
    }
    /// The reports of `image` so far; forgets them.
    int take(const QZVImage* image) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = reports_.find(image);
        // Does not wait: an image not reported yet gives 0, so callers must make sure beforehand
        // that reports have arrived.
        if (it == reports_.end()) return 0;
        const int count = it->second;
        // Once an image is freed, a later one may get the same address; a count left behind would
        // be added to the new image's.
        reports_.erase(it);
        return count;
    }
    /// Waits until `image` has been reported.
    void await(const QZVImage* image) {
        // Leaves the count in place, so a take must follow to clear it.
        std::unique_lock<std::mutex> lock(mutex_);
        reported_.wait(lock, [&] { return reports_.count(image) > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable reported_;
    // Keyed by address without owning the image; the pointers are compared, not followed.
    std::map<const QZVImage*, int> reports_;
};

// Takes the second field of statm, the resident pages, times the page size: 2560 pages of 4096
// bytes are 10 MB. Gives 0 if the file cannot be read.
size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Makes the random input of one thread. The generator is not locked, so each thread needs its own
// Feeder. The order of draws is part of what a seed reproduces: adding or moving one changes
// everything drawn after it.
class Feeder {
public:
    explicit Feeder(uint32_t seed) : rng_(seed) {}

    // Both ends are included, so uniform(0, 3) has four outcomes.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    /// A side of 1 to 4000 pixels, mostly small (log-uniform).
    int side() {
        // Evenly spread in the exponent from 0 to ln 4000 (about 8.29), so half of the sides fall
        // below about 63, the square root of 4000. The clamp catches rounding at the ends.
        const double v = std::exp(std::uniform_real_distribution<double>(0.0, std::log(4000.0))(rng_));
        return std::clamp(static_cast<int>(v), 1, 4000);
    }

    cv::Mat pixels(int width, int height, int channels) {
        cv::Mat mat(height, width, CV_8UC(channels));
        // The upper bound is exclusive, so bytes run from 0 to 255. The noise comes from OpenCV's
        // own generator and uses up no draws of rng_.
        cv::randu(mat, cv::Scalar::all(0), cv::Scalar::all(256));
        if (chance(0.3)) mat.setTo(cv::Scalar::all(uniform(0, 255)));  // flat images too
        return mat;
    }

    // Four of the seven outcomes are extremes; the other three draw from -0.5 to 1.5, so values
    // land inside and on both sides of 0 to 1.
    double hostileNumber() {
        switch (uniform(0, 6)) {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return std::numeric_limits<double>::infinity();
            case 2: return -1e9;
            case 3: return 1e9;
            default: return std::uniform_real_distribution<double>(-0.5, 1.5)(rng_);
        }
    }

    // Returns null when the buffer or the image could not be made; the caller then skips it, and
    // no report is expected.
    std::shared_ptr<QZVImage> image() {
        const int width = side(), height = side();
        std::shared_ptr<QZVImage> image;
        switch (uniform(0, 3)) {
            case 0: {
                const int channels = std::array<int, 3>{1, 3, 4}[uniform(0, 2)];
                image = QZVImage::allocImageWithCvMat(pixels(width, height, channels),
                                                      static_cast<plat::ImageOrientation>(uniform(0, 7)));
                break;
            }
            case 1: {
                const int channels = std::array<int, 3>{1, 3, 4}[uniform(0, 2)];
                image = QZVImage::imageWithUIImage(plat::Image::create(
                    pixels(width, height, channels), chance(0.5) ? 1.0 : 2.0,
                    static_cast<plat::ImageOrientation>(uniform(0, 7))));
                break;
            }
            // Takes draws 2 and 3, half of the images. A new draw below sends a quarter of these
            // as bare pixel buffers and the rest as sample buffers.
            default: {
                plat::PixelBufferRef buffer = pixelBuffer(width, height);
                if (!buffer) return nullptr;
                if (uniform(0, 3) == 2) {
                    image = QZVImage::imageWithCvPixelBuffer(buffer);
                } else {
                    image = QZVImage::imageWithCmSampleBuffer(plat::SampleBuffer::create(buffer));
                }
                break;
            }
        }
        if (!image) return nullptr;
        // The four numbers are drawn independently, so a region can mix NaN, infinity and ordinary
        // values.
        if (chance(0.5)) image->setRoi({hostileNumber(), hostileNumber(), hostileNumber(), hostileNumber()});
        if (chance(0.5)) image->setOrientation(uniform(-3, 9));
        image->setMirroredHorizontally(chance(0.2));
        image->setMirroredVertically(chance(0.2));
        image->setCameraFrame(chance(0.5));
        image->setEstimateFrameQuality(chance(0.5));
        return image;
    }

    plat::PixelBufferRef pixelBuffer(int width, int height) {
        static constexpr plat::PixelFormat kFormats[] = {
            plat::PixelFormat::ARGB32, plat::PixelFormat::BGRA32, plat::PixelFormat::BiPlanar420VideoRange,
            plat::PixelFormat::BiPlanar420FullRange};
        const plat::PixelFormat format = kFormats[uniform(0, 3)];
        // Returned before the fill, as there is no memory to write to.
        if (chance(0.1)) return plat::PixelBuffer::createUnbacked(width, height, format);
        const bool packed = format == plat::PixelFormat::ARGB32 || format == plat::PixelFormat::BGRA32;
        // Bytes of a row without padding: four per pixel when packed, else the width rounded up to
        // even, which also fits a half-width plane of two-byte chroma pairs. Width 5 gives 20 or
        // 6.
        const size_t tight = packed ? size_t(width) * 4 : size_t(width + 1) / 2 * 2;
        // Padding of 1 to 64 bytes also yields row lengths that are not multiples of four;
        // otherwise 0 is passed instead of a length.
        const size_t bytesPerRow = chance(0.5) ? tight + size_t(uniform(1, 64)) : 0;
        plat::PixelBufferRef buffer = plat::PixelBuffer::create(width, height, format, bytesPerRow);
        if (!buffer) return nullptr;
        buffer->lockBaseAddress();
        // A buffer that reports no planes is still filled once, as plane 0.
        for (size_t plane = 0; plane < std::max<size_t>(1, buffer->planeCount()); ++plane) {
            auto* base = static_cast<uint8_t*>(buffer->baseAddressOfPlane(plane));
            const size_t bytes = buffer->bytesPerRowOfPlane(plane) * size_t(buffer->heightOfPlane(plane));
            if (!base) continue;
            const uint8_t value = static_cast<uint8_t>(uniform(0, 255));
            // Writes every seventh byte, row padding included, which keeps large buffers cheap.
            // The sum wraps at 256: value 250 at i = 7 stores 1.
            for (size_t i = 0; i < bytes; i += 7) base[i] = static_cast<uint8_t>(value + i);
        }
        buffer->unlockBaseAddress();
        return buffer;
    }

    // Can be empty, hold zero bytes or be invalid UTF-8.
    std::string bytes() {
        std::string text(static_cast<size_t>(uniform(0, 200)), '\0');
        for (char& c : text) c = static_cast<char>(uniform(0, 255));
        return text;
    }

private:
    std::mt19937 rng_;
};

struct Options {
    double seconds = 300;
    uint32_t seed = 1;
    // The macro must be a string literal, since it is joined to the path at compile time.
    std::string sample = KELVATRI_SOURCE_DIR "/examples/sample.png";
};

// On false the reason is already printed and main adds the usage; help exits from here directly.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        const bool valued = arg == "--seconds" || arg == "--seed" || arg == "--sample";
        if (!valued || i + 1 >= argc) {
            std::fprintf(stderr, "soak: %s '%s'\n", valued ? "missing value for" : "unknown option", arg.c_str());
            return false;
        }
        // Takes the next argument whatever it looks like, so "--seed --sample" fails as a bad
        // number.
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--seconds") {
            options.seconds = std::strtod(value.c_str(), &end);
        } else if (arg == "--seed") {
            options.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), &end, 10));
        } else {
            options.sample = value;
            // A path skips the number check, where its null end pointer would be rejected.
            continue;
        }
        // Trailing text such as "10x" leaves end on the x. An empty value leaves end on the
        // terminator, so it needs its own test.
        if (!end || *end != '\0' || value.empty()) {
            std::fprintf(stderr, "soak: not a number for %s: '%s'\n", arg.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const cv::Mat samplePixels = cv::imread(options.sample, cv::IMREAD_COLOR);
    // imread reports failure with an empty matrix, not an exception.
    if (samplePixels.empty()) {
        std::fprintf(stderr, "soak: cannot read image '%s'\n", options.sample.c_str());
        return 1;
    }
    // The hostile input makes the library log a lot; only failures matter here.
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});

    auto qr = QZVBarcodeRecognizer::create();
    qr->setScanQrCode(true);
    qr->setScanInverse(true);
    auto code128 = QZVBarcodeRecognizer::create();
    code128->setScanCode128(true);
    auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{qr, code128});
    // The sample check wants a result from both recognizers for one image.
    collection->setAllowMultipleResults(true);
    auto runner = QZVRecognizerRunner::create(collection);
    auto reports = std::make_shared<FinishedReports>();
    runner->setImageProcessingRecognizerRunnerDelegate(reports);

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::vector<size_t> resident;
    int failures = 0, bursts = 0;
    uint64_t images = 0;
    // Checked only between bursts, so a run overshoots by up to one burst; with 0 seconds none
    // runs.
    while (elapsed() < options.seconds) {
        ++bursts;
        // One list per thread, so appending needs no lock. The lists also keep every image alive
        // until its reports are counted, so no two images of a burst share an address.
        std::vector<std::shared_ptr<QZVImage>> handed[2];
        std::atomic<int> raised{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            // Gives each thread of each burst its own seed: with seed 1, burst 1 uses 7921 and
            // 7922, burst 2 uses 7923 and 7924. The other locals are captured by reference and
            // stay valid because the threads are joined within the same burst.
            threads.emplace_back([&, t, seed = options.seed * 7919u + uint32_t(bursts) * 2u + uint32_t(t)] {
                Feeder feeder(seed);
                const int count = feeder.uniform(4, 16);
                for (int i = 0; i < count; ++i) {
                    if (feeder.chance(0.15)) {
                        runner->processString(feeder.bytes());
                        continue;
                    }
                    std::shared_ptr<QZVImage> image = feeder.image();
                    if (!image) continue;
                    // Listed before the call, so an image whose processing raises must still be
                    // reported once.
                    handed[t].push_back(image);
                    try {
                        runner->processImage(image);
                    } catch (const QZVException&) {
                        ++raised;
                    }
                    // Cancels and resets also hit the other thread's images, whose reports must
                    // still come exactly once.
                    if (feeder.chance(0.05)) runner->cancelProcessing();
                    if (feeder.chance(0.05)) runner->resetState(feeder.chance(0.5));
                }
                for (int i = 0; i < 5; ++i) {
                    const std::string text = feeder.bytes();
                    // A view into text, which must outlive the calls below. Their results are
                    // dropped: only getting through them matters.
                    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(text.data()), text.size());
                    (void)StringCrypto::jqv_stringWithData(data);
                    if (auto encoding = StringCrypto::detectEncoding(data)) (void)StringCrypto::decode(data, *encoding);
                    (void)StringCrypto::jqv_stringWithUtf8String(text);
                }
            });
        }
        for (auto& thread : threads) thread.join();
        // Comes after the joins, when no thread can hand over more, and before the counting, which
        // does not wait for late reports.
        QZVCoordinator::terminateProcessingQueues();
        for (const auto& list : handed) {
            for (const auto& image : list) {
                ++images;
                const int count = reports->take(image.get());
                if (count != 1) {
                    std::fprintf(stderr, "soak: burst %d: an image was reported finished %d times\n", bursts, count);
                    ++failures;
                }
            }
        }
        // Counts as one failure per burst, however many images raised.
        if (raised > 0) {
            std::fprintf(stderr, "soak: burst %d: %d images raised\n", bursts, raised.load());
            ++failures;
        }

        // The sample still reads.
        auto sample = QZVImage::imageWithUIImage(plat::Image::create(samplePixels));
        runner->processImage(sample);
        // The results may be read only once the sample is reported finished.
        reports->await(sample.get());
        // Clears the entry, or a later image at the same address would start from 1 and seem
        // reported twice.
        reports->take(sample.get());
        const bool read = qr->result()->resultState() == QZVRecognizerResultStateValid &&
                          qr->result()->stringData() == "Hello from the scan example!" &&
                          code128->result()->resultState() == QZVRecognizerResultStateValid &&
                          code128->result()->stringData() == "KV-128-0042";
        if (!read) {
            std::fprintf(stderr, "soak: burst %d: the sample did not read\n", bursts);
            ++failures;
        }
        resident.push_back(residentBytes());
    }

    // Resident memory after the warm-up must not keep rising: the peak of the
    // second half of the run stays within a quarter (plus 64 MB) of the
    // first half's.
    if (resident.size() >= 8) {
        const size_t warm = resident.size() / 4;
        const size_t middle = warm + (resident.size() - warm) / 2;
        const size_t first = *std::max_element(resident.begin() + warm, resident.begin() + middle);
        const size_t second = *std::max_element(resident.begin() + middle, resident.end());
        // A first peak of 400 MB allows up to 400 + 100 + 64 = 564 MB.
        if (second > first + first / 4 + (size_t(64) << 20)) {
            std::fprintf(stderr, "soak: resident memory grew from %zu MB to %zu MB\n", first >> 20, second >> 20);
            ++failures;
        }
    }
    std::printf("soak: %d bursts, %llu images, %.0f s, resident %zu MB at the end; %d failures\n", bursts,
                static_cast<unsigned long long>(images), elapsed(), resident.empty() ? 0 : resident.back() >> 20,
                failures);
    return failures == 0 ? 0 : 1;
}
