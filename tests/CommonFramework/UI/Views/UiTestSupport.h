#pragma once
// Shared set-up of the decoration tests: a manual clock for the animations and
// timers, and a device profile chosen per test.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/device/Device.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Animator.h"

class UiClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::Animator::shared().setClock(&clock);
        useDevice("iPhone9,3");
    }
    void TearDown() override {
        plat::MainQueue::drain();
        plat::Animator::shared().setClock(nullptr);
        plat::Device::resetProfile();
    }
    static void useDevice(const std::string& machine) {
        plat::DeviceProfile profile = plat::Device::hostProfile();
        profile.machine = machine;
        plat::Device::setProfile(profile);
    }
    /// Moves the clock on and runs what the main queue got meanwhile.
    void advance(double seconds) {
        clock.advance(std::chrono::duration_cast<plat::Clock::Duration>(std::chrono::duration<double>(seconds)));
        plat::MainQueue::drain();
    }

    plat::ManualClock clock;
};
