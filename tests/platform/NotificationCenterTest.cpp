/*
 * Checks which observers a post reaches, in what order, and what happens when observers come and
 * go while a post is running. Handlers append to a local list or copy values out of the
 * notification, and the test compares the result after post returns, so delivery has to be
 * synchronous.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

TEST(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder) {
    NotificationCenter center;
    int camera = 0, other = 0;
    std::vector<std::string> heard;
    auto listen = [&](const std::string& label) {
        // The label is captured by value because the handler outlives this call, while the list is
        // shared by reference.
        return [&heard, label](const Notification& n) { heard.push_back(label + ":" + n.name); };
    };
    center.addObserver("kJQVNotificationCamera", nullptr, listen("cameraAny"));
    center.addObserver("", &camera, listen("allFromCamera"));
    center.addObserver("kJQVNotificationCamera", &other, listen("cameraFromOther"));
    center.addObserver("", nullptr, listen("everything"));

    struct Case {
        const char* name;
        const void* sender;
        std::vector<std::string> expected;
    } cases[] = {
        {"kJQVNotificationCamera", &camera,
         {"cameraAny:kJQVNotificationCamera", "allFromCamera:kJQVNotificationCamera",
          "everything:kJQVNotificationCamera"}},
        {"kJQVNotificationCamera", &other,
         {"cameraAny:kJQVNotificationCamera", "cameraFromOther:kJQVNotificationCamera",
          "everything:kJQVNotificationCamera"}},
        {"sessionStarted", &camera, {"allFromCamera:sessionStarted", "everything:sessionStarted"}},
        {"sessionStarted", nullptr, {"everything:sessionStarted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        center.post(c.name, c.sender);
        EXPECT_EQ(heard, c.expected);
    }
}

TEST(NotificationCenterTest, RemovalAndAdditionDuringAPost) {
    NotificationCenter center;
    std::vector<int> heard;
    // Declared ahead of the first handler, which captures it by reference and reads the token
    // assigned after both registrations.
    NotificationCenter::Token second = 0;
    center.addObserver("n", nullptr, [&](const Notification&) {
        heard.push_back(1);
        center.removeObserver(second);
        center.addObserver("n", nullptr, [&](const Notification&) { heard.push_back(3); });
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { heard.push_back(2); });
    EXPECT_NE(second, 0u);

    center.post("n");
    // The first handler records 1, removes the second before its turn and adds a third, which this
    // post does not reach.
    EXPECT_EQ(heard, std::vector<int>({1})) << "a removed observer is not called, a new one waits";
    heard.clear();
    center.post("n");
    EXPECT_EQ(heard, std::vector<int>({1, 3})) << "the observer added by this post waits again";
    center.removeObserver(999999);  // unknown tokens are ignored
}

TEST(NotificationCenterTest, UserInfoReachesTheObserver) {
    // This center outlives the test, so the observer, which captures locals by reference, must be
    // removed before they go out of scope.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    double iso = 0;
    std::string mode;
    auto token = center.addObserver("exposure", nullptr, [&](const Notification& n) {
        iso = std::any_cast<double>(n.userInfo.at("ISO"));
        mode = std::any_cast<std::string>(n.userInfo.at("mode"));
    });
    // any_cast needs the exact stored type: a bare literal would be held as const char* and the
    // cast to std::string would throw.
    center.post("exposure", nullptr, {{"ISO", 400.0}, {"mode", std::string("custom")}});
    center.removeObserver(token);
    center.post("exposure", nullptr, {{"ISO", 800.0}, {"mode", std::string("auto")}});
    // Still 400, since the post with 800 came after the removal.
    EXPECT_EQ(iso, 400.0);
    EXPECT_EQ(mode, "custom");
}

}  // namespace
}  // namespace plat
