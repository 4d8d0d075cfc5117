#pragma once
// A hint text centred in the subview that cross-fades when it changes; it
// shows the align message when scanning resumes.

#include <cstdint>

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/ui/Label.h"

class QZVModernToastSubview : public QZVSubview {
public:
    QZVModernToastSubview();

    /// Nothing when `text` is already shown; animated: fade out 0.25 s,
    /// replace, and fade back in 0.25 s when the fade out finished.
    void setText(const std::string& text, bool animated);
    void overlayDidResumeScanning();

    const std::shared_ptr<plat::Label>& hintLabel() const { return hintLabel_; }
    uint64_t numConsecutiveFailedDetections() const { return numConsecutiveFailedDetections_; }
    void setNumConsecutiveFailedDetections(uint64_t count) { numConsecutiveFailedDetections_ = count; }

private:
    std::shared_ptr<plat::Label> hintLabel_;
    uint64_t numConsecutiveFailedDetections_ = 0;
};
