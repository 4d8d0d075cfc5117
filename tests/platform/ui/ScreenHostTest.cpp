/*
 * Runs a window through a ScreenHost at scale 2, feeding OpenCV mouse events in and reading drawn
 * frames out. Mouse positions and frame pixels are both twice the window's points, and a change to
 * the view tree shows in the frame of the next refresh().
 */
#include "platform/ui/ScreenHost.h"

#include <gtest/gtest.h>

#include <opencv2/highgui.hpp>

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace plat {
namespace {

TEST(ScreenHostTest, MouseBecomesTouchesAndFramesFollowTheTree) {
    auto window = Window::create({100, 80});
    auto button = Button::create({10, 10, 30, 20});
    button->setBackgroundColor(Color::rgba(0, 1, 0));
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    window->addSubview(button);
    ScreenHost screen(window, "screen host test", 2.0);

    const cv::Mat frame = Bitmap::flattened(screen.refresh());
    ASSERT_EQ(frame.size(), cv::Size(200, 160));
    // Pixel (40, 40) is the point (20, 20), inside the button; column 150, row 100 is (75, 50),
    // outside it.
    EXPECT_EQ(frame.at<cv::Vec3b>(40, 40), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(frame.at<cv::Vec3b>(100, 150), cv::Vec3b(0, 0, 0));

    // Desktop pixels at scale 2: (50, 40) is the point (25, 20) on the button.
    screen.host().handleMouseEvent(cv::EVENT_LBUTTONDOWN, 50, 40, cv::EVENT_FLAG_LBUTTON);
    // The release at (26, 20.5) in points is still inside the button, so a small slip counts as a
    // tap.
    screen.host().handleMouseEvent(cv::EVENT_LBUTTONUP, 52, 41, 0);
    EXPECT_EQ(taps, 1);
    screen.host().handleMouseEvent(cv::EVENT_LBUTTONDOWN, 150, 100, cv::EVENT_FLAG_LBUTTON);
    screen.host().handleMouseEvent(cv::EVENT_LBUTTONUP, 150, 100, 0);
    EXPECT_EQ(taps, 1);

    button->setHidden(true);
    EXPECT_EQ(Bitmap::flattened(screen.refresh()).at<cv::Vec3b>(40, 40), cv::Vec3b(0, 0, 0));
}

}  // namespace
}  // namespace plat
