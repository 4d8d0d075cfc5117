#pragma once
// Lines and line sets of the machine-readable zone finder: straight
// character groups joined into text lines, lines of zone length collected
// into sets of neighbouring lines of similar length, and the set that forms
// a zone (two long lines or three shorter ones).

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/detectors/MrzTextLine.h"

namespace qzx {

class RecognizerDelegate;

/// True when two groups may belong to one text line: similar median heights
/// and, unless both hold a single member, each fitted line pointing at the
/// other group within 3.5 degrees. `neutral` is set for two single members.
bool mrzGroupsAlign(MrzTextLine& a, MrzTextLine& b, bool& neutral);

/// Angle in degrees (0..90) between two 16.16 unit vectors.
float angleBetweenDirections(const cv::Point& a, const cv::Point& b);

struct MrzLineSetChoice {
    /// True when a set of two lines of at least 33 characters or three lines
    /// of at most 32 was found.
    bool chosen = false;
    /// The chosen set, or the last set of two or three lines considered.
    std::vector<MrzTextLine> selected;
    /// Number of lines assembled from the groups.
    std::size_t lineCount = 0;
    /// Characters of the longest of those lines.
    std::size_t longestLine = 0;
};

/// Joins the groups into lines and chooses the zone's line set.
MrzLineSetChoice chooseMrzLineSet(std::vector<MrzTextLine> groups);

/// Shows a sample of the selected lines' centres through the delegate when
/// the attempt assembled 9 to 36 lines: per line one draw of the C library
/// generator picks a step of 5 to 8, and every centre whose index is a
/// multiple of it is shown.
void showMrzZonePoints(const MrzLineSetChoice& choice, cv::Size frameSize, RecognizerDelegate& delegate);

}  // namespace qzx
