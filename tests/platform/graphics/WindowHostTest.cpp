#include "platform/graphics/WindowHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

extern char** environ;

namespace plat {
namespace {

TEST(WindowHostTest, MouseBecomesTouches) {
    WindowHost host("touches");
    std::vector<std::pair<TouchPhase, cv::Point2d>> seen;
    host.setTouchHandler([&](TouchPhase phase, cv::Point2d p) { seen.emplace_back(phase, p); });
    host.handleMouseEvent(cv::EVENT_MOUSEMOVE, 1, 1, 0);      // hovering: nothing
    host.handleMouseEvent(cv::EVENT_LBUTTONUP, 1, 1, 0);      // no touch to end
    host.handleMouseEvent(cv::EVENT_LBUTTONDOWN, 10, 20, cv::EVENT_FLAG_LBUTTON);
    EXPECT_TRUE(host.touchActive());
    host.handleMouseEvent(cv::EVENT_MOUSEMOVE, 15, 25, cv::EVENT_FLAG_LBUTTON);
    host.handleMouseEvent(cv::EVENT_LBUTTONUP, 16, 26, 0);
    EXPECT_FALSE(host.touchActive());
    host.handleMouseEvent(cv::EVENT_LBUTTONDOWN, 30, 30, cv::EVENT_FLAG_LBUTTON);
    host.handleMouseEvent(cv::EVENT_LBUTTONDOWN, 40, 40, cv::EVENT_FLAG_LBUTTON);  // the up was lost
    host.handleMouseEvent(cv::EVENT_MOUSEMOVE, 41, 41, 0);  // button no longer held: ends
    host.handleMouseEvent(cv::EVENT_RBUTTONDOWN, 5, 5, cv::EVENT_FLAG_RBUTTON);
    const std::vector<std::pair<TouchPhase, cv::Point2d>> expected = {
        {TouchPhase::Began, {10, 20}}, {TouchPhase::Moved, {15, 25}}, {TouchPhase::Ended, {16, 26}},
        {TouchPhase::Began, {30, 30}}, {TouchPhase::Ended, {30, 30}}, {TouchPhase::Began, {40, 40}},
        {TouchPhase::Ended, {41, 41}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(host.isOpen());
}

/// An X server of our own for the test, so that nothing else on a desktop
/// covers the window. Empty display name when none could be started.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "640x480x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~OwnXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

/// A picture with sharp edges, soft gradients and transparency.
cv::Mat testPicture(int variant) {
    cv::Mat canvas = Bitmap::makeCanvas(160, 120, Color::rgba(0.2, 0.3, 0.4));
    GraphicsContext g(canvas);
    g.setFillLinearGradient({{0, Color::rgba(1, 0.8, 0)}, {1, Color::rgba(0, 0.5, 1)}}, {0, 0}, {160, 0});
    g.fillRect({0, 0, 160, 40});
    g.setFillColor(variant == 0 ? Color::rgba(1, 0, 0) : Color::rgba(0, 1, 0));
    g.setShadow({3, 3}, 4, Color::black(0.6));
    g.fillPath(Path::roundedRect({20, 50, 60, 50}, 12));
    g.clearShadow();
    TextStyle style;
    style.fontSize = 14;
    style.color = Color::white();
    g.drawText(variant == 0 ? "first" : "second", style, cv::Point2d(95, 60));
    // A half-transparent corner, shown over the window's background.
    g.clearRect({140, 100, 20, 20}, Color::rgba(0, 0, 1, 0.5));
    return Bitmap::straightFromPremultiplied(canvas);
}

/// In a child process (the window toolkit keeps a connection and threads that
/// must not outlive the server): shows two pictures in turn and, for each,
/// writes the largest channel difference between the screen and the picture
/// (or 999 when the picture was not found on the screen).
void showAndCompare(int resultFd) {
    WindowHost host("screen");
    if (!host.open()) _exit(3);
    for (int variant : {0, 1}) {
        const cv::Mat picture = testPicture(variant);
        const cv::Mat expected = Bitmap::flattened(picture, Color::white());
        host.show(picture, Color::white());
        int best = 999;
        for (int attempt = 0; attempt < 50 && best != 0; ++attempt) {
            host.pump(50);
            host.refresh();
            const cv::Mat screen = WindowHost::captureDisplay();
            if (screen.empty()) continue;
            if (host.imageRectOnScreen().size() != expected.size()) continue;
            // Wherever the window was placed, the picture's best match on the screen.
            cv::Mat score;
            cv::matchTemplate(screen, expected, score, cv::TM_SQDIFF);
            cv::Point at;
            cv::minMaxLoc(score, nullptr, nullptr, &at);
            best = std::min(best, int(cv::norm(screen(cv::Rect(at, expected.size())), expected, cv::NORM_INF)));
        }
        if (write(resultFd, &best, sizeof best) != sizeof best) _exit(4);
    }
    host.close();
    _exit(0);
}

TEST(WindowHostTest, ShownPictureAppearsOnTheScreen) {
#if defined(__SANITIZE_THREAD__)
    // The window runs in a forked child, which starts Qt's threads: the
    // thread sanitizer cannot follow threads started after a fork.
    GTEST_SKIP() << "a forked child that starts threads cannot run under ThreadSanitizer";
#endif
    OwnXServer server;
    if (server.display().empty()) {
        if (!WindowHost::displayAvailable()) GTEST_SKIP() << "no X server could be started (Xvfb missing?) and DISPLAY has none";
    } else {
        setenv("DISPLAY", server.display().c_str(), 1);
    }
    ASSERT_TRUE(WindowHost::displayAvailable());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        showAndCompare(fds[1]);
    }
    close(fds[1]);
    int differences[2] = {-1, -1};
    ssize_t got = 0;
    for (ssize_t n; got < ssize_t(sizeof differences) &&
                    (n = read(fds[0], reinterpret_cast<char*>(differences) + got, sizeof differences - got)) > 0;)
        got += n;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the window process died of signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the window could not be shown";
    ASSERT_EQ(got, ssize_t(sizeof differences));
    EXPECT_LE(differences[0], 1) << "first picture";
    EXPECT_LE(differences[1], 1) << "second picture, shown in place of the first";
}

TEST(WindowHostTest, NothingOpensWithoutADisplay) {
    unsetenv("DISPLAY");
    EXPECT_FALSE(WindowHost::displayAvailable());
    WindowHost host("none");
    EXPECT_FALSE(host.open());
    host.show(cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(255)));
    EXPECT_EQ(host.pump(1), -1);
    EXPECT_TRUE(WindowHost::captureDisplay().empty());
    EXPECT_TRUE(host.imageRectOnScreen().empty());
}

}  // namespace
}  // namespace plat
