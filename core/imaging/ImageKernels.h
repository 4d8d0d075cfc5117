#pragma once
// Small, fast kernels shared by the frames, the dewarpers and the classic OCR
// engine: colour-to-gray conversions, green-channel extraction, clearing of
// low-contrast blocks and the masked 3x3 kernels of the text detector. Each
// creates its output (reusing one of the right size and type); the heavy ones
// split rows over the data-parallel loop.

#include <opencv2/core.hpp>

namespace mv {

/// Gray image of an 8-bit BGR or BGRA image: (B * blueWeight + 151 G + 77 R)
/// >> 8, clamped to 0..255, over every pixel. Callers pass blue weight 28 (or
/// 0). A 1-channel image is copied; other inputs give an empty output.
void convertToGray(const cv::Mat& src, cv::Mat& dst, int blueWeight);

/// (max - min of B, G, R) + ((17 B + 183 G + 53 R) >> 8), clamped to 0..255,
/// so that coloured print comes out light. 3 or 4 channels; else empty output.
void convertToGrayWithSaturation(const cv::Mat& src, cv::Mat& dst);

/// Channel 1 of a 3- or 4-channel image; else empty output.
void extractGreenChannel(const cv::Mat& src, cv::Mat& dst);

/// For every block row i < rows / blockSize (rows [B i, e), e = B (i + 1), or
/// rows - 1 for a block ending at the last row) and every block column x0:
/// when max - min of the source over columns max(x0, 1) - 1 .. min(x0 + B,
/// cols - 1) is below `threshold`, sets dst's columns [x0, min(x0 + B,
/// cols - 1)) of those rows to 0. `dst` keeps its other pixels; a dst of
/// another size or type is replaced by a copy of the source first.
void clearLowContrastBlocks(const cv::Mat& src, cv::Mat& dst, int blockSize, int threshold);
/// The job body of the above for block rows [firstBlockRow, endBlockRow).
void clearLowContrastBlockRows(const cv::Mat& src, cv::Mat& dst, int blockSize, int threshold, int firstBlockRow,
                               int endBlockRow);

/// 3x3 mean (sum / 9, truncating) where the mask is non-zero, the source pixel
/// elsewhere; the border rows and columns copy the source. 8-bit, 1 channel.
void maskedBoxBlur3x3(const cv::Mat& src, const cv::Mat& mask, cv::Mat& dst);

/// Sobel magnitude sqrt(gx^2 + gy^2) where the mask is non-zero, else 0;
/// `CV_32FC1`; border rows and columns 0.
void maskedSobelMagnitude(const cv::Mat& src, const cv::Mat& mask, cv::Mat& dst);

/// Quantised gradient direction where the mask is non-zero: bins 1..bins from
/// the angle atan2(gy, gx) in [0, 2 pi); 0 where the mask is zero and on the
/// border rows and columns. 8-bit.
void maskedGradientDirection(const cv::Mat& src, const cv::Mat& mask, int bins, cv::Mat& dst);

/// Whether an 8-bit gray image of text shows light print on a dark ground: its
/// median (the ground, which covers most of a text image) lies in the lowest
/// third of the range between its 1st and 99th percentiles, and that range
/// spans at least 24 levels. A flat image, or one of other type, is not.
bool isLightOnDark(const cv::Mat& gray);

}  // namespace mv
