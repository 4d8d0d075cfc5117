#pragma once
// The screen tests' set-up with a device profile chosen per test (a phone
// outside the notch series unless a test picks another).

#include <string>

#include "../UITestSupport.h"
#include "platform/device/Device.h"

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
