#pragma once
// The runner's frame provider as the master recognizer knows it: a link that
// it keeps and drops, and never calls. The coordinator hands it every frame
// just before the frame is recognised.

namespace mv {
class ICameraFrame;
}

namespace qzx {

class ICameraFrameProvider {
public:
    virtual ~ICameraFrameProvider() = default;
    /// The frame about to be recognised; valid only during the call.
    virtual void provideFrame(mv::ICameraFrame& frame) = 0;
};

}  // namespace qzx
