#pragma once
// Where the pictures of a capture device come from: a camera through
// OpenCV's video capture (V4L2 on Linux), a video file, or a numbered
// sequence of image files. A source hands out 8-bit BGR or BGRA frames one at
// a time, in its own orientation (the camera's landscape-right frame).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/foundation/Error.h"

namespace plat {

class FrameSource {
public:
    virtual ~FrameSource() = default;

    /// Opens the source; false with the reason in `error` when it cannot be read.
    virtual bool open(Error* error) = 0;
    /// The next frame, 8-bit with 1, 3 or 4 channels; false at the end of a
    /// file or sequence, or when a camera stops delivering.
    virtual bool read(cv::Mat& frame) = 0;
    virtual void close() = 0;
    /// A camera paces itself; files and sequences are paced by the session.
    virtual bool isLive() const = 0;
    /// Frames per second the source was made for; 0 when unknown.
    virtual double nominalFrameRate() const = 0;
};

using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

/// A camera (by V4L2 index) or a video file, read through cv::VideoCapture.
class VideoCaptureSource final : public FrameSource {
public:
    /// The camera with this index.
    explicit VideoCaptureSource(int cameraIndex, int requestedWidth = 0, int requestedHeight = 0);
    /// A video file.
    explicit VideoCaptureSource(std::string path);
    ~VideoCaptureSource() override;

    bool open(Error* error) override;
    bool read(cv::Mat& frame) override;
    void close() override;
    bool isLive() const override { return path_.empty(); }
    double nominalFrameRate() const override { return frameRate_; }

private:
    struct Capture;
    std::unique_ptr<Capture> capture_;
    int cameraIndex_ = -1;
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
    std::string path_;
    double frameRate_ = 0;
};

/// Image files named by a printf pattern with one integer conversion, such as
/// "frames/frame%04d.png", numbered from `first` until a number has no file.
class ImageSequenceSource final : public FrameSource {
public:
    /// Largest number of files a sequence reads.
    static constexpr int kMaxFrames = 1000000;

    ImageSequenceSource(std::string pattern, int first = 0, double frameRate = 30.0);

    bool open(Error* error) override;
    bool read(cv::Mat& frame) override;
    void close() override {}
    bool isLive() const override { return false; }
    double nominalFrameRate() const override { return frameRate_; }

    /// The file name of number `index`; empty when the pattern is not one
    /// with exactly one integer conversion (and nothing else with a %).
    static std::string fileName(const std::string& pattern, int index);

private:
    std::string pattern_;
    int first_;
    int next_;
    double frameRate_;
};

/// Frames held in memory, handed out in order (tests, replays of decoded clips).
class MatSequenceSource final : public FrameSource {
public:
    explicit MatSequenceSource(std::vector<cv::Mat> frames, double frameRate = 0.0);

    bool open(Error* error) override;
    bool read(cv::Mat& frame) override;
    void close() override {}
    bool isLive() const override { return false; }
    double nominalFrameRate() const override { return frameRate_; }

private:
    std::vector<cv::Mat> frames_;
    size_t next_ = 0;
    double frameRate_;
};

}  // namespace plat
