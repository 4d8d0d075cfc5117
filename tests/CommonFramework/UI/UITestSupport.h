#pragma once
// Shared set-up of the screen tests: the library's own resource folder as the
// resources bundle, English, no application overrides, animations on a
// manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "CommonFramework/API/Utils/QZVKelvatriApp.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "platform/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animator.h"

class ScreenTest : public testing::Test {
protected:
    void SetUp() override {
        // As an application starts: the library finds its bundle, then the test sets its own.
        QZVKelvatriSDK::sharedInstance();
        app = QZVKelvatriApp::sharedInstance();
        app->setResourcesBundle(plat::Bundle::bundleWithPath(KELVATRI_SOURCE_DIR "/resources"));
        app->setCustomResourcesBundle(nullptr);
        app->setCustomLocalizationFileName("");
        app->setLanguage("en");
        plat::Animator::shared().setClock(&clock);
    }
    void TearDown() override {
        plat::Animator::shared().setClock(nullptr);
        plat::Bundle::setMainBundle(nullptr);
        if (!scratch.empty()) std::filesystem::remove_all(scratch);
    }

    /// A fresh folder for bundles made by the test.
    std::string folder(const std::string& name) {
        if (scratch.empty()) {
            scratch = std::filesystem::temp_directory_path() /
                      ("screen-test-" + std::to_string(::getpid()) + "-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name());
        }
        const std::filesystem::path path = std::filesystem::path(scratch) / name;
        std::filesystem::create_directories(path);
        return path.string();
    }
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    /// Advances the animation clock and runs what became due on the main queue.
    void advance(double seconds) {
        clock.advance(std::chrono::duration_cast<plat::Clock::Duration>(std::chrono::duration<double>(seconds)));
        plat::MainQueue::drain();
    }

    std::shared_ptr<QZVKelvatriApp> app;
    plat::ManualClock clock;
    std::string scratch;
};
