/*
 * Picks between a phone and a tablet value at every call, asking the device each time, so no size
 * is cached. Some measures are derived from others or scaled by a picked factor. The skin colour
 * is independent of the device: one optional value for the process, read and written under a
 * mutex.
 */
#include "CommonFramework/UI/Views/QZVUiConstants.h"

#include <mutex>

#include "CommonFramework/API/Utils/DeviceInfo.h"

namespace {

// The phone value comes first. Both arguments must have the same type, so a pair is written as two
// ints or two doubles.
template <typename T>
T pick(T phone, T tablet) {
    return QZVUiConstants::isTabletIdiom() ? tablet : phone;
}

// A local static is built at first use, so the mutex is ready even for calls made during static
// initialisation.
std::mutex& skinMutex() {
    static std::mutex m;
    return m;
}

std::optional<plat::Color>& skinSlot() {
    static std::optional<plat::Color> color;
    return color;
}

}  // namespace

bool QZVUiConstants::isTabletIdiom() { return DeviceInfo::currentDevice().qzx_isDeviceiPad(); }

plat::Font QZVUiConstants::getToastFont() { return plat::Font::systemFont(pick(16.0, 23.0)); }
int QZVUiConstants::getViewfinderBaseLength() { return pick(60, 90); }
int QZVUiConstants::getViewfinderBaseWidth() { return pick(4, 6); }
int QZVUiConstants::getViewfinderMargin() { return pick(12, 18); }
int QZVUiConstants::getHudMargin() { return pick(8, 12); }
plat::Font QZVUiConstants::getHelpButtonFont() { return plat::Font::boldSystemFont(pick(14.0, 16.0)); }
double QZVUiConstants::getHelpToolbarHeight() { return pick(44.0, 52.0); }
double QZVUiConstants::getHelpBarButtonHeight() { return pick(28.0, 32.0); }
double QZVUiConstants::getHelpBarButtonWidth() { return pick(90.0, 106.0); }
// On phones (44 - 28) / 2 = 8, on tablets (52 - 32) / 2 = 10.
double QZVUiConstants::getHelpBarButtonMargin() { return (getHelpToolbarHeight() - getHelpBarButtonHeight()) / 2; }
plat::Font QZVUiConstants::getHelpImageLabelFont() { return plat::Font::systemFont(pick(17.0, 24.0)); }
double QZVUiConstants::getHelpImageLabelMargin() { return pick(20.0, 150.0); }

cv::Rect2d QZVUiConstants::getHelpImageBaseFrameForSize(cv::Size2d size) {
    const double f = pick(1.0, 1.5);
    return {0, 0, size.width * f, size.height * f};
}

std::optional<plat::Color> QZVUiConstants::getSkinColor() {
    std::lock_guard lock(skinMutex());
    // The returned copy is made before the lock is released.
    return skinSlot();
}

void QZVUiConstants::setSkinColor(std::optional<plat::Color> color) {
    std::lock_guard lock(skinMutex());
    skinSlot() = color;
}
