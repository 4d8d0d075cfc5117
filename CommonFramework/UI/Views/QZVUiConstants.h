#pragma once
// Sizes and fonts of the camera screens' decorations, one value for phones
// and one for tablets, and the one process-wide skin colour.

#include <optional>

#include <opencv2/core/types.hpp>

#include "platform/graphics/Color.h"
#include "platform/ui/Font.h"

class QZVUiConstants {
public:
    /// True when the device is a tablet (user-interface idiom 1).
    static bool isTabletIdiom();

    static plat::Font getToastFont();
    static int getViewfinderBaseLength();
    static int getViewfinderBaseWidth();
    static int getViewfinderMargin();
    static int getHudMargin();
    static plat::Font getHelpButtonFont();
    static double getHelpToolbarHeight();
    static double getHelpBarButtonHeight();
    static double getHelpBarButtonWidth();
    /// Centres the bar buttons in the toolbar: (toolbar - button height) / 2.
    static double getHelpBarButtonMargin();
    static plat::Font getHelpImageLabelFont();
    static double getHelpImageLabelMargin();
    /// At the origin; the size as given on phones, 1.5 times it on tablets.
    static cv::Rect2d getHelpImageBaseFrameForSize(cv::Size2d size);

    /// The platform's named colours that decorations use.
    static plat::Color systemGreen() { return plat::Color::rgba8(52, 199, 89); }
    static plat::Color systemRed() { return plat::Color::rgba8(255, 59, 48); }
    static plat::Color systemYellow() { return plat::Color::rgba8(255, 204, 0); }

    /// The skin colour; empty until set.
    static std::optional<plat::Color> getSkinColor();
    static void setSkinColor(std::optional<plat::Color> color);
};
