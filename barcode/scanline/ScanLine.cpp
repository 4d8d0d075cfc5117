/*
 * Picks the rows and columns of an image to scan, from the centre outwards, and cuts them out as
 * lines. scanLineLayout works from the side lengths alone, with lineCount giving the size of each
 * family and gridLine each position; buildScanLines turns those inside the image into views of its
 * pixels. Trimming a line to a range is a separate step on one line.
 */
#include "barcode/scanline/ScanLine.h"

#include <algorithm>
#include <cmath>

namespace qzx::scanline {

bool ScanLine::crop(int start, int end) {
    const int size = length();
    const int s = std::max(start, 0);
    const int e = std::min(end, size - 1);
    // Counted from the line as it stands, so a second crop replaces the offset and does not add to
    // it. It is set even when the crop fails.
    offset = static_cast<float>(s);
    if (line.empty() || s >= e) {
        line = cv::Mat();
        return false;
    }
    line = line.rows == 1 ? line.colRange(s, e) : line.rowRange(s, e);
    return true;
}

namespace {

constexpr double kSpacing = 30.0;

// The number of lines of one family: the nearest integer to side / 30 made
// odd by going down; -1 for a side under 15 pixels.
int lineCount(int side) {
    int n = static_cast<int>(std::lround(side / kSpacing));
    if (n % 2 == 0) n -= 1;
    return n;
}

// Image row (column) of grid position j of a family of n lines over `side`.
int gridLine(int side, int n, int j) {
    const int half = (n - 1) / 2;
    // The middle line also covers n = -1, for which step would divide by zero. A side of 720 gives
    // n = 23, the middle 359 and its neighbours 329 and 389.
    if (j == half + 1) return static_cast<int>(std::lround(side * 0.5 - 1.0));
    const float step = static_cast<float>(side) / static_cast<float>(n + 1);
    return static_cast<int>(std::lround(static_cast<double>(step * static_cast<float>(j)))) - 1;
}

}  // namespace

std::vector<ScanLinePlacement> scanLineLayout(int rows, int cols) {
    std::vector<ScanLinePlacement> out;
    if (rows <= 0 || cols <= 0) return out;
    const int nR = lineCount(rows);
    const int nC = lineCount(cols);
    const int hR = (nR - 1) / 2;
    const int hC = (nC - 1) / 2;
    out.push_back({ScanLine::kRow, gridLine(rows, nR, hR + 1)});
    out.push_back({ScanLine::kColumn, gridLine(cols, nC, hC + 1)});
    const int m = std::min(hR, hC);
    for (int a = 1; a <= m; ++a) {
        for (int k : {a, -a}) {
            out.push_back({ScanLine::kRow, gridLine(rows, nR, hR + 1 + k)});
            out.push_back({ScanLine::kColumn, gridLine(cols, nC, hC + 1 + k)});
        }
    }
    const bool moreRows = hR > hC;
    const int half = std::max(hR, hC);
    if (hR != hC) {
        // With one side under 15 pixels m is -1; without max(m, 0) the loop would start at 0 and
        // repeat the centre line.
        for (int a = std::max(m, 0) + 1; a <= half; ++a) {
            for (int k : {a, -a}) {
                if (moreRows) {
                    out.push_back({ScanLine::kRow, gridLine(rows, nR, hR + 1 + k)});
                } else {
                    out.push_back({ScanLine::kColumn, gridLine(cols, nC, hC + 1 + k)});
                }
            }
        }
    }
    return out;
}

std::vector<ScanLine> buildScanLines(const cv::Mat& image) {
    std::vector<ScanLine> lines;
    for (const ScanLinePlacement& p : scanLineLayout(image.rows, image.cols)) {
        if (p.orientation == ScanLine::kRow) {
            if (p.index >= 0 && p.index < image.rows) lines.emplace_back(image.row(p.index), ScanLine::kRow, p.index);
        } else if (p.index >= 0 && p.index < image.cols) {
            lines.emplace_back(image.col(p.index), ScanLine::kColumn, p.index);
        }
    }
    return lines;
}

}  // namespace qzx::scanline
