/*
 * Mirrors pixels and maps regions of the mirrored image back to the stored one.
 */
#include "CommonFramework/API/Images/ConversionFlags.h"

cv::Mat mirrorByConversionFlags(const cv::Mat& image, int32_t flags) {
    const bool horizontal = (flags & kQZVMirrorHorizontally) != 0;
    const bool vertical = (flags & kQZVMirrorVertically) != 0;
    if ((!horizontal && !vertical) || image.empty()) return image;
    cv::Mat out;
    cv::flip(image, out, horizontal && vertical ? -1 : (vertical ? 0 : 1));
    return out;
}

cv::Rect unmirroredRect(const cv::Rect& rect, cv::Size full, int32_t flags) {
    cv::Rect out = rect;
    // The old right edge becomes the left one: in 100 columns, x = 10 and width 30 give 100 - 10 -
    // 30 = 60.
    if (flags & kQZVMirrorHorizontally) out.x = full.width - rect.x - rect.width;
    if (flags & kQZVMirrorVertically) out.y = full.height - rect.y - rect.height;
    return out;
}
