/*
 * Drives one highgui window: open() makes it and registers a mouse callback, show() stores a
 * flattened image and draws it, and pump() lets highgui handle events. Mouse events come in
 * through that callback, pass through handleMouseEvent() and leave as touch phases for the
 * handler. The open flag guards drawing and pumping, so both do nothing on a closed window. Screen
 * capture stands apart: it reads the display over its own Xlib connection and needs no window.
 */
#include "platform/graphics/WindowHost.h"

#include <algorithm>
#include <cstdlib>

#include <opencv2/highgui.hpp>

#include "platform/graphics/Bitmap.h"

// Xlib last: its macros (Status, None, ...) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plat {

struct WindowHost::Impl {
    // Also the name highgui finds the window by, so hosts open at the same time need different
    // titles.
    std::string title;
    bool open = false;
    cv::Mat shown;  // BGR, what the window shows
    TouchHandler touchHandler;
    bool touching = false;
    cv::Point2d lastTouch;

    // highgui takes a plain function pointer, so the host travels as the user pointer that open()
    // registers.
    static void onMouse(int event, int x, int y, int flags, void* self) {
        static_cast<WindowHost*>(self)->handleMouseEvent(event, x, y, flags);
    }

    void touch(TouchPhase phase, cv::Point2d p) {
        // State changes before the handler runs, so touchActive() called from inside it already
        // answers for the new phase: false during Ended.
        lastTouch = p;
        touching = phase != TouchPhase::Ended;
        if (touchHandler) touchHandler(phase, p);
    }
};

WindowHost::WindowHost(std::string title) : impl_(std::make_unique<Impl>()) { impl_->title = std::move(title); }

WindowHost::~WindowHost() { close(); }

bool WindowHost::displayAvailable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    // DISPLAY may name a server that does not answer, so only a real connection counts.
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

bool WindowHost::open() {
    if (impl_->open) return true;
    if (!displayAvailable()) return false;
    try {
        cv::namedWindow(impl_->title, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
        // highgui keeps this raw pointer, so the host has to outlive the registration; the
        // destructor calls close(), which removes it.
        cv::setMouseCallback(impl_->title, &Impl::onMouse, this);
    } catch (const cv::Exception&) {
        return false;
    }
    impl_->open = true;
    return true;
}

bool WindowHost::isOpen() const { return impl_->open; }

void WindowHost::close() {
    if (!impl_->open) return;
    try {
        // The callback goes first, so that no event reaches this host while its window is torn
        // down. The short waitKey then lets highgui process the removal.
        cv::setMouseCallback(impl_->title, nullptr, nullptr);
        cv::destroyWindow(impl_->title);
        cv::waitKey(1);
    } catch (const cv::Exception&) {
    }
    impl_->open = false;
    impl_->touching = false;
}

void WindowHost::show(const cv::Mat& image, const Color& background) {
    cv::Mat flat = Bitmap::flattened(image, background);
    if (flat.empty()) return;
    // If flattened() hands back the caller's own pixels they are cloned, so later edits to that
    // image cannot change what refresh() draws. The image is kept even while the window is closed;
    // open() does not draw it, so refresh() has to follow.
    impl_->shown = flat.data == image.data ? flat.clone() : flat;
    refresh();
}

void WindowHost::refresh() {
    if (!impl_->open || impl_->shown.empty()) return;
    try {
        cv::imshow(impl_->title, impl_->shown);
        // highgui paints while its event loop runs. This round can also deliver mouse events, so
        // the touch handler may be called from inside show() or refresh().
        cv::waitKey(1);
    } catch (const cv::Exception&) {
    }
}

int WindowHost::pump(int milliseconds) {
    if (!impl_->open) return -1;
    try {
        // waitKey(0) would block until a key is pressed, hence the floor of 1.
        return cv::waitKey(std::max(1, milliseconds));
    } catch (const cv::Exception&) {
        return -1;
    }
}

void WindowHost::setTouchHandler(TouchHandler handler) { impl_->touchHandler = std::move(handler); }

void WindowHost::handleMouseEvent(int event, int x, int y, int flags) {
    const cv::Point2d p(x, y);
    switch (event) {
        case cv::EVENT_LBUTTONDOWN:
            // A release the window never saw ends the touch before the next begins.
            if (impl_->touching) impl_->touch(TouchPhase::Ended, impl_->lastTouch);
            impl_->touch(TouchPhase::Began, p);
            break;
        case cv::EVENT_MOUSEMOVE:
            if (!impl_->touching) break;
            // A move with the button up means its release was not delivered here, so the touch
            // ends at this point instead of following the bare pointer.
            if (flags & cv::EVENT_FLAG_LBUTTON)
                impl_->touch(TouchPhase::Moved, p);
            else
                impl_->touch(TouchPhase::Ended, p);
            break;
        case cv::EVENT_LBUTTONUP:
            if (impl_->touching) impl_->touch(TouchPhase::Ended, p);
            break;
        default: break;
    }
}

bool WindowHost::touchActive() const { return impl_->touching; }

cv::Rect WindowHost::imageRectOnScreen() const {
    if (!impl_->open) return {};
    try {
        return cv::getWindowImageRect(impl_->title);
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::Mat WindowHost::captureDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return {};
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    cv::Mat out;
    if (XGetWindowAttributes(display, root, &attributes) && attributes.width > 0 && attributes.height > 0) {
        XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (image != nullptr) {
            // Each channel's mask gives its place and width in a pixel value.
            auto shiftOf = [](unsigned long mask) {
                int s = 0;
                while (mask && !(mask & 1)) mask >>= 1, ++s;
                return s;
            };
            auto maxOf = [](unsigned long mask) {
                while (mask && !(mask & 1)) mask >>= 1;
                return mask;
            };
            const unsigned long masks[3] = {image->blue_mask, image->green_mask, image->red_mask};
            // A visual without colour masks, such as a palette one, leaves the result empty.
            if (masks[0] && masks[1] && masks[2]) {
                out.create(image->height, image->width, CV_8UC3);
                for (int y = 0; y < image->height; ++y) {
                    uint8_t* d = out.ptr<uint8_t>(y);
                    for (int x = 0; x < image->width; ++x, d += 3) {
                        const unsigned long pixel = XGetPixel(image, x, y);
                        for (int c = 0; c < 3; ++c) {
                            const unsigned long top = maxOf(masks[c]);
                            // Scales a channel of any width to 0-255. With a 6-bit green mask
                            // 0x7E0 the shift is 5 and the top is 63, so a value of 31 gives 31 *
                            // 255 / 63 = 125.
                            d[c] = uint8_t(((pixel & masks[c]) >> shiftOf(masks[c])) * 255 / top);
                        }
                    }
                }
            }
            // Frees the pixel data along with the image; `out` holds its own converted copy.
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return out;
}

}  // namespace plat
