#pragma once
// What a recognizer that captures a whole document returns of it: the
// straightened image, its encoding, and margins around the document.

#include <array>
#include <cstdint>
#include <optional>

namespace qzx::Options::Image {

struct FullDocument_v2 {
    /// Publish the straightened image.
    bool rawImage = false;
    /// Publish the straightened image encoded as an image file.
    bool encodedImage = false;
    /// Kept and compared; the straightened height follows the document's own
    /// size.
    std::uint16_t desiredDPI = 250;
    /// Margins around the document as fractions of its size: e0 above, e1
    /// right, e2 below, e3 left.
    std::optional<std::array<float, 4>> extensions;

    bool operator==(const FullDocument_v2&) const = default;
};

}  // namespace qzx::Options::Image
