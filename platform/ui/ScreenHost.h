#pragma once
// Shows a window's view tree live in a desktop window: each refresh lays the
// tree out, renders it and shows the picture; mouse presses, drags and
// releases in the desktop window become touches of the tree.

#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/graphics/WindowHost.h"

namespace plat {

class Window;

class ScreenHost {
public:
    /// Shows `window` at `scale` desktop pixels per point.
    ScreenHost(std::shared_ptr<Window> window, std::string title, double scale = 1.0);

    /// Opens the desktop window; false when there is no display.
    bool open();
    bool isOpen() const { return host_.isOpen(); }
    void close() { host_.close(); }

    /// Lays out, renders and shows the tree; returns the picture shown
    /// (straight BGRA).
    const cv::Mat& refresh();
    /// Runs main-queue tasks and desktop events for about `milliseconds`,
    /// refreshing after each round. Returns the key pressed, or -1.
    int run(int milliseconds);

    const cv::Mat& lastFrame() const { return frame_; }
    WindowHost& host() { return host_; }

private:
    std::shared_ptr<Window> window_;
    WindowHost host_;
    double scale_;
    cv::Mat frame_;
};

}  // namespace plat
