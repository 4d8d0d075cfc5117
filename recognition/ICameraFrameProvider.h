#pragma once
// The runner's frame provider as the master recognizer knows it: a link that
// it keeps and drops, and never calls.

namespace qzx {

class ICameraFrameProvider {
public:
    virtual ~ICameraFrameProvider() = default;
};

}  // namespace qzx
