/*
 * Checks where the device's description comes from: a JSON profile given directly, a file named by
 * an environment variable, or the host itself. Parsed profiles are laid over the host's values and
 * set for the whole process, after which the static getters answer from them. Since both the
 * current profile and the environment outlive a test, the fixture resets them after each one.
 */
#include "platform/device/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace plat {
namespace {

class DeviceTest : public testing::Test {
protected:
    void TearDown() override {
        // The variable goes along with the profile, because after a reset the next use reads the
        // environment again and would load the same file.
        unsetenv(Device::kProfileVariable);
        Device::resetProfile();
    }
};

TEST_F(DeviceTest, FullProfile) {
    DeviceProfile p;
    std::string error;
    ASSERT_TRUE(Device::parseProfile(R"({"machine": "iPhone10,3", "systemName": "iOS", "systemVersion": "13.3",
        "hardwareThreads": 6, "screen": {"width": 375, "height": 812, "scale": 3},
        "preferredLanguages": ["de-AT", "en"]})",
                                     p, &error))
        << error;
    Device::setProfile(p);
    EXPECT_EQ(Device::hardwareIdentifier(), "iPhone10,3");
    EXPECT_EQ(Device::systemName(), "iOS");
    EXPECT_EQ(Device::systemVersion(), "13.3");
    EXPECT_EQ(Device::hardwareThreadCount(), 6u);
    EXPECT_EQ(Device::mainScreen().width, 375);
    EXPECT_EQ(Device::mainScreen().height, 812);
    EXPECT_EQ(Device::mainScreen().scale, 3);
    EXPECT_EQ(Device::preferredLanguages(), std::vector<std::string>({"de-AT", "en"}));
}

TEST_F(DeviceTest, PartialProfileKeepsTheHost) {
    DeviceProfile host = Device::hostProfile();
    DeviceProfile p;
    ASSERT_TRUE(Device::parseProfile(R"({"machine": "iPad4,1", "screen": {"scale": 2}})", p));
    EXPECT_EQ(p.machine, "iPad4,1");
    EXPECT_EQ(p.systemVersion, host.systemVersion);
    EXPECT_EQ(p.screen.scale, 2);
    // The screen is merged member by member: giving only the scale keeps the host's width and
    // height.
    EXPECT_EQ(p.screen.width, host.screen.width);
    EXPECT_EQ(p.hardwareThreads, 0u);

    Device::setProfile(p);
    unsigned host_threads = std::thread::hardware_concurrency();
    // A thread count of 0 means that the profile gives none, so the host's is used.
    // hardware_concurrency() may itself return 0 when it does not know, and then the answer is 1.
    EXPECT_EQ(Device::hardwareThreadCount(), host_threads ? host_threads : 1u);
}

TEST_F(DeviceTest, BadProfilesAreRefusedAndChangeNothing) {
    DeviceProfile p;
    p.machine = "iPhone12,1";
    // A recognisable profile is in force first, so a refused file that was applied even in part
    // would show in the machine name.
    Device::setProfile(p);
    // Each entry breaks one rule: not an object, a wrong type, a fractional count, or a number out
    // of range. A wrong element in a list is enough to refuse the whole profile.
    const char* bad[] = {
        "{",
        "[]",
        R"({"machine": 12})",
        R"({"hardwareThreads": -1})",
        R"({"hardwareThreads": 5000})",
        R"({"hardwareThreads": 1.5})",
        R"({"screen": {"scale": 0}})",
        R"({"screen": {"width": -375}})",
        R"({"screen": 3})",
        R"({"preferredLanguages": "en"})",
        R"({"preferredLanguages": ["en", 1]})",
    };
    std::string path = testing::TempDir() + "device-profile-bad.json";
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        std::ofstream(path) << json;
        std::string error;
        EXPECT_FALSE(Device::loadProfile(path, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Device::hardwareIdentifier(), "iPhone12,1");
    }
    EXPECT_FALSE(Device::loadProfile(testing::TempDir() + "no-such-profile.json"));
    std::remove(path.c_str());
}

TEST_F(DeviceTest, FirstUseReadsTheProfileNamedByTheEnvironment) {
    std::string path = testing::TempDir() + "device-profile-env.json";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(path) << R"({"machine": "iPhone8,4", "systemVersion": "12.1"})";
    setenv(Device::kProfileVariable, path.c_str(), 1);
    // The environment is consulted only on first use, so a reset is needed for the variable, and
    // later for the rewritten file, to take effect.
    Device::resetProfile();
    EXPECT_EQ(Device::hardwareIdentifier(), "iPhone8,4");
    EXPECT_EQ(Device::systemVersion(), "12.1");

    std::ofstream(path) << "not json";
    Device::resetProfile();
    EXPECT_EQ(Device::hardwareIdentifier(), Device::hostProfile().machine) << "a bad file falls back to the host";
    std::remove(path.c_str());
}

TEST_F(DeviceTest, HostLanguagesComeFromTheLocale) {
    const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // Copies the values into strings, as the pointers from getenv may not survive the changes
    // below.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* v : variables)
        if (const char* value = std::getenv(v)) saved.emplace_back(v, value);

    // LANGUAGE wins over LC_ALL, and LC_ALL over LANG. A colon separates several languages, "_"
    // becomes "-", and encoding and modifier are cut off, so "sr_RS.UTF-8@latin" gives "sr-RS".
    // The locales C and POSIX name no language.
    struct Case {
        const char *language, *lcAll, *lang;
        std::vector<std::string> expected;
    } cases[] = {
        {"de_AT:fr", "C", "en_US.UTF-8", {"de-AT", "fr"}},
        {nullptr, "pt_BR.UTF-8", "en_US.UTF-8", {"pt-BR"}},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", {"sr-RS"}},
        {"", nullptr, "C", {}},
        {nullptr, nullptr, "POSIX", {}},
        {nullptr, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        // Clears all four, including LC_MESSAGES, which no row sets, so that nothing from the host
        // or the previous row leaks in.
        for (const char* v : variables) unsetenv(v);
        if (c.language) setenv("LANGUAGE", c.language, 1);
        if (c.lcAll) setenv("LC_ALL", c.lcAll, 1);
        if (c.lang) setenv("LANG", c.lang, 1);
        EXPECT_EQ(Device::hostProfile().preferredLanguages, c.expected);
    }
    // Variables that were unset at the start are not in the saved list and so stay unset.
    for (const char* v : variables) unsetenv(v);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
}  // namespace plat
