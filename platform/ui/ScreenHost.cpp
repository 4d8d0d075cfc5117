/*
 * Drives a window's view tree from a desktop window: run alternates queued tasks, refreshes and
 * desktop events, while the touch handler feeds input back into the tree.
 */
#include "platform/ui/ScreenHost.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/TreeRenderer.h"
#include "platform/ui/Window.h"

namespace plat {

ScreenHost::ScreenHost(std::shared_ptr<Window> window, std::string title, double scale)
    : window_(std::move(window)), host_(std::move(title)), scale_(scale > 0 ? scale : 1.0) {
    host_.setTouchHandler([this](TouchPhase phase, cv::Point2d p) {
        // Desktop pixels back to points: at scale 2, (300, 200) becomes (150, 100). The
        // constructor keeps scale_ above zero for this division.
        if (window_) window_->sendTouch(phase, {p.x / scale_, p.y / scale_});
    });
}

bool ScreenHost::open() { return host_.open(); }

const cv::Mat& ScreenHost::refresh() {
    if (!window_) return frame_;
    window_->layoutIfNeeded();
    frame_ = TreeRenderer::render(*window_, scale_, Color::black());
    if (host_.isOpen() && !frame_.empty()) host_.show(frame_);
    return frame_;
}

int ScreenHost::run(int milliseconds) {
    MainQueue::drain();
    refresh();
    const int key = host_.isOpen() ? host_.pump(milliseconds) : -1;
    // Drained again so that tasks queued while events were pumped show in the second refresh.
    MainQueue::drain();
    refresh();
    return key;
}

}  // namespace plat
