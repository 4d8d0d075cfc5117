#include "CommonFramework/UI/Categories/QZVImageUtils.h"

#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Utils/QZVKelvatriApp.h"
#include "platform/device/Device.h"

plat::ImageRef QZVImageUtils::qzx_imageNamed(const std::string& name, const std::string& type,
                                             const plat::BundleRef& bundle) {
    if (!bundle) return nullptr;
    // A name with a path separator would reach outside the bundle.
    if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos) return nullptr;
    // The drawing made for the main screen's scale when the bundle has one.
    const int screenScale = static_cast<int>(std::lround(plat::Device::mainScreen().scale));
    double scale = 1.0;
    std::optional<std::string> path;
    if (screenScale > 1 && screenScale <= 3) {
        path = bundle->pathForResource(name + "@" + std::to_string(screenScale) + "x", type);
        if (path) scale = screenScale;
    }
    if (!path) path = bundle->pathForResource(name, type);
    if (!path) return nullptr;
    cv::Mat pixels = cv::imread(*path, cv::IMREAD_UNCHANGED);
    if (pixels.empty()) return nullptr;
    if (pixels.depth() != CV_8U) {
        cv::Mat eight;
        pixels.convertTo(eight, CV_8U, 1.0 / 257.0);
        pixels = eight;
    }
    return plat::Image::create(pixels, scale);
}

plat::ImageRef QZVImageUtils::qzx_pngImageInFrameworkBundleNamed(const std::string& name) {
    return qzx_imageNamed(name, "png", QZVKelvatriApp::sharedInstance()->resourcesBundle());
}

plat::ImageRef QZVImageUtils::fixOrientationOfImage(const plat::ImageRef& image) {
    if (!image || image->imageOrientation() == plat::ImageOrientation::Up) return image;
    const plat::ImageSize points = image->size();
    const int width = static_cast<int>(static_cast<unsigned>(points.width));
    const int height = static_cast<int>(static_cast<unsigned>(points.height));
    if (width <= 0 || height <= 0) return nullptr;
    cv::Mat upright = image->uprightPixels();
    if (upright.cols != width || upright.rows != height) {
        cv::Mat drawn;
        cv::resize(upright, drawn, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        upright = drawn;
    }
    return plat::Image::create(upright, 1.0, plat::ImageOrientation::Up);
}
