#pragma once
// One finger on the screen, as the window hands it to views and gesture
// recognizers. The phases are the window host's (began, moved, ended); a
// touch taken over by a gesture reaches the view as touchesCancelled.

#include <opencv2/core/types.hpp>

#include "platform/Clock.h"
#include "platform/graphics/WindowHost.h"

namespace plat {

class View;
class Window;

struct Touch {
    TouchPhase phase = TouchPhase::Began;
    cv::Point2d windowLocation;       ///< now, in the window's coordinates
    cv::Point2d startWindowLocation;  ///< where it began
    Clock::TimePoint timestamp{};     ///< now, on the animator's clock
    Clock::TimePoint startTimestamp{};
    int tapCount = 1;                 ///< taps in quick succession at about the same place
    View* view = nullptr;             ///< the view it began in
    Window* window = nullptr;

    /// The location in `view`'s bounds coordinates (the window's when null).
    cv::Point2d locationIn(const View* view) const;
    cv::Point2d startLocationIn(const View* view) const;
};

}  // namespace plat
