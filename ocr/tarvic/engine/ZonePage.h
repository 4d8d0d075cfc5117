#pragma once
// The page the zone model reads. A machine-readable zone photographed on
// toned paper, under light that falls off, with little contrast and much
// noise, is rewritten as dark ink on even white paper before anything else
// looks at it: the paper's slow changes of light are taken out, the page is
// smoothed as strongly as its noise asks for against the ink's contrast, and
// the ink's depth below the paper is stretched to the full scale. The zone
// model is made from renders rewritten the same way, so that what it was
// made from and what it reads agree.

#include <cstdint>

#include <opencv2/core.hpp>

namespace ocr {

/// The paper's level is measured on the page at half size, smoothed by a
/// Gaussian of sigma 1, as its closing by a square of this radius (in half
/// size pixels: wider than any stroke), smoothed again by a Gaussian of
/// sigma the radius.
inline constexpr int32_t kZonePaperRadius = 5;
/// The page is smoothed by a Gaussian of sigma min(kZoneMaxSmoothing,
/// gain × noise / ink depth): the median step between horizontal neighbours
/// against the ink's depth below the paper. The zone archive is made from
/// pages smoothed with each of kZoneReadingGains in turn, this one among
/// them.
inline constexpr double kZoneSmoothingGain = 2.0;
/// The gains the engine reads a zone's page with: the first, then, while a
/// read of two lines or more does not agree with the layout in all its
/// lines and check digits (zoneAgreement, ZoneFields.h), the next; the read
/// that agrees best is kept, the first of equal ones. Less smoothing than
/// the archive's keeps the strokes of small glyphs apart; more reads some
/// of the noisiest zones.
inline constexpr double kZoneReadingGains[] = {1.5, 1.0, kZoneSmoothingGain};
/// The zone's cells are read a second time (ZoneCells.h readZoneCellsAgain)
/// from the page smoothed with this gain, whatever gain the lines were found
/// with: under heavy noise over faint ink the smoothing of the reading gains
/// runs the strokes of small glyphs into blobs (a D, a G and a U alike),
/// this one keeps their holes open. The zone archive is not made from such
/// pages.
inline constexpr double kZoneFaintGain = 0.7;
inline constexpr double kZoneMaxSmoothing = 2.0;
/// The zone model's page, when it is still noisy where its components are
/// found (noiseStep of kNoisyStep or more after the segmenter's smoothing,
/// TarvicSegmenter.h), is segmented at this share of the threshold the
/// segmenter takes: with the ink stretched to black over white paper that
/// threshold lies about halfway, where the noise joins neighbouring glyphs;
/// a darker one runs fewer together than it breaks apart. Pages less noisy
/// keep the threshold: the boxes of small lines would shrink below the
/// default line height.
inline constexpr double kZoneThresholdShare = 0.85;
/// Below this ink depth (gray levels) a page has no ink to stretch.
inline constexpr int32_t kZoneMinInkDepth = 4;

/// What zonePage measured of a page.
struct ZoneLevels {
    /// noiseStep of the page (TarvicSegmenter.h).
    int32_t noise = 0;
    /// The median depth below the paper of the pixels that Otsu's threshold
    /// of the depths puts on the ink's side, on the half-size page; 0 when
    /// none is.
    int32_t inkDepth = 0;
    /// Sigma of the smoothing (0: none).
    double smoothing = 0;
};

/// Sigma of the smoothing for a page of this noise and ink depth.
double zoneSmoothing(int32_t noise, int32_t inkDepth, double gain = kZoneSmoothingGain);

/// `gray` (8-bit, one channel) rewritten for the zone model: 255 − 255 ×
/// depth / ink depth, saturated, where depth is the paper's level less the
/// smoothed page; a page of light print on a dark ground (mv::isLightOnDark)
/// is inverted first. A page smaller than 8 × 8 pixels or of another type
/// comes back as a copy, one whose ink depth is below kZoneMinInkDepth as a
/// copy of the (inverted) page. `levels`, when given, receives what was
/// measured; `gain` is the smoothing's (zoneSmoothing).
cv::Mat zonePage(const cv::Mat& gray, ZoneLevels* levels = nullptr, double gain = kZoneSmoothingGain);

}  // namespace ocr
