/*
 * Converts points between a view's coordinates and the normalised 0 to 1 coordinates of a camera
 * frame, allowing for orientation and for how the video gravity fits the frame into the view. Each
 * public conversion first classifies the interface orientation against the video orientation. It
 * then picks the aligned formulas or the quarter-turn ones, and half-turns the input point where
 * needed, so two sets of formulas serve four relations. Nothing is stored between calls: the
 * result depends only on the arguments.
 */
#include "CommonFramework/Camera/QZVCameraOrientationHelper.h"

#include <algorithm>

#include "core/runtime/Log.h"
#include "platform/capture/CaptureVideoPreviewLayer.h"

namespace {

// Also guards the table lookups below, which index with the value minus 1.
bool isOrientation(int value) { return value >= 1 && value <= 4; }

// Replaces a value outside 1 to 4 with 1 and logs it, so that relation() gets a usable interface
// orientation.
int checkedInterfaceOrientation(int interfaceOrientation) {
    if (isOrientation(interfaceOrientation)) return interfaceOrientation;
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "Interface orientation %d taken as portrait",
             interfaceOrientation);
    return 1;
}

/// How a view of interface orientation io lies against a frame of video orientation vo.
enum class Relation { Aligned, AlignedTurned, Misaligned, MisalignedTurned };

// For a vo from 1 to 4 the three lookups give three different orientations, so the final return
// covers just the one left over. With vo 3, io 3 is Aligned, 4 AlignedTurned, 1 Misaligned and 2
// MisalignedTurned.
Relation relation(int io, int vo) {
    if (QZVCameraOrientationHelper::interfaceOrientationForVideoOrientation(vo) == io) return Relation::Aligned;
    if (QZVCameraOrientationHelper::reverseInterfaceOrientationForVideoOrientation(vo) == io)
        return Relation::AlignedTurned;
    if (QZVCameraOrientationHelper::nextClockwiseInterfaceOrientationForVideoOrientation(vo) == io)
        return Relation::Misaligned;
    return Relation::MisalignedTurned;
}

bool isGravity(const std::string& gravity, const char* name) { return gravity == name; }

}  // namespace

int QZVCameraOrientationHelper::interfaceOrientationForVideoOrientation(int videoOrientation) {
    return isOrientation(videoOrientation) ? videoOrientation : 1;
}

int QZVCameraOrientationHelper::videoOrientationForInterfaceOrientation(int interfaceOrientation) {
    return isOrientation(interfaceOrientation) ? interfaceOrientation : 1;
}

// Swaps 1 with 2 and 3 with 4, so applying it twice gives the start value back.
int QZVCameraOrientationHelper::reverseInterfaceOrientationForVideoOrientation(int videoOrientation) {
    static const int table[] = {2, 1, 4, 3};
    return isOrientation(videoOrientation) ? table[videoOrientation - 1] : 1;
}

// Steps through the cycle 1, 4, 2, 3 and back to 1. Two steps equal the reverse orientation: 1
// goes to 4, then to 2.
int QZVCameraOrientationHelper::nextClockwiseInterfaceOrientationForVideoOrientation(int videoOrientation) {
    static const int table[] = {4, 3, 1, 2};
    return isOrientation(videoOrientation) ? table[videoOrientation - 1] : 1;
}

cv::Point2d QZVCameraOrientationHelper::convertToCameraCoordinatesFromViewCoordinates(
    const cv::Point2d& viewPoint, const cv::Size2d& viewSize, int interfaceOrientation, const cv::Size2d& videoSize,
    int videoOrientation, const std::string& videoGravity) {
    const int io = checkedInterfaceOrientation(interfaceOrientation);
    // A half turn about the view's centre. It can be done before the gravity is considered because
    // the picture is centred in the view, so bars and cropped edges are the same on opposite
    // sides.
    const cv::Point2d turned(viewSize.width - viewPoint.x, viewSize.height - viewPoint.y);
    switch (relation(io, videoOrientation)) {
        case Relation::Aligned:
            return convertToCameraCoordinatesFromViewCoordinatesForAlignedSystems(viewPoint, viewSize, videoSize,
                                                                                  videoGravity);
        case Relation::AlignedTurned:
            return convertToCameraCoordinatesFromViewCoordinatesForAlignedSystems(turned, viewSize, videoSize,
                                                                                  videoGravity);
        case Relation::Misaligned:
            return convertToCameraCoordinatesFromViewCoordinatesForMisalignedSystems(viewPoint, viewSize, videoSize,
                                                                                     videoGravity);
        case Relation::MisalignedTurned:
        default:
            return convertToCameraCoordinatesFromViewCoordinatesForMisalignedSystems(turned, viewSize, videoSize,
                                                                                     videoGravity);
    }
}

cv::Point2d QZVCameraOrientationHelper::convertToViewCoordinatesFromCameraCoordinates(
    const cv::Point2d& cameraPoint, const cv::Size2d& viewSize, int interfaceOrientation, const cv::Size2d& videoSize,
    int videoOrientation, const std::string& videoGravity) {
    const int io = checkedInterfaceOrientation(interfaceOrientation);
    // The same half turn, but in normalised frame coordinates, so it subtracts from 1 and not from
    // the view size.
    const cv::Point2d turned(1.0 - cameraPoint.x, 1.0 - cameraPoint.y);
    switch (relation(io, videoOrientation)) {
        case Relation::Aligned:
            return convertToViewCoordinatesFromCameraCoordinatesForAlignedSystems(cameraPoint, viewSize, videoSize,
                                                                                  videoGravity);
        case Relation::AlignedTurned:
            return convertToViewCoordinatesFromCameraCoordinatesForAlignedSystems(turned, viewSize, videoSize,
                                                                                  videoGravity);
        case Relation::Misaligned:
            return convertToViewCoordinatesFromCameraCoordinatesForMisalignedSystems(cameraPoint, viewSize, videoSize,
                                                                                     videoGravity);
        case Relation::MisalignedTurned:
        default:
            return convertToViewCoordinatesFromCameraCoordinatesForMisalignedSystems(turned, viewSize, videoSize,
                                                                                     videoGravity);
    }
}

cv::Point2d QZVCameraOrientationHelper::convertToCameraCoordinatesFromViewCoordinatesForAlignedSystems(
    const cv::Point2d& p, const cv::Size2d& view, const cv::Size2d& video, const std::string& gravity) {
    const double vw = view.width, vh = view.height;
    const double a = video.width / video.height;
    // Wv is the picture's width when it fills the view's height, Hv its height when it fills the
    // view's width. The sizes must be non-zero, as they are divisors here.
    const double Wv = a * vh, Hv = vw / a;
    if (isGravity(gravity, plat::kLayerVideoGravityResize)) return {p.x / vw, p.y / vh};
    if (isGravity(gravity, plat::kLayerVideoGravityResizeAspect)) {
        // The view is wider than the picture, so there are bars left and right. With a 400x200
        // view and a square frame Wv is 200: p.x 150 gives (150 - 100) / 200 = 0.25, while p.x 50
        // lies in a bar and gives the frame's centre.
        if (vw / vh > a) {
            const double x = (p.x + (Wv - vw) / 2) / Wv;
            if (x < 0 || x > 1) return {0.5, 0.5};
            return {x, p.y / vh};
        }
        const double y = (p.y + (Hv - vh) / 2) / Hv;
        if (y < 0 || y > 1) return {0.5, 0.5};
        return {p.x / vw, y};
    }
    if (isGravity(gravity, plat::kLayerVideoGravityResizeAspectFill)) {
        // Here the picture overflows the view, so the offset adds the cropped part. For a 400x200
        // view and a square frame Hv is 400, and p.y 0 gives 100 / 400 = 0.25.
        if (vw / vh > a) return {p.x / vw, (p.y + (Hv - vh) / 2) / Hv};
        return {(p.x + (Wv - vw) / 2) / Wv, p.y / vh};
    }
    // An unknown gravity is treated as a plain stretch here, whereas the misaligned version
    // returns the frame's centre.
    return {p.x / vw, p.y / vh};
}

cv::Point2d QZVCameraOrientationHelper::convertToCameraCoordinatesFromViewCoordinatesForMisalignedSystems(
    const cv::Point2d& p, const cv::Size2d& view, const cv::Size2d& video, const std::string& gravity) {
    const double vw = view.width, vh = view.height;
    const double VW = video.width, VH = video.height;
    // The frame lies a quarter turn from the view, so its shape on screen is height over width.
    // View y runs along frame x, and view x runs backwards along frame y.
    const double r = VH / VW;
    if (isGravity(gravity, plat::kLayerVideoGravityResize)) return {p.y / vh, 1 - p.x / vw};
    if (isGravity(gravity, plat::kLayerVideoGravityResizeAspect)) {
        if (vw / vh > r) {
            const double Wd = r * vh, left = (vw - Wd) / 2;
            // The bars are tested in view points, before dividing; a point on the picture's edge
            // still counts as inside.
            if (p.x < left || p.x > left + Wd) return {0.5, 0.5};
            return {p.y / vh, (left - p.x) / Wd + 1};
        }
        // Bars above and below. A 100x400 view with a 200x100 frame gives Hd 200 and top 100, so
        // p.y 150 becomes 0.25.
        const double Hd = vw / r, top = (vh - Hd) / 2;
        if (p.y < top || p.y > top + Hd) return {0.5, 0.5};
        return {(p.y - top) / Hd, 1 - p.x / vw};
    }
    if (isGravity(gravity, plat::kLayerVideoGravityResizeAspectFill)) {
        if (vw / vh > r) {
            const double Hd = VW * vw / VH;
            return {(p.y + (Hd - vh) / 2) / Hd, (vw - p.x) / vw};
        }
        // The picture is wider than the view, so (vw - Wd) / 2 is negative. With a 100x400 view
        // and a 200x100 frame Wd is 200, and p.x 0 becomes 1 - 50 / 200 = 0.75.
        const double Wd = VH * vh / VW;
        return {p.y / vh, 1 - (p.x - (vw - Wd) / 2) / Wd};
    }
    return {0.5, 0.5};
}

cv::Point2d QZVCameraOrientationHelper::convertToViewCoordinatesFromCameraCoordinatesForAlignedSystems(
    const cv::Point2d& c, const cv::Size2d& view, const cv::Size2d& video, const std::string& gravity) {
    const double vw = view.width, vh = view.height;
    const double a = video.width / video.height;
    const double Wv = a * vh, Hv = vw / a;
    double X = vw * c.x, Y = vh * c.y;
    if (isGravity(gravity, plat::kLayerVideoGravityResize)) return {X, Y};
    if (isGravity(gravity, plat::kLayerVideoGravityResizeAspect)) {
        if (vw / vh > a)
            X = vw * (c.x + (Wv - vw) / (2 * Wv));
        else
            Y = vh * (c.y + (Hv - vh) / (2 * Hv));
    } else if (isGravity(gravity, plat::kLayerVideoGravityResizeAspectFill)) {
        if (vw / vh > a)
            Y = vh * (c.y + (vh - Hv) / (2 * Hv));
        else
            X = vw * (c.x + (vw - Wv) / (2 * Wv));
    }
    // std::clamp needs its lower bound not to exceed the upper one; the inner max keeps that true
    // for a negative view size.
    return {std::clamp(X, 0.0, std::max(vw, 0.0)), std::clamp(Y, 0.0, std::max(vh, 0.0))};
}

cv::Point2d QZVCameraOrientationHelper::convertToViewCoordinatesFromCameraCoordinatesForMisalignedSystems(
    const cv::Point2d& c, const cv::Size2d& view, const cv::Size2d& video, const std::string& gravity) {
    const double vw = view.width, vh = view.height;
    const double VW = video.width, VH = video.height;
    const double r = VH / VW;
    if (isGravity(gravity, plat::kLayerVideoGravityResize)) return {vw * (1 - c.y), vh * c.x};
    if (isGravity(gravity, plat::kLayerVideoGravityResizeAspect)) {
        if (vw / vh > r) {
            // Undoes the side-bar case of the opposite conversion. A 400x400 view with a 200x100
            // frame has Wd 200, so (0.25, 0.25) becomes (100 + 150, 100).
            const double Wd = r * vh;
            return {(vw - Wd) / 2 + Wd * (1 - c.y), vh * c.x};
        }
        return {0.5, 0.5};
    }
    if (isGravity(gravity, plat::kLayerVideoGravityResizeAspectFill)) {
        if (vw / vh > r) {
            // The result is not clamped, so a frame point in the cropped part lands outside the
            // view: a 100x100 view with a 200x100 frame has Hd 200, and c.x 0 gives y -50.
            const double Hd = VW * vw / VH;
            return {vw * (1 - c.y), Hd * c.x + (vh - Hd) / 2};
        }
        const double Wd = VH * vh / VW;
        return {Wd * (1 - c.y) + (vw - Wd) / 2, vh * c.x};
    }
    return {0.5, 0.5};
}
