/*
 * Compares interface sizes and fonts for a phone and a tablet profile, then checks a camera button
 * that uses device-dependent fonts. The constants are read after each profile change, so they have
 * to follow the current device and not a value stored earlier. The button tests cover its two ways
 * of creation, its reaction to touches and disabling, and the size it gives itself around a title
 * and an image. The skin colour is shared by the whole process, so its test resets it before and
 * after.
 */
#include "CommonFramework/UI/Views/QZVUiConstants.h"
#include "CommonFramework/UI/Views/QZVCameraButton.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/buffers/Image.h"

namespace {

using QZVUiConstantsTest = UiClockTest;

TEST_F(QZVUiConstantsTest, PhoneAndTabletValues) {
    // One row holds every expected value for a device. Field order must match the initialisers
    // below, as they are filled in by position.
    struct Row {
        const char* machine;
        double toast, helpFont, toolbar, barHeight, barWidth, barMargin, labelFont, labelMargin, scale;
        int length, width, margin, hud;
    };
    const Row rows[] = {
        {"iPhone9,3", 16, 14, 44, 28, 90, 8, 17, 20, 1.0, 60, 4, 12, 8},
        {"iPad7,3", 23, 16, 52, 32, 106, 10, 24, 150, 1.5, 90, 6, 18, 12},
    };
    for (const Row& r : rows) {
        // Adds the machine name to a failure message, which would otherwise not tell which row was
        // being checked.
        SCOPED_TRACE(r.machine);
        useDevice(r.machine);
        EXPECT_EQ(QZVUiConstants::getToastFont(), plat::Font::systemFont(r.toast));
        EXPECT_EQ(QZVUiConstants::getHelpButtonFont(), plat::Font::boldSystemFont(r.helpFont));
        EXPECT_EQ(QZVUiConstants::getHelpImageLabelFont(), plat::Font::systemFont(r.labelFont));
        EXPECT_EQ(QZVUiConstants::getViewfinderBaseLength(), r.length);
        EXPECT_EQ(QZVUiConstants::getViewfinderBaseWidth(), r.width);
        EXPECT_EQ(QZVUiConstants::getViewfinderMargin(), r.margin);
        EXPECT_EQ(QZVUiConstants::getHudMargin(), r.hud);
        EXPECT_EQ(QZVUiConstants::getHelpToolbarHeight(), r.toolbar);
        EXPECT_EQ(QZVUiConstants::getHelpBarButtonHeight(), r.barHeight);
        EXPECT_EQ(QZVUiConstants::getHelpBarButtonWidth(), r.barWidth);
        EXPECT_EQ(QZVUiConstants::getHelpBarButtonMargin(), r.barMargin);
        EXPECT_EQ(QZVUiConstants::getHelpImageLabelMargin(), r.labelMargin);
        // The frame starts at the origin with both sides scaled: 100 x 40 stays as it is on the
        // phone and becomes 150 x 60 on the tablet.
        EXPECT_EQ(QZVUiConstants::getHelpImageBaseFrameForSize({100, 40}),
                  cv::Rect2d(0, 0, 100 * r.scale, 40 * r.scale));
    }
}

TEST_F(QZVUiConstantsTest, SkinColourIsEmptyUntilSetAndKeepsTheLastOne) {
    // Clears the shared colour first, so the result does not depend on which tests ran before.
    QZVUiConstants::setSkinColor(std::nullopt);
    EXPECT_FALSE(QZVUiConstants::getSkinColor());
    QZVUiConstants::setSkinColor(plat::Color::rgba(1, 0, 0));
    QZVUiConstants::setSkinColor(plat::Color::rgba(0, 0, 1));
    EXPECT_EQ(QZVUiConstants::getSkinColor(), plat::Color::rgba(0, 0, 1));
    // Leaves no colour behind for later tests in the same process.
    QZVUiConstants::setSkinColor(std::nullopt);
}

using QZVCameraButtonTest = UiClockTest;

TEST_F(QZVCameraButtonTest, AppearanceOfTheTwoInitialisers) {
    auto plain = QZVCameraButton::create();
    // Created without a frame, the button has no height to round. Setting a frame recomputes the
    // radius as half the height, 30 / 2 = 15.
    EXPECT_EQ(plain->layer()->cornerRadius(), 0);
    EXPECT_EQ(plain->titleColor(plat::ControlStateNormal), plat::Color::black());
    EXPECT_EQ(plain->backgroundColor(), plat::Color::white(1, 0.6));
    EXPECT_EQ(plain->alpha(), 0.8);
    EXPECT_EQ(plain->layer()->borderWidth(), 1);
    EXPECT_EQ(plain->titleFont(), plat::Font::boldSystemFont(14));
    plain->setFrame({0, 0, 80, 30});
    EXPECT_EQ(plain->layer()->cornerRadius(), 15);

    auto framed = QZVCameraButton::create({0, 0, 100, 44});
    EXPECT_EQ(framed->layer()->cornerRadius(), 22);
    // Creation with a frame leaves the title colour at the default of a plain button, while
    // creation without one sets black.
    EXPECT_EQ(framed->titleColor(plat::ControlStateNormal), plat::Button().titleColor(plat::ControlStateNormal));

    useDevice("iPad7,3");
    EXPECT_EQ(QZVCameraButton::create()->titleFont(), plat::Font::boldSystemFont(16));
}

TEST_F(QZVCameraButtonTest, TouchesLightenItAndDisablingDimsIt) {
    auto b = QZVCameraButton::create({0, 0, 100, 40});
    // Two opacities are involved: touches change that of the background, 0.6 to 1.0 and back,
    // while enabling changes the alpha of the whole view.
    b->sendActions(plat::ControlEventTouchDown);
    EXPECT_EQ(b->backgroundColor(), plat::Color::white(1, 1.0));
    // Lifting the finger outside the button must restore the background too, or it would stay
    // bright after an abandoned touch.
    b->sendActions(plat::ControlEventTouchUpOutside);
    EXPECT_EQ(b->backgroundColor(), plat::Color::white(1, 0.6));
    b->setEnabled(false);
    EXPECT_EQ(b->alpha(), 0.5);
    b->setEnabled(true);
    EXPECT_EQ(b->alpha(), 0.8);
    b->setTitle("Done", plat::ControlStateHighlighted);
    EXPECT_EQ(b->titleColor(plat::ControlStateHighlighted), plat::Color::black());
}

TEST_F(QZVCameraButtonTest, SizeToFitAddsMarginsAndInsetsOnlyWithAnImage) {
    auto text = QZVCameraButton::create({5, 7, 10, 10});
    text->setTitle("Torch");
    text->sizeToFit();
    const cv::Rect2d tf = text->frame();
    EXPECT_EQ(tf.x, 5);
    EXPECT_EQ(tf.y, 7);
    EXPECT_EQ(text->titleEdgeInsets, plat::EdgeInsets{});
    EXPECT_EQ(text->imageEdgeInsets, plat::EdgeInsets{});
    // Takes the margins off again to get the bare title size, which the button with an image
    // reuses below for the same title.
    const double titleWidth = tf.width - 24;
    const double titleHeight = tf.height - 16;
    EXPECT_GT(titleWidth, 0);
    EXPECT_EQ(text->layer()->cornerRadius(), tf.height / 2);

    auto withImage = QZVCameraButton::create({0, 0, 10, 10});
    withImage->setTitle("Torch");
    // The matrix takes rows before columns, so the image is 20 wide and 50 high.
    withImage->setImage(plat::Image::create(cv::Mat(50, 20, CV_8UC4, cv::Scalar::all(255))));
    withImage->sizeToFit();
    // The image adds its own 20 and another 12 to the usual 24, which makes 36 + 20. The height
    // follows the taller of title and image, plus 16.
    EXPECT_DOUBLE_EQ(withImage->frame().width, titleWidth + 36 + 20);
    EXPECT_DOUBLE_EQ(withImage->frame().height, std::max(titleHeight, 50.0) + 16);
    // The insets run top, left, bottom, right: the title moves right by 12 and the image left by
    // 6, which parts the two.
    EXPECT_EQ(withImage->titleEdgeInsets, (plat::EdgeInsets{0, 12, 0, 0}));
    EXPECT_EQ(withImage->imageEdgeInsets, (plat::EdgeInsets{0, -6, 0, 0}));
}

}  // namespace
