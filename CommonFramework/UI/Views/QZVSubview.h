#pragma once
// The base of the overlays' decorations (dots, frames, status texts, focus
// ring, hints), with the delegate told when one of their animations starts
// and ends, and the messages an overlay forwards to the decorations that
// answer them.

#include <memory>
#include <string>

#include "platform/ui/View.h"

class QZVSubview;
class QZVDisplayableQuadDetection;
class QZVDisplayablePointsDetection;
class QZVOcrLayout;

class QZVSubviewDelegate {
public:
    virtual ~QZVSubviewDelegate() = default;
    virtual void subviewAnimationDidStart(QZVSubview& subview) = 0;
    /// Also when the animation was cut short.
    virtual void subviewAnimationDidFinish(QZVSubview& subview) = 0;
};

/// A decoration that shows quadrangle detections.
class QZVQuadDetectorSubview {
public:
    virtual ~QZVQuadDetectorSubview() = default;
    virtual void detectionFinishedWithDisplayableQuad(const QZVDisplayableQuadDetection& detection) = 0;
};

/// A decoration that shows point detections.
class QZVPointDetectorSubview {
public:
    virtual ~QZVPointDetectorSubview() = default;
    virtual void detectionFinishedWithDisplayablePoints(const QZVDisplayablePointsDetection& detection) = 0;
};

/// A decoration that shows OCR layouts.
class QZVOcrLayoutSubview {
public:
    virtual ~QZVOcrLayoutSubview() = default;
    virtual void ocrLayoutObtained(const QZVOcrLayout& layout, const std::string& identifier) = 0;
};

class QZVSubview : public plat::View {
public:
    explicit QZVSubview(const cv::Rect2d& frame = {}) : plat::View(frame) {}

    std::shared_ptr<QZVSubviewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVSubviewDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    void reportAnimationStart() {
        if (auto d = delegate_.lock()) d->subviewAnimationDidStart(*this);
    }
    void reportAnimationFinish() {
        if (auto d = delegate_.lock()) d->subviewAnimationDidFinish(*this);
    }

private:
    std::weak_ptr<QZVSubviewDelegate> delegate_;
};
