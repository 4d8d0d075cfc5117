/*
 * Checks a key-value store kept in a JSON file: values keep their types across instances, reads
 * convert between types, and file trouble leaves the store usable in memory. What reached the disk
 * is checked by opening another store on the same path. The shared standard store follows a path
 * set for the whole process, so teardown resets it.
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace plat {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, which is why it gets the string's own writable
        // buffer.
        std::string pattern = testing::TempDir() + "defaults-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root_ = pattern;
        // The "prefs" directory is not created here, so the first write has to make it.
        path_ = (root_ / "prefs" / "UserDefaults.json").string();
    }
    void TearDown() override {
        UserDefaults::setStandardPath("");
        fs::remove_all(root_);
    }

    fs::path root_;
    std::string path_;
};

TEST_F(UserDefaultsTest, ValuesPersistAcrossInstances) {
    {
        UserDefaults first(path_);
        first.setBool("helpShownKey", true);
        first.setInteger("ISO", 400);
        // Beyond the 32-bit range, so a narrower integer anywhere on the way to the file and back
        // would show.
        first.setInteger("Exposure", -9000000000LL);
        first.setDouble("zoom", 2.0);
        first.setString("name", "Grüße \"quoted\"");
        first.setString("gone", "soon");
        first.removeObjectForKey("gone");
    }
    UserDefaults second(path_);
    EXPECT_EQ(second.objectForKey("helpShownKey"), UserDefaults::Value(true));
    EXPECT_EQ(second.objectForKey("ISO"), UserDefaults::Value(int64_t(400)));
    EXPECT_EQ(second.objectForKey("Exposure"), UserDefaults::Value(int64_t(-9000000000LL)));
    EXPECT_EQ(second.objectForKey("zoom"), UserDefaults::Value(2.0)) << "a whole double stays a double";
    EXPECT_EQ(second.stringForKey("name"), "Grüße \"quoted\"");
    EXPECT_FALSE(second.objectForKey("gone"));

    second.setBool("helpShownKey", false);
    // The second store is still alive and was not synchronized, so this passes only if the setter
    // itself wrote the file.
    EXPECT_FALSE(UserDefaults(path_).boolForKey("helpShownKey"));
}

TEST_F(UserDefaultsTest, LenientReads) {
    UserDefaults d(path_);
    // Each row holds a stored value and what the four readers make of it. Fractions are cut toward
    // zero (2.75 gives 2, "-1.5" gives -1), and 1e30 is held at INT64_MAX. Numbers have a string
    // form but a bool has none. Words read as 0, though "YES" and "true" count as true.
    struct Case {
        const char* key;
        UserDefaults::Value value;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    } cases[] = {
        {"b", true, true, 1, 1.0, std::nullopt},
        {"i", int64_t(0), false, 0, 0.0, "0"},
        {"d", 2.75, true, 2, 2.75, "2.75"},
        {"tenth", 0.1, true, 0, 0.1, "0.1"},
        {"big", 1e30, true, INT64_MAX, 1e30, "1e+30"},
        {"yes", std::string("YES"), true, 0, 0.0, "YES"},
        {"t", std::string("true"), true, 0, 0.0, "true"},
        {"num", std::string("42"), true, 42, 42.0, "42"},
        {"zero", std::string("0"), false, 0, 0.0, "0"},
        {"frac", std::string("-1.5"), true, -1, -1.5, "-1.5"},
        {"word", std::string("no"), false, 0, 0.0, "no"},
    };
    for (const Case& c : cases) d.setObject(c.key, c.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d.boolForKey(c.key), c.asBool);
        EXPECT_EQ(d.integerForKey(c.key), c.asInteger);
        EXPECT_DOUBLE_EQ(d.doubleForKey(c.key), c.asDouble);
        EXPECT_EQ(d.stringForKey(c.key), c.asString);
    }
    // A missing key gives false, zero or no string instead of an error.
    EXPECT_FALSE(d.boolForKey("absent"));
    EXPECT_EQ(d.integerForKey("absent"), 0);
    EXPECT_FALSE(d.stringForKey("absent"));
}

TEST_F(UserDefaultsTest, CorruptOrUnwritableFilesFailSoftly) {
    fs::create_directories(fs::path(path_).parent_path());
    // The text breaks off after a complete "ISO" pair, yet nothing of it may be read. The
    // temporary stream closes at the end of the statement, so the file is written before the store
    // opens it.
    std::ofstream(path_) << "{\"ISO\": 400,";
    UserDefaults corrupt(path_);
    EXPECT_FALSE(corrupt.objectForKey("ISO"));
    corrupt.setInteger("ISO", 100);
    EXPECT_EQ(UserDefaults(path_).integerForKey("ISO"), 100) << "a corrupt file is replaced by the next write";

    // A regular file stands where the parent directory would have to be. That blocks writing even
    // for root, whom permission bits would not stop.
    std::ofstream((root_ / "plain").string()) << "x";
    UserDefaults unwritable((root_ / "plain" / "defaults.json").string());
    unwritable.setBool("k", true);
    EXPECT_TRUE(unwritable.boolForKey("k")) << "kept in memory";
    // This result is where the failed write shows; the value set above still reads back.
    EXPECT_FALSE(unwritable.synchronize());
    EXPECT_TRUE(UserDefaults(path_).synchronize());
}

TEST_F(UserDefaultsTest, StandardDefaultsFollowTheirPath) {
    UserDefaults::setStandardPath(path_);
    auto standard = UserDefaults::standardUserDefaults();
    // While the path is unchanged, repeated calls give the same store.
    EXPECT_EQ(standard, UserDefaults::standardUserDefaults());
    EXPECT_EQ(standard->path(), path_);
    standard->setBool("helpShownKey", true);
    EXPECT_TRUE(UserDefaults(path_).boolForKey("helpShownKey"));

    UserDefaults::setStandardPath("");
    EXPECT_NE(UserDefaults::standardUserDefaults()->path(), path_);
}

}  // namespace
}  // namespace plat
