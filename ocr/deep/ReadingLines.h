#pragma once
// The text of an OCR network's reading: the leader of every character group,
// laid out into lines (top to bottom) of characters (left to right). The Mrz
// network's lines are a machine-readable zone's: trimmed to the zone's
// columns and settled by its places (ZonePlaces.h).

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "ocr/deep/DeepOcrDetections.h"
#include "ocr/deep/DeepOcrModel.h"

namespace ocr {

/// A group's leader: its box and score, and the scores of the group's
/// members (other characters read at its place).
struct ReadChar {
    CharBox box;
    CharScore score;
    std::vector<CharScore> others = {};
};

/// One line as laid out: its characters left to right.
struct LaidLine {
    std::vector<ReadChar> chars;
    float lastY = 0.0f;
    float sumY = 0.0f;
};

/// A character box lower than this share of the median is no character: the
/// networks' boxes span cap line to baseline for every character, marks
/// included, while stray detections beside and between lines are small.
inline constexpr float kLeastHeightOfMedian = 0.6f;

/// The images a network reads hold one field or zone: a line with fewer
/// characters than this share of the longest line's is stray marks read on
/// the page beside it (paper patterns, a margin's edge).
inline constexpr float kLeastLengthOfLongest = 0.25f;

/// The lines of a machine-readable zone start and end in the same columns: a
/// character whose centre lies more than this share of the character pitch
/// left of every other line's first character, or right of every other
/// line's last one, is the page beside the zone read as a character (its
/// edge, the engine's black padding, a mark).
inline constexpr float kZoneColumnSlack = 0.5f;

/// The leaders of every group with their members' scores, copied out of the
/// reading's arena blocks; none for the empty reading.
std::vector<ReadChar> groupLeaders(const DeepOcrDetections& d);

/// Characters into lines, so that slanted lines stay apart: taken left to
/// right, each character continues the line whose last character's centre
/// is nearest in height, within half the median character height, and
/// starts a new line otherwise. Characters lower than kLeastHeightOfMedian
/// of the median height are left out, and lines shorter than
/// kLeastLengthOfLongest of the longest. Lines come top to bottom (by their
/// mean centre), characters left to right.
std::vector<LaidLine> layOutLines(std::vector<ReadChar> chars);

/// Lines of a machine-readable zone: every line's characters beyond the
/// columns of all the other lines by more than kZoneColumnSlack of the
/// median pitch (of all lines) are left out. A single line stays as it is.
void trimToZoneColumns(std::vector<LaidLine>& lines);

/// The place rules of a zone's lines (settleZonePlaces) over laid-out lines
/// of a machine-readable zone: a character of the wrong kind for its place
/// takes its best member of the right kind (with that member's score), else
/// its look-alike.
void settleZoneLines(std::vector<LaidLine>& lines);

/// The text (UTF-8) of laid-out lines.
std::vector<std::string> lineTexts(const std::vector<LaidLine>& lines);

/// Characters (as UTF-8) into lines as layOutLines lays them out.
std::vector<std::string> readLines(std::vector<ReadChar> chars);

/// The lines of a reading of `image` (which the network read extended to its
/// padded size): only the characters whose centre lies inside the image,
/// laid out by layOutLines (for the Mrz network, whose images hold one zone,
/// trimmed to the zone's columns). Releases the reading.
std::vector<LaidLine> layOutReading(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading);

/// layOutReading's lines; the Mrz network's settled by the zone's places
/// (settleZoneLines). Releases the reading.
std::vector<LaidLine> settledReading(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading);

/// The text of settledReading's lines.
std::vector<std::string> readingLines(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading);

/// A gray image read as the engine reads it: extended to the network's
/// padded size, read by the network's entry (the Mrz network's with its
/// further readings) and laid out by readingLines. The network must be bound.
std::vector<std::string> readImageLines(DeepOcrModel model, const cv::Mat& image);

}  // namespace ocr
