/*
 * Reads frames one at a time from a camera or video file, from numbered image files, or from a
 * list of matrices in memory. Each source is opened first, which also puts the two sequences back
 * to their first frame, and then read until it returns false. Frames leave in the form usableFrame
 * accepts, so callers meet only 8-bit images with 1, 3 or 4 channels. Frame rates that make no
 * sense are stored as 0.
 */
#include "platform/capture/FrameSource.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <sys/stat.h>

namespace plat {

namespace {

constexpr const char* kSourceDomain = "FrameSource";

bool usableFrame(const cv::Mat& frame) {
    return !frame.empty() && frame.depth() == CV_8U &&
           (frame.channels() == 1 || frame.channels() == 3 || frame.channels() == 4);
}

void setError(Error* error, long code, std::string message) {
    if (error) *error = Error{kSourceDomain, code, std::move(message)};
}

}  // namespace

// Holds the OpenCV handle. capture_ is set only by a successful open and cleared by close, so a
// null pointer means not open.
struct VideoCaptureSource::Capture {
    cv::VideoCapture capture;
};

VideoCaptureSource::VideoCaptureSource(int cameraIndex, int requestedWidth, int requestedHeight)
    : cameraIndex_(cameraIndex), requestedWidth_(requestedWidth), requestedHeight_(requestedHeight) {}

VideoCaptureSource::VideoCaptureSource(std::string path) : path_(std::move(path)) {}

VideoCaptureSource::~VideoCaptureSource() { close(); }

bool VideoCaptureSource::open(Error* error) {
    // Reopening drops the old capture first, so after a failed open read returns false instead of
    // carrying on with the earlier source.
    close();
    auto capture = std::make_unique<Capture>();
    bool opened = false;
    try {
        if (path_.empty()) {
            opened = cameraIndex_ >= 0 && capture->capture.open(cameraIndex_, cv::CAP_V4L2);
            // The size is a request made only when both sides are positive; the driver may settle
            // on another, so frames can differ from it.
            if (opened && requestedWidth_ > 0 && requestedHeight_ > 0) {
                capture->capture.set(cv::CAP_PROP_FRAME_WIDTH, requestedWidth_);
                capture->capture.set(cv::CAP_PROP_FRAME_HEIGHT, requestedHeight_);
            }
        } else {
            opened = capture->capture.open(path_, cv::CAP_ANY);
        }
    } catch (const cv::Exception&) {
        opened = false;
    }
    if (!opened || !capture->capture.isOpened()) {
        setError(error, 1, path_.empty() ? "Cannot open camera " + std::to_string(cameraIndex_)
                                         : "Cannot open video file " + path_);
        return false;
    }
    double fps = capture->capture.get(cv::CAP_PROP_FPS);
    // A rate of 29.97 is kept, while 0, a negative value, NaN or 1000 and above becomes 0.
    frameRate_ = (fps > 0 && fps < 1000) ? fps : 0;
    capture_ = std::move(capture);
    return true;
}

bool VideoCaptureSource::read(cv::Mat& frame) {
    if (!capture_) return false;
    try {
        if (!capture_->capture.read(frame)) return false;
    } catch (const cv::Exception&) {
        return false;
    }
    return usableFrame(frame);
}

void VideoCaptureSource::close() {
    if (capture_) capture_->capture.release();
    capture_.reset();
}

// Expands the pattern by hand and accepts exactly one integer conversion, with %% giving a percent
// sign; anything else yields an empty string, which open and read treat as failure. For example,
// img%03d.png with index 7 has one digit, gets two zeros of padding and becomes img007.png.
std::string ImageSequenceSource::fileName(const std::string& pattern, int index) {
    std::string out;
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // '%' ['0'] [width digits] 'd'
        size_t j = i + 1;
        bool zero = j < pattern.size() && pattern[j] == '0';
        if (zero) ++j;
        int width = 0;
        // Stopping once width reaches 100 keeps the number from overflowing; such widths are
        // rejected below.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
            width = width * 10 + (pattern[j] - '0');
            ++j;
        }
        if (j >= pattern.size() || pattern[j] != 'd' || width >= 100 || ++conversions > 1) return {};
        // Widened before negating, since the lowest int has no positive counterpart in int.
        std::string digits = std::to_string(index < 0 ? -(long long)index : (long long)index);
        std::string sign = index < 0 ? "-" : "";
        size_t used = digits.size() + sign.size();
        std::string pad = size_t(width) > used ? std::string(size_t(width) - used, zero ? '0' : ' ') : "";
        // Zeros go after the sign and spaces before it: -7 gives -007 for %04d, but two spaces and
        // -7 for %4d.
        out += zero ? sign + pad + digits : pad + sign + digits;
        i = j;
    }
    return conversions == 1 ? out : std::string();
}

ImageSequenceSource::ImageSequenceSource(std::string pattern, int first, double frameRate)
    : pattern_(std::move(pattern)), first_(first), next_(first), frameRate_(frameRate > 0 ? frameRate : 0) {}

bool ImageSequenceSource::open(Error* error) {
    next_ = first_;
    std::string name = fileName(pattern_, first_);
    if (name.empty()) {
        setError(error, 2, "Image sequence pattern needs one integer conversion: " + pattern_);
        return false;
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        setError(error, 3, "No first image of the sequence: " + name);
        return false;
    }
    return true;
}

bool ImageSequenceSource::read(cv::Mat& frame) {
    if (next_ - first_ >= kMaxFrames) return false;
    std::string name = fileName(pattern_, next_);
    if (name.empty()) return false;
    try {
        frame = cv::imread(name, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        frame.release();
    }
    // 257 maps the full 16-bit range onto 8 bits: 65535 / 257 = 255.
    if (frame.depth() == CV_16U) frame.convertTo(frame, CV_8U, 1.0 / 257.0);
    // The first missing or unreadable image ends the sequence. next_ advances only on success, so
    // another read tries the same file again.
    if (!usableFrame(frame)) return false;
    ++next_;
    return true;
}

MatSequenceSource::MatSequenceSource(std::vector<cv::Mat> frames, double frameRate)
    : frames_(std::move(frames)), frameRate_(frameRate > 0 ? frameRate : 0) {}

bool MatSequenceSource::open(Error* error) {
    next_ = 0;
    return true;
}

bool MatSequenceSource::read(cv::Mat& frame) {
    // Unlike the file sequence, unusable entries are skipped rather than ending the source.
    while (next_ < frames_.size()) {
        const cv::Mat& candidate = frames_[next_++];
        if (usableFrame(candidate)) {
            // Shares pixels with the stored matrix; writing into the frame would change what a
            // reopened sequence delivers.
            frame = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace plat
