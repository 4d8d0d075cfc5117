#pragma once
// Images of the resource bundles, and turning an image upright.

#include <string>

#include "platform/buffers/Image.h"
#include "platform/foundation/Bundle.h"

struct QZVImageUtils {
    /// The image read from the bundle's resource of that name and type
    /// ("name@2x" or "name@3x" first when the main screen has that scale);
    /// null when the bundle, the resource or a readable picture is missing.
    static plat::ImageRef qzx_imageNamed(const std::string& name, const std::string& type,
                                         const plat::BundleRef& bundle);
    /// The PNG of that name in the application object's resources bundle.
    static plat::ImageRef qzx_pngImageInFrameworkBundleNamed(const std::string& name);
    /// The same picture with orientation up: the image itself when it already
    /// is, else a copy redrawn into a bitmap of its size in points (scale 1).
    static plat::ImageRef fixOrientationOfImage(const plat::ImageRef& image);
};
