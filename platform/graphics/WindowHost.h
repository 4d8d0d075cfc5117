#pragma once
// Shows an image in a desktop window (OpenCV's highgui) and turns the mouse
// into touches: a left-button press begins a touch, moving with the button
// held moves it, and the release ends it. Touch points are in window (image)
// pixels. Everything here must run on one thread, the one that pumps events.

#include <functional>
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "platform/graphics/Color.h"

namespace plat {

enum class TouchPhase { Began, Moved, Ended };

class WindowHost {
public:
    using TouchHandler = std::function<void(TouchPhase, cv::Point2d)>;

    explicit WindowHost(std::string title);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    /// True when an X display can be opened (DISPLAY set and the server
    /// answers). Windows are only ever made when it is.
    static bool displayAvailable();

    /// Makes the window (sized to the image once one is shown). False when no
    /// display is available; nothing else then does anything.
    bool open();
    bool isOpen() const;
    void close();

    /// Shows a straight BGRA (or gray / BGR) image; transparent parts are
    /// shown over `background`. Keeps the image for refresh().
    void show(const cv::Mat& image, const Color& background = Color::white());
    /// Redraws the window from the image last shown.
    void refresh();
    /// Runs the window's event loop for about `milliseconds` (at least one
    /// round). Returns the key pressed, or -1.
    int pump(int milliseconds);

    void setTouchHandler(TouchHandler handler);
    /// Feeds one highgui mouse event (cv::EVENT_*, cv::EVENT_FLAG_*) as the
    /// window's callback does; public so that a runner or a test can inject one.
    void handleMouseEvent(int event, int x, int y, int flags);
    /// True while a touch has begun and not ended.
    bool touchActive() const;

    /// Where the shown image sits on the display, in screen pixels (empty
    /// when closed or unknown).
    cv::Rect imageRectOnScreen() const;
    /// A copy of the whole X display as BGR (empty when none can be read).
    static cv::Mat captureDisplay();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
