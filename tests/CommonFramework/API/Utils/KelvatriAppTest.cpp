// The library and application objects: where the resource bundle comes from,
// which language is chosen, the status-bar stacks, the help mark, and the
// counted set-up base.

#include "CommonFramework/API/Utils/QZVKelvatriApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CommonFramework/API/Utils/QZVCountedObject.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "CommonFramework/API/Images/QZVRenderingContextManager.h"
#include "core/runtime/ResourceBundle.h"
#include "platform/device/Device.h"
#include "platform/foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;

// These tests build bundles in a scratch folder, point the process-wide bundle, defaults and
// device settings at it, and check what the library object and the application object make of
// them. Constructing a QZVKelvatriSDK looks for the default bundle, hands it to the shared
// QZVKelvatriApp and the native core, and writes warnings to standard error, so captures have to
// start before construction. Language, status bar and help tests mostly use their own
// QZVKelvatriApp objects, while the bundle tests work on the shared one. The version and counting
// tests at the end need no scratch folder.
constexpr const char* kMissingBundleWarning =
    "Cannot find the default resources bundle - Ombrelith.bundle inside your main bundle!\n"
    "Make sure you override the resources bundle with the correct location otherwise the app won't work!\n";

// A scratch main bundle and library bundle; everything global is put back.
class KelvatriAppTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place with a unique suffix, so the pattern
        // must be a writable string, and it holds the real path afterwards.
        std::string pattern = testing::TempDir() + "kelvatri-app-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root_ = pattern;
        fs::create_directories(mainPath());
        plat::Bundle::setMainBundle(plat::Bundle::bundleWithPath(mainPath().string()));
        // This folder is never created, so a test has a library bundle only after calling
        // useFrameworkBundle().
        QZVKelvatriApp::setFrameworkBundlePath((root_ / "no-such-folder").string());
        // A defaults file in the new scratch folder means each test starts with no saved values.
        plat::UserDefaults::setStandardPath((root_ / "defaults.json").string());
    }
    void TearDown() override {
        plat::Bundle::setMainBundle(nullptr);
        QZVKelvatriApp::setFrameworkBundlePath("");
        plat::UserDefaults::setStandardPath("");
        plat::Device::resetProfile();
        qzx::setResourcesBundlePath("");
        // The folder goes last, once the global settings no longer point into it.
        fs::remove_all(root_);
    }

    fs::path mainPath() const { return root_ / "main"; }
    fs::path ombrelithPath() const { return mainPath() / "Ombrelith.bundle"; }
    fs::path frameworkPath() const { return root_ / "framework"; }

    // Writes a one-entry strings table, creating parent folders as needed. Language tests only
    // need the file to exist under the right name, and the bundle test uses it to put a plain file
    // where a folder is expected.
    static void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "\"btn_next\" = \"x\";\n";
    }
    // Starts from the host profile and replaces only the language list, so a second call does not
    // build on the first. TearDown resets the profile.
    static void preferLanguages(std::vector<std::string> languages) {
        plat::DeviceProfile profile = plat::Device::hostProfile();
        profile.preferredLanguages = std::move(languages);
        plat::Device::setProfile(profile);
    }
    // A bundle folder with an empty info file, as a sound bundle has.
    static void makeBundle(const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / plat::Bundle::kInfoFileName) << "{}";
    }
    void useFrameworkBundle() {
        makeBundle(frameworkPath());
        QZVKelvatriApp::setFrameworkBundlePath(frameworkPath().string());
    }

    fs::path root_;
};

TEST_F(KelvatriAppTest, TheApplicationsBundleWinsOverTheLibrarysAndWarningsComeOnlyWithoutEither) {
    struct Case {
        bool ombrelith;
        bool framework;
    };
    // The cases share one process and one scratch folder, so the loop body deletes both bundles
    // and resets the library path before building its own combination.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "ombrelith " << c.ombrelith << " framework " << c.framework);
        fs::remove_all(ombrelithPath());
        fs::remove_all(frameworkPath());
        QZVKelvatriApp::setFrameworkBundlePath((root_ / "no-such-folder").string());
        if (c.ombrelith) makeBundle(ombrelithPath());
        if (c.framework) useFrameworkBundle();

        // The constructor on the next line is what prints the warning, so capturing must already
        // be on. Reading the captured text also ends the capture.
        testing::internal::CaptureStderr();
        QZVKelvatriSDK sdk;
        const std::string warnings = testing::internal::GetCapturedStderr();

        plat::BundleRef bundle = QZVKelvatriApp::sharedInstance()->resourcesBundle();
        const fs::path expected = c.ombrelith ? ombrelithPath() : frameworkPath();
        if (c.ombrelith || c.framework) {
            ASSERT_TRUE(bundle);
            // The expected path is made absolute and normalized because bundlePath() returns that
            // form and the two are compared as plain strings.
            EXPECT_EQ(bundle->bundlePath(), fs::absolute(expected).lexically_normal().string());
            // The native core looks for its models in the same folder.
            EXPECT_EQ(qzx::resourcesBundlePath(), bundle->bundlePath());
            EXPECT_EQ(warnings, "");
        } else {
            // The shared application object still held a bundle from the case before, so this also
            // shows that construction without a default clears the old bundle and the core's path.
            EXPECT_FALSE(bundle);
            EXPECT_EQ(qzx::resourcesBundlePath(), "");
            EXPECT_EQ(warnings, kMissingBundleWarning);
        }
    }
    // A plain file of that name is no bundle.
    fs::remove_all(ombrelithPath());
    touch(ombrelithPath());
    // The library path still names the missing folder from the last case, so there is nothing to
    // fall back on and the result is null.
    EXPECT_FALSE(QZVKelvatriApp::getDefaultResourcesBundle());
}

TEST_F(KelvatriAppTest, AResourcesBundleWithoutUsableInfoIsWarnedAbout) {
    const std::string path = fs::absolute(ombrelithPath()).lexically_normal().string();
    // The three cases are no info file, JSON cut off after the colon, and a complete object. Only
    // the last one is silent.
    const struct {
        const char* info;  // null: no info file
        std::string warning;
    } cases[] = {
        {nullptr, "no Info.json in the bundle"},
        {"{\"CFBundleName\": ", "Info.json is not a JSON object; the bundle has no info"},
        {"{\"CFBundleName\": \"Ombrelith\"}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        fs::remove_all(ombrelithPath());
        fs::create_directories(ombrelithPath());
        if (c.info) std::ofstream(ombrelithPath() / plat::Bundle::kInfoFileName) << c.info;
        testing::internal::CaptureStderr();
        QZVKelvatriSDK sdk;
        const std::string warnings = testing::internal::GetCapturedStderr();
        if (c.warning.empty()) {
            EXPECT_EQ(warnings, "");
        } else {
            // One warning line on standard error, naming the bundle and the problem.
            const std::string tail = "] Resources bundle " + path + ": " + c.warning + "\n";
            // rfind with position 0 can only match at the very start, so this is a prefix test.
            // The function and line details between prefix and tail are left unchecked, as they
            // change with the code.
            EXPECT_EQ(warnings.rfind("[W] func [line::", 0), 0u) << warnings;
            // A fatal check is needed here, because a shorter text would make the unsigned
            // subtraction below wrap around and substr throw.
            ASSERT_GE(warnings.size(), tail.size());
            EXPECT_EQ(warnings.substr(warnings.size() - tail.size()), tail);
            EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1);
        }
        // A bad info file only causes a warning: the bundle is still installed and used.
        EXPECT_EQ(QZVKelvatriApp::sharedInstance()->resourcesBundle()->bundlePath(), path);
    }
}

TEST_F(KelvatriAppTest, ABundleTheApplicationSetBeforeTheLibraryObjectIsKept) {
    // The library's default exists, and the application chose another
    // before any screen made the library object.
    makeBundle(ombrelithPath());
    const fs::path own = root_ / "own.bundle";
    makeBundle(own);
    const std::string ownPath = fs::absolute(own).lexically_normal().string();
    const std::shared_ptr<QZVKelvatriApp> app = QZVKelvatriApp::sharedInstance();
    // Setting a bundle this way also marks it as the application's choice, and that mark is what
    // keeps later library objects from replacing it.
    app->setResourcesBundle(plat::Bundle::bundleWithPath(own.string()));
    EXPECT_TRUE(app->hasApplicationResourcesBundle());

    testing::internal::CaptureStderr();
    QZVKelvatriSDK::sharedInstance();  // as an overlay or a runner makes it
    // The shared object may exist already from earlier code, so a second, separate one makes sure
    // that a constructor really runs while the choice stands.
    QZVKelvatriSDK again;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(app->resourcesBundle());
    EXPECT_EQ(app->resourcesBundle()->bundlePath(), ownPath);
    EXPECT_EQ(qzx::resourcesBundlePath(), ownPath);
    // While the application's choice stands, a default is refused with false and nothing changes,
    // even when the default offered is null.
    EXPECT_FALSE(app->setDefaultResourcesBundle(nullptr));
    EXPECT_EQ(app->resourcesBundle()->bundlePath(), ownPath);

    // Giving the choice back lets the library's default in again.
    app->setResourcesBundle(nullptr);
    EXPECT_FALSE(app->hasApplicationResourcesBundle());
    QZVKelvatriSDK defaults;
    ASSERT_TRUE(app->resourcesBundle());
    EXPECT_EQ(app->resourcesBundle()->bundlePath(), fs::absolute(ombrelithPath()).lexically_normal().string());
    // Installing a default does not set the mark, so a later default can still replace it.
    EXPECT_FALSE(app->hasApplicationResourcesBundle());
}

TEST_F(KelvatriAppTest, DefaultLanguageFollowsTheTablesOfTheDefaultBundle) {
    struct Case {
        std::vector<std::string> preferred;
        std::vector<std::string> tables;  // in Ombrelith.bundle
        const char* language;
    };
    // Prefixes are tried from longest to shortest: "de-AT-x" with tables de and de-AT gives
    // "de-AT", and with only de it gives "de". Only the first preferred language counts, so
    // "de-AT" followed by "fr" stays German even when only a French table exists. An empty list or
    // an unusable code gives "en".
    const Case cases[] = {
        {{"de-AT-x"}, {"de"}, "de"},
        {{"de-AT-x"}, {"de", "de-AT"}, "de-AT"},
        {{"pt-BR"}, {"pt-BR", "pt"}, "pt-BR"},
        {{"pt-BR"}, {"pt"}, "pt"},
        {{"de-AT", "fr"}, {"fr"}, "de"},  // no table for any prefix: the shortest prefix stays
        {{}, {"de"}, "en"},
        // A code that is no file name is never looked up.
        {{"../de"}, {"de"}, "en"},
        {{"de/../x"}, {"de"}, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.preferred.empty() ? "(none)" : c.preferred.front()));
        fs::remove_all(ombrelithPath());
        fs::create_directories(ombrelithPath());
        for (const std::string& table : c.tables) touch(ombrelithPath() / (table + ".strings"));
        preferLanguages(c.preferred);
        // A new object for each case keeps the language of one case from leaking into the next.
        QZVKelvatriApp app;
        app.setDefaultLanguage();
        EXPECT_EQ(app.language(), c.language);
    }

    // Only the default bundle counts, not the application's custom one.
    fs::remove_all(ombrelithPath());
    fs::create_directories(ombrelithPath());
    fs::create_directories(root_ / "custom");
    touch(root_ / "custom" / "it.strings");
    preferLanguages({"it-CH"});
    QZVKelvatriApp app;
    app.setCustomResourcesBundle(plat::Bundle::bundleWithPath((root_ / "custom").string()));
    app.setDefaultLanguage();
    EXPECT_EQ(app.language(), "it");
}

TEST_F(KelvatriAppTest, SetLanguageAcceptsOnlyCodesThatNameATable) {
    preferLanguages({"hr-HR"});
    QZVKelvatriApp app;
    app.setLanguage("sr_Latn-RS");
    EXPECT_EQ(app.language(), "sr_Latn-RS");
    // The rejected codes contain a slash, a dot, a space or a letter outside ASCII, while the
    // accepted one above shows that underscores, hyphens and capitals are fine.
    for (const char* bad : {"../../etc/passwd", "de.strings", "de AT", "de/x", "ä"}) {
        try {
            app.setLanguage(bad);
            // Without this line, a call that throws nothing would pass unnoticed.
            ADD_FAILURE() << bad << " was accepted";
        } catch (const QZVException& e) {
            EXPECT_EQ(e.name(), "QZX(InvalidArgumentException)");
        }
        // A rejected code must leave the earlier language in place, so the check has to come
        // before the value is stored.
        EXPECT_EQ(app.language(), "sr_Latn-RS");
    }
    app.setLanguage("");  // no language: the default one
    // The default comes from "hr-HR". The scratch bundle has no tables, so the shortest prefix,
    // "hr", is used.
    EXPECT_EQ(app.language(), "hr");
}

// Records what the stacks do to the status bar.
class RecordingStatusBar : public QZVStatusBarHost {
public:
    int statusBarStyle() const override { return style; }
    void setStatusBarStyle(int s, bool animated) override {
        style = s;
        // The animation flags are kept in call order, so a test can check how the bar was changed
        // as well as its final state.
        styleAnimations.push_back(animated);
    }
    bool isStatusBarHidden() const override { return hidden; }
    void setStatusBarHidden(bool h, int animation) override {
        hidden = h;
        hiddenAnimations.push_back(animation);
    }

    int style = QZVStatusBarStyleDefault;
    bool hidden = false;
    std::vector<bool> styleAnimations;
    std::vector<int> hiddenAnimations;
};

// A push saves the current value and then sets the new one, and a pop puts the saved value back.
// The change is animated only if the value differs: pushing light twice from default saves 0 and 1
// and animates just the first push, then the first pop goes from light to light without animation
// and the second returns to default with it.
TEST_F(KelvatriAppTest, StatusBarStacksRestoreWhatWasThere) {
    QZVKelvatriApp app;
    auto bar = std::make_shared<RecordingStatusBar>();
    app.setStatusBarHost(bar);

    app.pushStatusBarStyle(QZVStatusBarStyleLightContent);
    app.pushStatusBarStyle(QZVStatusBarStyleLightContent);
    EXPECT_EQ(app.stack(), (std::vector<int>{0, 1}));
    app.popStatusBarStyle();
    EXPECT_EQ(bar->style, QZVStatusBarStyleLightContent);
    app.popStatusBarStyle();
    EXPECT_EQ(bar->style, QZVStatusBarStyleDefault);
    EXPECT_EQ(bar->styleAnimations, (std::vector<bool>{true, false, false, true}));
    app.popStatusBarStyle();  // empty: nothing happens
    EXPECT_EQ(bar->styleAnimations.size(), 4u);

    app.pushStatusBarHidden(true);
    app.pushStatusBarHidden(true);
    app.popStatusBarHidden();
    app.popStatusBarHidden();
    // The third pop finds an empty stack and must not reach the host, so only four animations are
    // recorded for five calls.
    app.popStatusBarHidden();
    EXPECT_FALSE(bar->hidden);
    EXPECT_EQ(bar->hiddenAnimations, (std::vector<int>{QZVStatusBarAnimationFade, QZVStatusBarAnimationNone,
                                                       QZVStatusBarAnimationNone, QZVStatusBarAnimationFade}));
    EXPECT_TRUE(app.statusBarHiddenStack().empty());
}

TEST_F(KelvatriAppTest, HelpShownIsKeptInTheUserDefaults) {
    QZVKelvatriApp app;
    EXPECT_FALSE(app.isHelpShown());
    app.setHelpShown(true);
    // A later run reads the same file.
    plat::UserDefaults later((root_ / "defaults.json").string());
    EXPECT_TRUE(later.boolForKey("helpShownKey"));
    // A new application object sees the mark too, so it lives in the defaults and not in the
    // object.
    EXPECT_TRUE(QZVKelvatriApp().isHelpShown());
}

TEST(QZVKelvatriSDK, VersionAndSingletons) {
    EXPECT_EQ(QZVKelvatriSDK::buildVersionString(), QZVKelvatriSDK::kBuildVersion);
    // Comparing the returned pointers checks that both calls give the same object, not merely
    // equal ones.
    EXPECT_EQ(QZVKelvatriApp::sharedInstance(), QZVKelvatriApp::sharedInstance());
    EXPECT_FALSE(QZVKelvatriApp::sharedInstance()->language().empty());
    EXPECT_EQ(QZVRenderingContextManager::sharedManager(), QZVRenderingContextManager::sharedManager());
}

// Counts how often the base class calls its two hooks, which is what tells a real set-up or
// tear-down from a call that only moves the counter.
class CountingObject : public QZVCountedObject {
public:
    int initialized = 0;
    int terminated = 0;

protected:
    void initializeInternal() override { ++initialized; }
    void terminateInternal() override { ++terminated; }
};

// Traced through, the count goes 1, 2, 1, 0. Set-up runs on the step from 0 to 1 and tear-down on
// the step from 1 to 0, so callers must pair their calls.
TEST(QZVCountedObject, OnlyTheFirstAndTheLastCallDoTheWork) {
    CountingObject object;
    object.initialize();
    object.initialize();
    object.terminate();
    EXPECT_EQ(object.initialized, 1);
    EXPECT_EQ(object.terminated, 0);
    object.terminate();
    EXPECT_EQ(object.terminated, 1);
    EXPECT_EQ(object.count(), 0);
    // Reaching zero is not final: the next initialize() runs the set-up again, so the hooks must
    // be written to work more than once.
    object.initialize();
    EXPECT_EQ(object.initialized, 2);
}

}  // namespace
