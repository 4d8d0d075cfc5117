/*
 * Checks the settings objects that configure the overlays: their defaults, how texts that were
 * never set follow the library language, and what a copy carries over. Defaults depend on the
 * device model and the resource bundle, so tests swap those before building the settings. Language
 * belongs to the whole library and not to one settings object, so a change made through one shows
 * in the others.
 */
#include "CommonFramework/UI/Settings/QZVOverlaySettings.h"

#include "UITestSupport.h"
#include "platform/device/Device.h"

namespace {

class OverlaySettingsTest : public ScreenTest {
protected:
    void TearDown() override {
        // Undoes useModel(), whose profile would otherwise stay in force for later tests in the
        // process.
        plat::Device::resetProfile();
        ScreenTest::TearDown();
    }
    // Starts from the host's profile and changes only the machine name. Call it before building
    // the settings that are to see the model.
    static void useModel(const std::string& machine) {
        plat::DeviceProfile profile = plat::Device::hostProfile();
        profile.machine = machine;
        plat::Device::setProfile(profile);
    }
};

TEST_F(OverlaySettingsTest, BaseDefaults) {
    useModel("iPhone10,3");  // notched model
    QZVBaseOverlaySettings notched;
    EXPECT_TRUE(notched.showStatusBar());
    useModel("iPhone9,1");
    QZVBaseOverlaySettings plain;
    EXPECT_FALSE(plain.showStatusBar());
    EXPECT_FALSE(plain.autorotateOverlay());
    EXPECT_TRUE(plain.displayCancelButton());
    EXPECT_TRUE(plain.displayTorchButton());
    // Orientation masks have bit n set for orientation n, so 2 is 1 << 1, portrait alone. The 24
    // used further down is 8 + 16, both landscapes.
    EXPECT_EQ(plain.supportedOrientations(), 2u);
    ASSERT_TRUE(plain.soundFilePath());
    EXPECT_EQ(*plain.soundFilePath(), std::string(KELVATRI_SOURCE_DIR) + "/resources/JQVbeep.wav");
    ASSERT_TRUE(plain.cameraSettings());

    app->setResourcesBundle(plat::Bundle::bundleWithPath(folder("empty")));
    // A bundle that lacks the sound file gives no path at all, not a path to a missing file.
    EXPECT_FALSE(QZVBaseOverlaySettings().soundFilePath());

    QZVDocumentCaptureOverlaySettings capture;
    EXPECT_EQ(capture.backgroundColor(), (plat::Color{0.282f, 0.698f, 0.91f, 1.0f}));
    EXPECT_DOUBLE_EQ(capture.alphaOpacity(), 0.35);
    QZVFieldByFieldOverlaySettings fields(std::make_shared<QZVFieldByFieldOverlaySettings::ScanElements>());
    ASSERT_TRUE(fields.scanResultViewColor());
    // This number and the next are single-precision values written out as doubles, so a rounded
    // 0.855 or 0.7 would fail.
    EXPECT_DOUBLE_EQ(fields.scanResultViewColor()->green, 0.8549019694328308);
    EXPECT_DOUBLE_EQ(fields.scanResultViewColor()->alpha, 0.699999988079071);
}

// A text that was never set is looked up when it is read, so it changes with the language. Setting
// one pins it, and setting nullopt lets it follow the language again.
TEST_F(OverlaySettingsTest, UnsetTextsFollowTheLibraryLanguage) {
    QZVFieldByFieldOverlaySettings a(nullptr);
    QZVDocumentOverlaySettings b;
    EXPECT_EQ(a.nextButtonDescriptionText(), "Next");
    b.setLanguage("de");
    // The language was set through b and is read back through a.
    EXPECT_EQ(a.language(), "de");
    EXPECT_EQ(a.nextButtonDescriptionText(), "Weiter");
    EXPECT_EQ(a.nextButtonLastDescriptionText(), "Fortfahren");
    a.setNextButtonDescriptionText("Vor");
    EXPECT_EQ(a.nextButtonDescriptionText(), "Vor");
    a.setNextButtonDescriptionText(std::nullopt);
    EXPECT_EQ(a.nextButtonDescriptionText(), "Weiter");
    EXPECT_EQ(b.glareStatusMessage(), "Neigen Sie das Dokument leicht, um die Spiegelung zu entfernen");
}

// Copying differs by class and by field: some values travel, some fall back to their defaults. The
// casts check that copy(), which hands back a more general type, made an object of the source's
// own class.
TEST_F(OverlaySettingsTest, CopiesKeepWhatTheirClassesCopy) {
    QZVBarcodeOverlaySettings barcode;
    barcode.setDisplayViewfinder(false);
    barcode.setSupportedOrientations(24);
    barcode.setSoundFilePath("/sounds/ping.wav");
    barcode.cameraSettings()->setCameraPreset(QZVCameraPreset1080p);
    auto barcodeCopy = std::dynamic_pointer_cast<QZVBarcodeOverlaySettings>(barcode.copy());
    ASSERT_TRUE(barcodeCopy);
    EXPECT_FALSE(barcodeCopy->displayViewfinder());
    EXPECT_EQ(barcodeCopy->supportedOrientations(), 24u);
    EXPECT_EQ(barcodeCopy->soundFilePath(), "/sounds/ping.wav");
    EXPECT_EQ(barcodeCopy->cameraSettings()->cameraPreset(), QZVCameraPreset1080p);
    // The preset is equal but the object is another one, so changing the copy's camera settings
    // leaves the original's alone.
    EXPECT_NE(barcodeCopy->cameraSettings(), barcode.cameraSettings());

    QZVDocumentOverlaySettings document;
    document.setGlareStatusMessage("Glare!");
    document.setShowTooltip(false);
    auto documentCopy = std::dynamic_pointer_cast<QZVDocumentOverlaySettings>(document.copy());
    ASSERT_TRUE(documentCopy);
    // The glare message set above is not carried over, so the copy shows the library's text, while
    // showTooltip is.
    EXPECT_EQ(documentCopy->glareStatusMessage(), "Tilt the document slightly to remove the glare");
    EXPECT_FALSE(documentCopy->showTooltip());
    // The unset tooltip was copied as read, so it keeps the language of the copy's moment.
    app->setLanguage("fr");
    EXPECT_EQ(documentCopy->tooltipText(), "Place the front of the document inside the frame");
    EXPECT_EQ(document.tooltipText(), "Placez le recto du document dans le cadre");

    QZVFieldByFieldOverlaySettings fields(std::make_shared<QZVFieldByFieldOverlaySettings::ScanElements>());
    fields.setConsecutiveScanThreshold(3);
    fields.setOutputSuccessfulImages(true);
    auto fieldsCopy = std::dynamic_pointer_cast<QZVFieldByFieldOverlaySettings>(fields.copy());
    ASSERT_TRUE(fieldsCopy);
    // The scan elements and the result colour were present in the source and are absent from the
    // copy, so code that works on a copy has to supply them again.
    EXPECT_FALSE(fieldsCopy->scanElements());
    EXPECT_FALSE(fieldsCopy->scanResultViewColor());
    EXPECT_EQ(fieldsCopy->consecutiveScanThreshold(), 3);
    EXPECT_TRUE(fieldsCopy->outputSuccessfulImages());
    // French, because the language was already switched when this copy was made.
    EXPECT_EQ(fieldsCopy->nextButtonDescriptionText(), "Suivant");

    QZVDocumentCaptureOverlaySettings capture;
    capture.setAlphaOpacity(0.5);
    capture.setBorderColor(plat::Color::white());
    auto captureCopy = std::dynamic_pointer_cast<QZVDocumentCaptureOverlaySettings>(capture.copy());
    ASSERT_TRUE(captureCopy);
    EXPECT_DOUBLE_EQ(captureCopy->alphaOpacity(), 0.5);
    EXPECT_EQ(captureCopy->borderColor(), plat::Color::white());
}

}  // namespace
