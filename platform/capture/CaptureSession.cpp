/*
 * Runs a frame thread that reads the current device's source, scales each picture to the preset
 * and offers it, turned as each connection asks, to the video data outputs. The thread also keeps
 * the latest raw frame, from which photo outputs take stills on their caller's thread. One mutex
 * guards the inputs, outputs, preset and latest frame, and its condition variable wakes the thread
 * on changes, stops and ended interruptions. A second mutex serialises starting and stopping, and
 * is taken before the first.
 */
#include "platform/capture/CaptureSession.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/capture/CapturePhotoOutput.h"
#include "platform/capture/CaptureVideoDataOutput.h"
#include "platform/foundation/NotificationCenter.h"

namespace plat {

namespace {

bool isKnownPreset(const std::string& preset) {
    for (const char* known : {kCaptureSessionPresetHigh, kCaptureSessionPresetPhoto, kCaptureSessionPreset352x288,
                              kCaptureSessionPreset640x480, kCaptureSessionPreset1280x720,
                              kCaptureSessionPreset1920x1080, kCaptureSessionPreset3840x2160})
        if (preset == known) return true;
    return false;
}

/// `raw` as BGRA, scaled to cover `size` and cropped in the centre.
cv::Mat scaleToCover(const cv::Mat& raw, PixelSize size) {
    cv::Mat bgra;
    switch (raw.channels()) {
        case 1: cv::cvtColor(raw, bgra, cv::COLOR_GRAY2BGRA); break;
        case 3: cv::cvtColor(raw, bgra, cv::COLOR_BGR2BGRA); break;
        default: bgra = raw.clone(); break;
    }
    // An empty size means no scaling: the photo preset and full-size stills rely on this to keep
    // the source's own dimensions.
    if (size.width <= 0 || size.height <= 0 || (size.width == bgra.cols && size.height == bgra.rows)) return bgra;
    // The larger ratio fills both sides, leaving the excess to be cropped. A 1920x1080 frame for
    // 640x480 gets max(0.333, 0.444), becomes 854x480, and loses 107 columns on each side.
    double scale = std::max(double(size.width) / bgra.cols, double(size.height) / bgra.rows);
    // Taking off 1e-6 keeps rounding noise just above a whole number from adding a pixel, and the
    // max keeps the crop rectangle inside the scaled picture, which OpenCV requires.
    int scaledWidth = std::max(size.width, int(std::ceil(bgra.cols * scale - 1e-6)));
    int scaledHeight = std::max(size.height, int(std::ceil(bgra.rows * scale - 1e-6)));
    cv::Mat scaled;
    cv::resize(bgra, scaled, cv::Size(scaledWidth, scaledHeight), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Rect crop((scaledWidth - size.width) / 2, (scaledHeight - size.height) / 2, size.width, size.height);
    return scaled(crop).clone();
}

/// A BGRA buffer of a landscape-right BGRA frame turned to `orientation`.
PixelBufferRef orientedBuffer(const cv::Mat& landscape, int orientation, bool mirrored) {
    // The quarter turns swap the sides, so a 1280x720 frame becomes 720x1280 in portrait; the
    // buffer below therefore takes its size from the turned picture.
    cv::Mat turned;
    switch (orientation) {
        case kCaptureVideoOrientationPortrait: cv::rotate(landscape, turned, cv::ROTATE_90_CLOCKWISE); break;
        case kCaptureVideoOrientationPortraitUpsideDown:
            cv::rotate(landscape, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        case kCaptureVideoOrientationLandscapeLeft: cv::rotate(landscape, turned, cv::ROTATE_180); break;
        default: turned = landscape; break;
    }
    if (mirrored) cv::flip(turned, turned, 1);
    auto buffer = PixelBuffer::create(turned.cols, turned.rows, PixelFormat::BGRA32);
    if (!buffer) return nullptr;
    turned.copyTo(buffer->planeMat(0));
    return buffer;
}

}  // namespace

std::shared_ptr<CaptureSession> CaptureSession::create() {
    return std::shared_ptr<CaptureSession>(new CaptureSession());
}

CaptureSession::~CaptureSession() {
    // The thread uses this object, so it must be joined before the members go. Unlike stopRunning,
    // this posts no stop notification.
    requestStop();
    if (thread_.joinable()) thread_.join();
}

PixelSize CaptureSession::presetSize(const std::string& preset, const CaptureDevice* device) {
    if (preset == kCaptureSessionPreset352x288) return {352, 288};
    if (preset == kCaptureSessionPreset640x480) return {640, 480};
    if (preset == kCaptureSessionPreset1280x720) return {1280, 720};
    if (preset == kCaptureSessionPreset1920x1080) return {1920, 1080};
    if (preset == kCaptureSessionPreset3840x2160)
        return (!device || device->profile().supports4K) ? PixelSize{3840, 2160} : PixelSize{};
    if (preset == kCaptureSessionPresetHigh) return device ? device->highPresetFrameSize() : PixelSize{1920, 1080};
    return {};
}

std::shared_ptr<CaptureDevice> CaptureSession::currentDeviceLocked() const {
    for (const auto& input : inputs_)
        if (auto deviceInput = std::dynamic_pointer_cast<CaptureDeviceInput>(input)) return deviceInput->device();
    return nullptr;
}

// Gives each output one connection to the first video input, or none without such an input. The
// caller holds mutex_, and the outputs' own mutexes are taken inside it, so an output must not
// call into the session while holding its own.
void CaptureSession::rebuildConnectionsLocked() {
    std::shared_ptr<CaptureInput> video;
    for (const auto& input : inputs_) {
        auto types = input->portMediaTypes();
        if (std::find(types.begin(), types.end(), kMediaTypeVideo) != types.end()) {
            video = input;
            break;
        }
    }
    for (const auto& output : outputs_) {
        auto current = output->connections();
        // A connection already tied to this input is kept, so the orientation, mirroring and
        // enabled state set on it survive the adding of another output. A new input brings fresh
        // connections.
        bool keep = video && current.size() == 1 && !current[0]->inputPorts().empty() &&
                    current[0]->inputPorts()[0].input.lock() == video;
        if (keep) continue;
        std::vector<std::shared_ptr<CaptureConnection>> connections;
        if (video) connections.push_back(std::make_shared<CaptureConnection>(
                       std::vector<CaptureInputPort>{{kMediaTypeVideo, video}}));
        output->setConnections(std::move(connections));
    }
    ++generation_;
    changed_.notify_all();
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureInput>& input) const {
    if (!input) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(inputs_.begin(), inputs_.end(), input) != inputs_.end()) return false;
    // A session takes one input at a time; to switch cameras, the old input must be removed first.
    return inputs_.empty();
}

void CaptureSession::addInput(const std::shared_ptr<CaptureInput>& input) {
    if (!canAddInput(input)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.push_back(input);
    rebuildConnectionsLocked();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureInput>& input) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(inputs_.begin(), inputs_.end(), input);
    if (it == inputs_.end()) return;
    inputs_.erase(it);
    rebuildConnectionsLocked();
}

std::vector<std::shared_ptr<CaptureInput>> CaptureSession::inputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const {
    if (!output) return false;
    // Asked before mutex_ is taken. An output held by another live session is refused, while one
    // whose session has died can be added, as its weak link yields null.
    if (auto owner = output->session(); owner && owner.get() != this) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output) {
    if (!canAddOutput(output)) return;
    // shared_from_this needs a shared_ptr owner, which create() guarantees.
    output->attach(shared_from_this());
    std::lock_guard<std::mutex> lock(mutex_);
    outputs_.push_back(output);
    rebuildConnectionsLocked();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(outputs_.begin(), outputs_.end(), output);
    if (it == outputs_.end()) return;
    outputs_.erase(it);
    // Clearing the connections and the session link makes later photo captures on this output
    // report that there is no picture. A frame whose targets were already collected is still
    // offered to it.
    output->setConnections({});
    output->attach(nullptr);
    ++generation_;
    changed_.notify_all();
}

std::vector<std::shared_ptr<CaptureOutput>> CaptureSession::outputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_;
}

void CaptureSession::beginConfiguration() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A commit without a matching begin leaves the depth at zero rather than making it negative.
    if (configurationDepth_ > 0) --configurationDepth_;
    changed_.notify_all();
}

int CaptureSession::configurationDepth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configurationDepth_;
}

const std::string CaptureSession::sessionPreset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return preset_;
}

bool CaptureSession::canSetSessionPreset(const std::string& preset) const {
    if (!isKnownPreset(preset)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto device = currentDeviceLocked();
    // The photo preset has no fixed size and yields 0x0, so it is accepted before the width test
    // that would reject it.
    return preset == kCaptureSessionPresetPhoto || !device || presetSize(preset, device.get()).width > 0;
}

bool CaptureSession::setSessionPreset(const std::string& preset) {
    if (!canSetSessionPreset(preset)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The frame thread looks the preset up for each frame, so a change while running applies from
    // the next lookup, without a restart.
    preset_ = preset;
    return true;
}

void CaptureSession::startRunning() {
    {
        std::lock_guard<std::mutex> guard(runMutex_);
        // running_ stays true after the source ends, until stopRunning has joined the thread. A
        // start that gets past this test therefore finds thread_ free to assign; assigning over a
        // joinable thread would terminate the process.
        if (running_.load()) return;
        stopping_.store(false);
        sourceEnded_.store(false);
        sourceFrames_.store(0);
        running_.store(true);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Holds the new thread at its first wait until the start notification has been posted.
            // The post happens outside runMutex_, so an observer may call stopRunning from it.
            announced_ = false;
        }
        thread_ = std::thread([this] { run(); });
    }
    NotificationCenter::defaultCenter().post(kCaptureSessionDidStartRunningNotification, this);
    // Frames and errors of the source follow the start notification.
    std::lock_guard<std::mutex> lock(mutex_);
    announced_ = true;
    changed_.notify_all();
}

void CaptureSession::requestStop() {
    // Set under the mutex the frame thread waits with: set outside it, the
    // flag could land between the thread's look at it and its wait, and the
    // wake-up would be lost (stopRunning would then join forever).
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
    changed_.notify_all();
}

void CaptureSession::stopRunning() {
    {
        std::lock_guard<std::mutex> guard(runMutex_);
        if (!running_.load()) return;
        requestStop();
        // Call this from a thread other than the frame thread, which cannot join itself.
        if (thread_.joinable()) thread_.join();
        running_.store(false);
    }
    NotificationCenter::defaultCenter().post(kCaptureSessionDidStopRunningNotification, this);
}

void CaptureSession::interrupt(int reason) {
    // The source stays open and a frame in progress is finished; the thread then pauses before its
    // next read. The frame index does not advance meanwhile, so sample times continue without a
    // gap.
    interrupted_.store(true);
    NotificationCenter::defaultCenter().post(kCaptureSessionWasInterruptedNotification, this,
                                             {{kCaptureSessionInterruptionReasonKey, std::any(reason)}});
}

void CaptureSession::endInterruption() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_.store(false);
        changed_.notify_all();
    }
    NotificationCenter::defaultCenter().post(kCaptureSessionInterruptionEndedNotification, this);
}

bool CaptureSession::waitForSourceEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Also satisfied when a source could not be opened; false means the timeout passed first.
    return changed_.wait_for(lock, timeout, [this] { return sourceEnded_.load(); });
}

void CaptureSession::postRuntimeError(const Error& error) {
    NotificationCenter::defaultCenter().post(kCaptureSessionRuntimeErrorNotification, this,
                                             {{kCaptureSessionErrorKey, std::any(error)}});
}

PixelBufferRef CaptureSession::makeBuffer(const cv::Mat& raw, PixelSize size, int orientation, bool mirrored) {
    // Before the first frame the raw picture is empty, and the null returned here becomes the
    // photo output's error.
    if (raw.empty() || raw.depth() != CV_8U) return nullptr;
    return orientedBuffer(scaleToCover(raw, size), orientation, mirrored);
}

PixelBufferRef CaptureSession::stillOfCurrentFrame(bool fullSize, const CaptureConnection& connection,
                                                   SampleTime* timestamp) {
    cv::Mat raw;
    PixelSize size;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This copies only the Mat header. The frame thread replaces lastRaw_ with a new clone
        // instead of writing into the old pixels, so they can be scaled and turned after the mutex
        // is released.
        raw = lastRaw_;
        auto device = currentDeviceLocked();
        if (!fullSize) size = presetSize(preset_, device.get());
        if (timestamp) *timestamp = lastTime_;
    }
    return makeBuffer(raw, size, connection.videoOrientation(), connection.isVideoMirrored());
}

cv::Mat CaptureSession::currentPreviewFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPreview_;
}

void CaptureSession::run() {
    std::shared_ptr<CaptureDevice> openDevice;
    std::unique_ptr<FrameSource> source;
    int64_t index = 0;
    auto deadline = std::chrono::steady_clock::now();
    auto markEnded = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        sourceEnded_.store(true);
        changed_.notify_all();
    };
    while (!stopping_.load()) {
        std::shared_ptr<CaptureDevice> device;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Stopping is tested first, so that an interruption or a missing device cannot block a
            // stop. Once a source has ended, the thread sleeps here until a different device
            // becomes current; the same device is not reopened within the run.
            changed_.wait(lock, [&] {
                if (stopping_.load()) return true;
                if (interrupted_.load() || !announced_) return false;
                auto current = currentDeviceLocked();
                return current && !(current == openDevice && sourceEnded_.load());
            });
            if (stopping_.load()) break;
            device = currentDeviceLocked();
        }
        // On a change of device the old source is closed before the new one is opened, and frame
        // numbering and pacing start again from zero.
        if (device != openDevice) {
            if (source) source->close();
            source.reset();
            openDevice = device;
            sourceEnded_.store(false);
            index = 0;
            deadline = std::chrono::steady_clock::now();
            Error error{"CaptureSession", -11814, "The device has no frame source"};
            source = device->makeSource();
            if (source && !source->open(&error)) source.reset();
            if (!source) {
                // Posted before the end is marked, so a caller released from waitForSourceEnd
                // finds the error already posted.
                postRuntimeError(error);
                markEnded();
                continue;
            }
        }
        cv::Mat raw;
        if (!source->read(raw)) {
            // Running out of frames is the normal end of a file but a failure of a live camera, so
            // only the latter posts an error.
            if (source->isLive()) postRuntimeError(Error{"CaptureSession", -11819, "The camera stopped delivering frames"});
            markEnded();
            continue;
        }
        sourceFrames_.fetch_add(1);
        device->noteSourceFrameSize({raw.cols, raw.rows});

        SampleTime duration = device->activeVideoMinFrameDuration();
        if (!duration.valid || duration.value <= 0) {
            double rate = source->nominalFrameRate() > 0 ? source->nominalFrameRate() : 30.0;
            // With no usable duration set on the device, the source's rate decides, or 30 if it
            // has none: 600 / 30 gives 20/600 s a frame. Frame 3 is then stamped 60/600, a tenth
            // of a second.
            duration = SampleTime::make(int64_t(std::llround(600.0 / rate)), 600);
        }
        SampleTime time = SampleTime::make(index * duration.value, duration.timescale);
        ++index;

        PixelSize size;
        std::vector<std::pair<std::shared_ptr<CaptureVideoDataOutput>, std::shared_ptr<CaptureConnection>>> targets;
        {
            // The targets are collected under the mutex but served after its release, so an output
            // may take its time without blocking callers of the session. The shared pointers keep
            // an output alive if it is removed meanwhile.
            std::lock_guard<std::mutex> lock(mutex_);
            size = presetSize(preset_, device.get());
            for (const auto& output : outputs_) {
                auto video = std::dynamic_pointer_cast<CaptureVideoDataOutput>(output);
                if (!video) continue;
                if (auto connection = video->connectionWithMediaType(kMediaTypeVideo)) targets.emplace_back(video, connection);
            }
        }
        // Scaled once for all outputs; only the turning is done per connection.
        cv::Mat landscape = scaleToCover(raw, size);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The clone gives stills pixels of their own, independent of any memory the source may
            // reuse.
            lastRaw_ = raw.clone();
            lastPreview_ = landscape;
            lastTime_ = time;
        }
        for (auto& [output, connection] : targets) {
            if (!connection->isEnabled()) continue;
            auto buffer = orientedBuffer(landscape, connection->videoOrientation(), connection->isVideoMirrored());
            if (auto sample = SampleBuffer::create(buffer, time, duration)) output->offer(sample, connection, stopping_);
        }

        if (!source->isLive() && pacesFiles_.load()) {
            // The deadline advances by whole frame durations, so processing time is absorbed: at
            // 20/600 s, 10 ms of work leaves a wait of about 23 ms.
            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(duration.seconds()));
            auto now = std::chrono::steady_clock::now();
            // A short delay is caught up by frames that do not wait. After more than a second,
            // such as a long interruption, the schedule restarts from now instead of rushing
            // through the backlog.
            if (deadline < now - std::chrono::seconds(1)) deadline = now;
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting on the condition variable instead of sleeping lets a stop cut the pause
            // short.
            changed_.wait_until(lock, deadline, [this] { return stopping_.load(); });
        }
    }
    if (source) source->close();
}

}  // namespace plat
