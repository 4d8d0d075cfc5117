#pragma once
// Turned text levelled: a line of text held a few degrees off the level
// comes apart in line grouping (its words drift out of each other's
// height) and its glyphs' boxes overlap, so that "in" is joined and read
// "m". The turn is measured on a first read and, when large enough, the
// image is turned level and read again; the boxes of that read are brought
// back to the image's pixels.

#include <cstdint>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>

#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

/// A line's turn is measured on glyphs at least this share of its median
/// glyph height: stops, commas and hyphens sit off the line's middle.
inline constexpr float kTurnGlyphHeightShare = 0.5f;
/// Lines of fewer measured glyphs give no turn.
inline constexpr int32_t kTurnLeastGlyphs = 3;
/// Text turned less than this (degrees) is read as it stands: photographed
/// fields tilt up to about 2.5 degrees, which grouping and the classifier
/// take in their stride, and a second resampling costs them more than the
/// level gives (levelled from 2 degrees, ten more photographed fields of
/// the tuning sets were read wrong).
inline constexpr float kLeastTextTurn = 3.0f;
/// Text turned more than this is not levelled: the measure comes from
/// glyphs that a first read still finds along their lines.
inline constexpr float kMostTextTurn = 15.0f;

/// Side of the box blur whose copy of the image fills the corners a turn
/// uncovers.
inline constexpr int kGroundBlur = 15;

/// The turn of the result's text in degrees, the angle of its lines' slope
/// dy/dx in image coordinates (positive where lines fall to the right). Each
/// line of at least kTurnLeastGlyphs glyphs of kTurnGlyphHeightShare of its
/// median height gives the median slope over its pairs of glyph centres; the
/// lines' slopes are combined by a median weighted by their glyphs. 0 when
/// no line gives a slope.
float textTurn(const TarvicResult& result);

/// True for turns of kLeastTextTurn to kMostTextTurn degrees either way.
bool levelsTurn(float degrees);

/// The image turned by `degrees` (textTurn's sign: the result reads level)
/// on a canvas large enough to hold all of it, the uncovered corners filled
/// with the image's outermost pixels carried outward from a copy blurred by
/// a kGroundBlur box (the ground, whatever its tone, without its noise). `back` receives the map from the turned image's
/// pixels to the image's.
cv::Mat levelImage(const cv::Mat& image, float degrees, cv::Matx23d& back);

/// Every box of `result`, read on a levelled image, mapped through `back`
/// to the bounding box of its corners on the image of `size` and clipped to
/// it; boxes without area keep their size and move with their corner.
void mapBoxesBack(TarvicResult& result, const cv::Matx23d& back, cv::Size size);

}  // namespace ocr
