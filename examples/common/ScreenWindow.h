#pragma once
// How the live examples show a scanning screen: as the root of a window,
// which makes it appear and lays it out before every picture, whether the
// window is on the desktop (--window) or only drawn for a snapshot.

#include <cstdio>
#include <memory>
#include <string>

#include "CommonFramework/Camera/QZVCameraView.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "platform/ui/ScreenHost.h"
#include "platform/ui/TreeRenderer.h"
#include "platform/ui/Window.h"

namespace example {

struct ScreenWindow {
    std::shared_ptr<plat::Window> root;
    /// The desktop window; null without --window or without a display.
    std::unique_ptr<plat::ScreenHost> host;
};

/// Makes `screen` the root of a window of `size` points, which makes it
/// appear (the camera starts). With `onDesktop` the window is also opened on
/// the desktop; when no display can be opened that is said on standard error
/// and the program goes on without it.
inline ScreenWindow showScreen(const char* program, const std::shared_ptr<QZVRecognizerRunnerViewController>& screen,
                               cv::Size2d size, bool onDesktop) {
    ScreenWindow shown;
    screen->view()->setFrame({0, 0, size.width, size.height});
    shown.root = plat::Window::create(size);
    if (onDesktop) {
        shown.host = std::make_unique<plat::ScreenHost>(shown.root, program);
        if (!shown.host->open()) {
            std::fprintf(stderr, "%s: --window: no display can be opened; going on without a window\n", program);
            shown.host.reset();
        }
    }
    shown.root->setRootViewController(screen);
    shown.root->layoutTree();
    return shown;
}

/// Whether `layer` or a layer under it is animating, leaving out `ignored`.
inline bool animating(const plat::Layer& layer, const plat::Layer* ignored) {
    if (&layer == ignored) return false;
    if (layer.animationCount() > 0) return true;
    for (const plat::LayerRef& sub : layer.sublayers())
        if (animating(*sub, ignored)) return true;
    return false;
}

/// The screen has settled: the camera picture has faded in completely, the
/// overlay shows and nothing on it moves, save `ignored` (a view that moves
/// for as long as it shows, like a spinning button).
inline bool screenSettled(const QZVRecognizerRunnerViewController& screen, const plat::View* ignored = nullptr) {
    const auto& camera = screen.cameraView();
    const auto& overlay = screen.overlayViewController();
    if (!camera || !overlay || overlay->view()->isHidden()) return false;
    const plat::Layer& preview = *camera->layer();
    if (preview.animationCount() > 0 || preview.presentation().opacity < 1.0) return false;
    return !animating(*overlay->view()->layer(), ignored ? ignored->layer().get() : nullptr);
}

/// Writes the window's picture as a PNG, laid out as the window shows it.
inline bool writeSnapshot(ScreenWindow& shown, const std::string& path) {
    shown.root->layoutTree();
    return plat::TreeRenderer::writePng(*shown.root, path, 1.0, plat::Color::black());
}

}  // namespace example
