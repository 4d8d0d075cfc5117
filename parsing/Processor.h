#pragma once
// The processor interface and the shell every concrete processor shares: a
// processor takes one image region of a frame and produces a result from it
// (the parser group reads and parses its text, the image-return processor
// keeps the best image).

#include <cstdint>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"
#include "parsing/Entity.h"
#include "parsing/EntityImpl.h"
#include "parsing/ProcessorInput.h"
#include "parsing/ResultState.h"

namespace qzx {
namespace processor {

/// 0 parser-group processor, 2 image-return processor; a value below 2 means
/// a parser group.
enum class ProcessorType : std::uint8_t {
    ParserGroup = 0,
    ImageReturn = 2,
};

class Processor : public Entity {
public:
    /// Processes one upright crop or dewarp of the frame. `location` is the
    /// region in frame coordinates and `imageCorners` the same corners in
    /// image coordinates. Returns true when the caller must stop processing
    /// this frame (the run was cancelled).
    virtual bool process(ProcessorInput& input, const cv::Mat& image, const Quadrangle& location,
                         const Quadrangle& imageCorners) = 0;
    /// Whether the processor wants this input.
    virtual bool shouldProcess(ProcessorInput& input) = 0;
    /// True when the processor reads without colour, so that the caller may
    /// hand it a gray image.
    virtual bool isColorDropoutDisabled() = 0;
    /// Completes the result once every processor of the caller is Valid.
    virtual void finishResult() = 0;

    ParserResultState state() const { return lastResult_->state_; }

    void* settings_ = nullptr;
    EntityResult* lastResult_ = nullptr;
    ProcessorType type = ProcessorType::ParserGroup;

protected:
    Processor() = default;
    Processor(const Processor&) = default;
    Processor& operator=(const Processor&) = default;
    ~Processor() = default;
};

/// Concrete processor of kind T. T provides `Settings`, `Result` (deriving
/// from EntityResult), `Impl` and `kType`. The processing operations are
/// explicit specializations written beside each T; the lifecycle below may be
/// specialized too.
template <class T>
class ProcessorImpl : public EntityShell<T, Processor> {
    using Shell = EntityShell<T, Processor>;

public:
    using typename Shell::Settings;
    using typename Shell::Result;
    using typename Shell::Impl;
    using Shell::settings_;
    using Shell::result_;
    using Shell::pImpl_;

    explicit ProcessorImpl(Settings settings = Settings{}) : Shell(std::move(settings)) { this->type = T::kType; }
    // A copy takes the settings and the type only, never the result or the
    // implementation.
    ProcessorImpl(const ProcessorImpl&) = default;

    /// Clears the result; builds the implementation only when there is none.
    void initialize() override {
        result_ = Result{};
        if (!pImpl_) pImpl_ = makeEntityImpl<Impl>(settings_);
    }
    void terminate() override { pImpl_.reset(); }
    void reset(bool hard) override {
        result_ = Result{};
        if (pImpl_) resetEntityImpl(*pImpl_, hard);
    }
    void reconfigure() override {
        if (pImpl_) pImpl_ = makeEntityImpl<Impl>(settings_);
    }
    void takeOver(Entity& other) override {
        other.terminate();
        initialize();
    }

    bool process(ProcessorInput& input, const cv::Mat& image, const Quadrangle& location,
                 const Quadrangle& imageCorners) override;
    bool shouldProcess(ProcessorInput& input) override;
    bool isColorDropoutDisabled() override;
    void finishResult() override;
};

}  // namespace processor
}  // namespace qzx
