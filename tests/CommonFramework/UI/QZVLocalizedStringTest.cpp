/*
 * Checks how a text key becomes a text: which table wins, what shows when none has the key, and
 * that a change of language takes effect at the next lookup. The tests write small strings files
 * into temporary bundles and hang them on the application object, then look keys up one by one.
 * The last test reads the library's own sources and tables instead, to find keys that lack a
 * translation.
 */
#include "CommonFramework/UI/QZVLocalizedString.h"

#include <regex>
#include <set>

#include "UITestSupport.h"
#include "platform/foundation/StringsTable.h"

namespace {

class LocalizedStringTest : public ScreenTest {};

TEST_F(LocalizedStringTest, CustomTableThenCustomBundleThenLibraryTable) {
    const std::string main = folder("main");
    // The two tables overlap on purpose. btn_next is in both, so the main bundle's table has to
    // win. continue maps to itself here and to "Go on" in the custom bundle, so it must be passed
    // over once and then found.
    write(main + "/Overrides.strings", "\"btn_next\" = \"Main next\";\n\"continue\" = \"continue\";\n");
    const std::string custom = folder("custom");
    write(custom + "/en.strings",
          "\"btn_next\" = \"Custom next\";\n\"varnell_close\" = \"Custom close\";\n\"continue\" = \"Go on\";\n"
          "\"varnell_align_message\" = \"varnell_align_message\";\n");
    plat::Bundle::setMainBundle(plat::Bundle::bundleWithPath(main));
    app->setCustomResourcesBundle(plat::Bundle::bundleWithPath(custom));

    // Found in the custom bundle, while the next key is in neither written table and comes from
    // the library's.
    EXPECT_EQ(QZVLocalizedString("varnell_close"), "Custom close");
    EXPECT_EQ(QZVLocalizedString("qzx_action_hold_steady"), "Hold steady");
    // From here the named table in the main bundle comes before the custom bundle.
    app->setCustomLocalizationFileName("Overrides");
    EXPECT_EQ(QZVLocalizedString("btn_next"), "Main next");
    // A translation equal to its key falls through to the next level.
    EXPECT_EQ(QZVLocalizedString("continue"), "Go on");
    EXPECT_EQ(QZVLocalizedString("varnell_align_message"), "Align the document with the frame");
}

// An unknown key, a bundle without tables and no bundle at all end the same way, so a lookup gives
// visible text in all three cases.
TEST_F(LocalizedStringTest, MissingTextShowsTheKeyInBrackets) {
    EXPECT_EQ(QZVLocalizedString("no_such_key"), "[[no_such_key]]");
    app->setResourcesBundle(plat::Bundle::bundleWithPath(folder("empty")));
    EXPECT_EQ(QZVLocalizedString("btn_next"), "[[btn_next]]");
    app->setResourcesBundle(nullptr);
    EXPECT_EQ(QZVLocalizedString("btn_next"), "[[btn_next]]");
}

TEST_F(LocalizedStringTest, LanguageIsReadAtEveryLookup) {
    EXPECT_EQ(QZVLocalizedString("btn_next"), "Next");
    app->setLanguage("de");
    EXPECT_EQ(QZVLocalizedString("btn_next"), "Weiter");
    app->setLanguage("fr");
    EXPECT_EQ(QZVLocalizedString("btn_next"), "Suivant");
    app->setLanguage("es");
    EXPECT_EQ(QZVLocalizedString("btn_next"), "Siguiente");
}

// Every key the screens' code asks for, and every key of the screens' texts,
// is in every language table of the bundle.
TEST_F(LocalizedStringTest, EveryTableHasEveryKeyTheScreensUse) {
    // The scan below adds to these keys. A set is used because both may name the same key, which
    // then needs checking once.
    std::set<std::string> keys = {"varnell_id_position_tooltip", "qzx_tooltip_glare", "btn_next", "continue",
                                  "qzx_action_searching_document", "qzx_action_hold_steady", "qzx_dravik_camera_high",
                                  "varnell_camera_permission_denied", "varnell_close",
                                  "varnell_grant_camera_permission_button_title", "varnell_align_message"};
    // The raw string has its own delimiter because the pattern itself contains a bracket followed
    // by a quote, which would end a plain one. Only calls with a literal key match, and group 1 is
    // the key.
    const std::regex call(R"re(QZVLocalizedString\("([^"]+)"\))re");
    size_t asked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KELVATRI_SOURCE_DIR "/CommonFramework")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The iterator points into text and call, so both have to outlive the loop.
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            keys.insert((*it)[1].str());
            ++asked;
        }
    }
    // Counts calls, repeats included. Without this floor, a scan that found no sources would let
    // the test pass having checked just the fixed list.
    EXPECT_GE(asked, 6u);  // the settings and subviews ask for their texts by literal key
    for (const char* language : {"en", "de", "fr", "es"}) {
        const auto table = plat::StringsTable::load(std::string(KELVATRI_SOURCE_DIR "/resources/") + language + ".strings");
        ASSERT_TRUE(table) << language;
        for (const std::string& key : keys) {
            // The lookup skips a translation equal to its key, so such an entry counts as missing,
            // as does an empty one.
            const std::string* value = table->find(key);
            EXPECT_TRUE(value && !value->empty() && *value != key) << language << ": " << key;
        }
    }
}

}  // namespace
