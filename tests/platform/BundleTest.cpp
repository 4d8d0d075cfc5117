/*
 * Exercises resource lookup, string tables, info entries and problem reports of a bundle against a
 * real folder on disk. The fixture builds that folder afresh for each test and deletes it
 * afterwards. Tests open it with bundleWithPath and compare the answers with what was written, and
 * some rewrite Info.json first to provoke a problem. The main bundle is state shared by the whole
 * process, so the fixture puts it back to the default after each test.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace plat {
namespace {

namespace fs = std::filesystem;

class BundleTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "bundle-XXXXXX";
        // mkdtemp overwrites the X characters in place, so it needs the writable buffer, and root_
        // may be taken from the pattern only after the call. A failed assertion here keeps the
        // test body from running.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root_ = pattern;
        write("beep.wav", "RIFF");
        write("images/Close.png", "png");
        fs::create_directories(root_ / "Ombrelith.bundle");
        write("Localizable.strings", "\"hello\" = \"Hello\";\n\"same\" = \"same\";");
        write("de.strings", "/* German */\n\"btn_next\" = \"Weiter\";");
        // The closing semicolon is left out on purpose of the test: this makes the table
        // malformed, and its lookups must then miss.
        write("broken.strings", "\"btn_next\" = \"Weiter\"");
        // Two members are strings; the number 12 and the boolean are there to be left out of the
        // info dictionary.
        write("Info.json", R"({"CFBundleIdentifier": "com.example.app", "CFBundleName": "Scanner",
                               "CFBundleVersion": 12, "UIRequiresFullScreen": true})");
    }
    void TearDown() override {
        Bundle::setMainBundle(nullptr);
        fs::remove_all(root_);
    }
    void write(const std::string& relative, const std::string& text) {
        fs::path path = root_ / relative;
        // An ofstream does not create folders, so "images" has to exist before images/Close.png is
        // opened.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path root_;
};

TEST_F(BundleTest, PathForResource) {
    // The extra slash must not show up in bundlePath(), since the expected paths below are joined
    // as bundlePath() + "/" + name.
    auto bundle = Bundle::bundleWithPath(root_.string() + "/");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundlePath(), fs::absolute(root_).lexically_normal().string());
    struct Case {
        const char *name, *type, *subdir, *found;  // found: relative path, or null
    } cases[] = {
        {"beep", "wav", "", "beep.wav"},
        {"beep", ".wav", "", "beep.wav"},
        {"beep.wav", "", "", "beep.wav"},
        {"beep", "mp3", "", nullptr},
        {"Close", "png", "images", "images/Close.png"},
        {"Close", "png", "", nullptr},
        {"Ombrelith", "bundle", "", "Ombrelith.bundle"},
        {"", "wav", "", nullptr},
    };
    // The rows fix the lookup rules: the type may carry its dot or be part of the name, subfolders
    // are searched only when named, and a folder counts as a resource too. An empty name finds
    // nothing, even with a type that exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type + " in " + c.subdir);
        auto path = bundle->pathForResource(c.name, c.type, c.subdir);
        if (!c.found) {
            EXPECT_FALSE(path) << *path;
            continue;
        }
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, bundle->bundlePath() + "/" + c.found);
    }
    // The inner bundle looks only in its own folder, so the beep.wav beside it is not found.
    auto nested = Bundle::bundleWithPath(*bundle->pathForResource("Ombrelith", "bundle"));
    ASSERT_TRUE(nested);
    EXPECT_FALSE(nested->pathForResource("beep", "wav"));
}

TEST_F(BundleTest, OnlyFoldersAreBundles) {
    EXPECT_FALSE(Bundle::bundleWithPath((root_ / "missing").string()));
    EXPECT_FALSE(Bundle::bundleWithPath((root_ / "beep.wav").string()));
    EXPECT_FALSE(Bundle::bundleWithPath(""));
}

TEST_F(BundleTest, ProblemsOfTheInfoFileAreNamed) {
    EXPECT_TRUE(Bundle::bundleWithPath(root_.string())->problems().empty());
    struct Case {
        const char* info;  // null: no info file
        const char* problem;
    } cases[] = {
        {nullptr, "no Info.json in the bundle"},
        {"garbage {", "Info.json is not a JSON object; the bundle has no info"},
        {"[1, 2]", "Info.json is not a JSON object; the bundle has no info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        // Removing the file first gives the null row a bundle without one. In each row the bundle
        // itself is still created; the problem is reported and the info stays empty.
        fs::remove(root_ / "Info.json");
        if (c.info) write("Info.json", c.info);
        auto bundle = Bundle::bundleWithPath(root_.string());
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->problems(), std::vector<std::string>{c.problem});
        EXPECT_TRUE(bundle->infoDictionary().empty());
    }
    // A folder in place of the file cannot be read as one.
    fs::remove(root_ / "Info.json");
    // The file had to go first, because a directory cannot be made where a regular file has the
    // same name.
    fs::create_directories(root_ / "Info.json");
    auto bundle = Bundle::bundleWithPath(root_.string());
    EXPECT_EQ(bundle->problems(), std::vector<std::string>{"Info.json cannot be read: not a regular file"});
}

// An unreadable bundle folder says why. Root reads every folder, so the check
// runs in a child process that gives up root first.
TEST_F(BundleTest, AnUnreadableFolderSaysPermissionDenied) {
    fs::permissions(root_, fs::perms::none);
    // The exit code tells which step went wrong: 3 when root could not be given up, 4 when no
    // bundle was made, 5 when the resource was found after all. The group is changed before the
    // user, as a process that is no longer root may not change its group. Problems go to stderr,
    // where the death test matches its pattern, and are flushed because _Exit need not do it.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
            auto bundle = Bundle::bundleWithPath(root_.string());
            if (!bundle) std::_Exit(4);
            for (const std::string& problem : bundle->problems()) std::fprintf(stderr, "%s\n", problem.c_str());
            std::fflush(stderr);
            std::_Exit(bundle->pathForResource("beep", "wav") ? 5 : 0);
        },
        testing::ExitedWithCode(0), "the folder cannot be read: permission denied");
    // The owner needs the rights back, or TearDown could not list and delete the folder.
    fs::permissions(root_, fs::perms::owner_all);
}

TEST_F(BundleTest, LocalizedStrings) {
    auto bundle = Bundle::bundleWithPath(root_.string());
    ASSERT_TRUE(bundle);
    // The value column is the caller's fallback: it counts only when the key is not found, so
    // "[[btn_next]]" loses to "Weiter" in the German table.
    struct Case {
        const char *key, *value, *table, *answer;
    } cases[] = {
        {"hello", "", "", "Hello"},                          // default table
        {"hello", "", "Localizable", "Hello"},
        {"btn_next", "", "de", "Weiter"},
        {"btn_next", "[[btn_next]]", "de", "Weiter"},
        {"missing", "", "de", "missing"},                    // a miss answers the key
        {"missing", "[[missing]]", "de", "[[missing]]"},     // ... or the given value
        {"btn_next", "", "fr", "btn_next"},                  // missing table
        {"btn_next", "", "broken", "btn_next"},              // malformed table reads as empty
        {"same", "", "", "same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + ":" + c.key);
        EXPECT_EQ(bundle->localizedStringForKey(c.key, c.value, c.table), c.answer);
    }
}

TEST_F(BundleTest, InfoDictionaryKeepsStringMembers) {
    auto bundle = Bundle::bundleWithPath(root_.string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.app");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleName"), "Scanner");
    EXPECT_FALSE(bundle->objectForInfoDictionaryKey("CFBundleDisplayName"));
    // The version is present as the number 12, yet it is answered like the absent display name,
    // because only string members are kept.
    EXPECT_FALSE(bundle->objectForInfoDictionaryKey("CFBundleVersion"));
    EXPECT_EQ(bundle->infoDictionary().size(), 2u);

    write("Info.json", "{ not json");
    auto broken = Bundle::bundleWithPath(root_.string());
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->infoDictionary().empty());
}

TEST_F(BundleTest, MainBundleIsSettable) {
    auto defaultMain = Bundle::mainBundle();
    ASSERT_TRUE(defaultMain);
    // Without a setting, the main bundle is the folder of the running executable, which Linux
    // exposes through this link.
    EXPECT_EQ(defaultMain->bundlePath(), fs::read_symlink("/proc/self/exe").parent_path().string());

    Bundle::setMainBundle(Bundle::bundleWithPath(root_.string()));
    ASSERT_TRUE(Bundle::mainBundle()->pathForResource("beep", "wav"));
    // Null does not leave the process without a main bundle; it brings the default back.
    Bundle::setMainBundle(nullptr);
    EXPECT_EQ(Bundle::mainBundle()->bundlePath(), defaultMain->bundlePath());
}

}  // namespace
}  // namespace plat
