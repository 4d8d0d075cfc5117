#pragma once
// A centred message that fades in for 0.3 s, stays 1 s and fades out for
// 0.3 s when glare is reported. A report while the message shows neither
// restarts nor prolongs it.

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/ui/Label.h"

class QZVGlareStatusSubview : public QZVSubview {
public:
    explicit QZVGlareStatusSubview(const cv::Rect2d& frame = {});

    void glareDetectionFinishedWithResult(bool glare);

    const std::shared_ptr<plat::Label>& label() const { return label_; }
    bool updating() const { return updating_; }

private:
    std::shared_ptr<plat::Label> label_;
    bool updating_ = false;
};
