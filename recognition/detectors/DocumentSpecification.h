#pragma once
// What the document detector looks for: the physical size and proportion of a
// document, the frame orientations and sizes in which it may appear, its
// largest tilt, where in the frame it may lie, and its named regions with
// the heights they are straightened to. Seven built-in presets cover
// identity cards, cheques and A4 pages.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qzx {

/// One named region of a document.
struct DecodingInfo {
    /// x, y, width, height as fractions of the document.
    std::array<float, 4> location{};
    /// Height in pixels to which the region is straightened.
    std::uint16_t dewarpHeight = 0;
    std::string name;
};

}  // namespace qzx

namespace scanner {

/// Shared through an intrusive counted pointer; assignment copies every field
/// but the reference count.
class DocumentSpecification {
public:
    enum Preset : int {
        kIdCard = 0,
        kId2Card = 1,
        kIdCardVertical = 2,
        kId2CardVertical = 3,
        kCheque = 4,
        kA4Portrait = 5,
        kA4Landscape = 6,
    };
    static constexpr int kPresetCount = 7;

    /// Frame orientations searched (scanningMode_).
    enum ScanningMode : std::uint8_t { kLandscapeOnly = 0, kPortraitOnly = 1, kBothOrientations = 2 };

    /// No regions, height not set, ratio 0 (not set), both orientations,
    /// scales {1, 0}, 25 degrees, ranges {-1, 1}.
    DocumentSpecification() = default;
    /// The default with the given ratio (width over height in a landscape
    /// frame) and physical height.
    DocumentSpecification(double aspectRatio, float physicalHeightInInches);
    /// A copy is a new object with no references of its own.
    DocumentSpecification(const DocumentSpecification& other);
    DocumentSpecification& operator=(const DocumentSpecification& other);
    ~DocumentSpecification() = default;

    /// The preset of that number; outside 0 to 6, the empty specification with
    /// aspect ratio -1 (the detector then uses the frame's own ratio).
    static DocumentSpecification createFromPreset(int preset);

    /// True when the aspect ratio is a positive finite number; any other value
    /// means "not set".
    bool hasAspectRatio() const;

    std::uint32_t referenceCount() const { return reference_count_.load(std::memory_order_relaxed); }
    friend void intrusive_ptr_add_ref(const DocumentSpecification* s) {
        s->reference_count_.fetch_add(1, std::memory_order_relaxed);
    }
    friend void intrusive_ptr_release(const DocumentSpecification* s) {
        if (s->reference_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
    }

    std::vector<qzx::DecodingInfo> decodingInfos_;
    /// -1 means not set.
    float physicalHeightInInches_ = -1.0f;
    /// Width over height as seen in a landscape frame; a value that is not
    /// positive makes the detector use the frame's own ratio.
    double aspectRatio_ = 0.0;
    std::uint8_t scanningMode_ = kBothOrientations;
    /// {nominal, tolerance} as fractions of the largest rectangle of the
    /// document's ratio that fits the frame.
    std::pair<double, double> landscapeScale_{1.0, 0.0};
    std::pair<double, double> portraitScale_{1.0, 0.0};
    /// Largest tilt of the edges from the frame axes, in degrees.
    double maxAngle_ = 25.0;
    /// How far from the centre the document may lie, each end a fraction
    /// (sign ignored) of the free margin beside the centred largest document.
    std::pair<double, double> xRange_{-1.0, 1.0};
    std::pair<double, double> yRange_{-1.0, 1.0};

private:
    mutable std::atomic<std::uint32_t> reference_count_{0};
};

}  // namespace scanner
