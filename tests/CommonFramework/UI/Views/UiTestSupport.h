#pragma once
// The screen tests' set-up with a device profile chosen per test (a phone
// outside the notch series unless a test picks another).

#include <string>

#include <opencv2/core/types.hpp>

#include "../UITestSupport.h"
#include "platform/device/Device.h"

/// Frames found by the constraint solver, to within rounding.
inline void expectRectNear(const cv::Rect2d& actual, const cv::Rect2d& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << testing::PrintToString(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << testing::PrintToString(actual);
    EXPECT_NEAR(actual.width, expected.width, tolerance) << testing::PrintToString(actual);
    EXPECT_NEAR(actual.height, expected.height, tolerance) << testing::PrintToString(actual);
}

class UiClockTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        useDevice("iPhone9,3");
    }
    void TearDown() override {
        plat::MainQueue::drain();
        plat::Device::resetProfile();
        ScreenTest::TearDown();
    }
    static void useDevice(const std::string& machine) {
        plat::DeviceProfile profile = plat::Device::hostProfile();
        profile.machine = machine;
        plat::Device::setProfile(profile);
    }
};
