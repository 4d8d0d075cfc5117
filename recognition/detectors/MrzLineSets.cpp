/*
 * Assembles character groups into text lines and picks the two or three neighbouring lines that
 * form a zone. chooseMrzLineSet first clusters the groups, asking mrzGroupsAlign about pairs, then
 * merges each cluster into one line and searches the lines of suitable length for close
 * neighbours. The resulting choice also carries line statistics, which showMrzZonePoints uses to
 * decide whether to display anything. Lines are passed by non-const reference because their means
 * and medians are computed on demand and cached.
 */
#include "recognition/detectors/MrzLineSets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/imaging/Line.h"
#include "parsing/RecognizerDelegate.h"

namespace qzx {

namespace {

constexpr float kMaxAlignAngle = 3.5f;
constexpr std::size_t kMinLineChars = 25;
constexpr std::size_t kMaxLineChars = 49;

cv::Point roundedMean(MrzTextLine& line) {
    const cv::Point2f m = line.mean();
    return {int(std::nearbyint(m.x)), int(std::nearbyint(m.y))};
}

}  // namespace

float angleBetweenDirections(const cv::Point& a, const cv::Point& b) {
    // The product of two 16.16 numbers carries 32 fraction bits, so dividing by 2^32 brings it
    // back to a cosine: 65536 * 65536 becomes 1. Doubles keep the products from overflowing an
    // int.
    const double dot = (double(a.x) * b.x + double(a.y) * b.y) * (1.0 / 4294967296.0);
    // Rounded unit vectors can give a product slightly above 1, for which acos would return NaN.
    const float c = float(std::clamp(dot, -1.0, 1.0));
    // The absolute value makes opposite directions equal, so 179 degrees counts as 1.
    return std::acos(std::fabs(c)) * float(180.0 / CV_PI);
}

bool mrzGroupsAlign(MrzTextLine& a, MrzTextLine& b, bool& neutral) {
    neutral = false;
    // Two single characters define no direction to test. They are reported as compatible but
    // neutral, and the caller needs a non-neutral pair before it joins anything.
    if (a.count() == 1 && b.count() == 1) {
        neutral = true;
        return true;
    }
    const float ha = a.medianHeight(), hb = b.medianHeight();
    // Median heights of 10 and 20 still match; 10 and 21 do not.
    if (std::min(ha, hb) < 0.5f * std::max(ha, hb)) return false;
    if (a.count() >= 2 && b.count() >= 2) {
        const mv::Line la = mv::Line::fitToPoints(a.centres);
        const mv::Line lb = mv::Line::fitToPoints(b.centres);
        // Compares both fitted lines with the direction between the two means, not with each
        // other. A parallel line of text directly above therefore fails, because the way to it
        // runs across the lines.
        const cv::Point direction = mv::normalizeDirection(roundedMean(b) - roundedMean(a));
        return angleBetweenDirections(la.direction(), direction) < kMaxAlignAngle &&
               angleBetweenDirections(lb.direction(), direction) < kMaxAlignAngle;
    }
    // With one single character, only the larger group has a line to fit, and the character must
    // lie along it.
    MrzTextLine& multi = a.count() >= 2 ? a : b;
    MrzTextLine& single = a.count() >= 2 ? b : a;
    const mv::Line fitted = mv::Line::fitToPoints(multi.centres);
    const cv::Point direction = mv::normalizeDirection(single.centres.front() - roundedMean(multi));
    return angleBetweenDirections(fitted.direction(), direction) < kMaxAlignAngle;
}

MrzLineSetChoice chooseMrzLineSet(std::vector<MrzTextLine> groups) {
    MrzLineSetChoice choice;
    // Larger groups enter the clustering first. Groups of equal size may come in either order, as
    // std::sort is not stable.
    std::sort(groups.begin(), groups.end(),
              [](const MrzTextLine& x, const MrzTextLine& y) { return x.count() > y.count(); });

    // Clusters of group indices, in creation order.
    std::vector<std::vector<std::size_t>> clusters;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        clusters.push_back({g});
        std::size_t current = clusters.size() - 1;
        bool merged = true;
        // Scans again after every merge, because a cluster passed over as neutral can qualify once
        // the current one has gained a larger group.
        while (merged) {
            merged = false;
            for (std::size_t m = 0; m < clusters.size(); ++m) {
                if (m == current) continue;
                bool compatible = true, allNeutral = true;
                // Every pair across the two clusters must align, so one misfit blocks the merge.
                for (std::size_t a : clusters[current]) {
                    for (std::size_t b : clusters[m]) {
                        bool neutral = false;
                        if (!mrzGroupsAlign(groups[a], groups[b], neutral)) {
                            compatible = false;
                            break;
                        }
                        allNeutral = allNeutral && neutral;
                    }
                    if (!compatible) break;
                }
                if (!compatible || allNeutral) continue;
                // The joined cluster takes m's place and the current one is erased, which shifts
                // later indices down. With current 1 and m 3 it ends up at index 2; with current 3
                // and m 1 it stays at 1.
                std::vector<std::size_t> joined = clusters[current];
                joined.insert(joined.end(), clusters[m].begin(), clusters[m].end());
                clusters[m] = std::move(joined);
                clusters.erase(clusters.begin() + std::ptrdiff_t(current));
                current = m > current ? m - 1 : m;
                merged = true;
                break;
            }
        }
    }

    std::vector<MrzTextLine> lines;
    lines.reserve(clusters.size());
    for (const std::vector<std::size_t>& cluster : clusters) {
        MrzTextLine line = groups[cluster.front()];
        for (std::size_t k = 1; k < cluster.size(); ++k) line.merge(groups[cluster[k]]);
        lines.push_back(std::move(line));
    }
    // Both statistics are filled before the early return below, so a caller can read them even
    // when no set is found.
    choice.lineCount = lines.size();
    for (const MrzTextLine& line : lines) choice.longestLine = std::max(choice.longestLine, line.count());

    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].count() >= kMinLineChars && lines[i].count() <= kMaxLineChars) candidates.push_back(i);
    if (candidates.size() < 2) return choice;

    std::vector<bool> visited(candidates.size(), false);
    for (std::size_t seed = 0; seed < candidates.size() && !choice.chosen; ++seed) {
        if (visited[seed]) continue;
        visited[seed] = true;
        MrzTextLine& seedLine = lines[candidates[seed]];
        // The radius comes from the seed line and stays fixed while its set grows: a median height
        // of 12, if larger than the median width, gives 48 pixels.
        const float radius = 4.0f * std::max(seedLine.medianHeight(), seedLine.medianWidth());
        std::vector<std::size_t> queue{seed};
        for (std::size_t head = 0; head < queue.size(); ++head) {
            // Distance and count are compared with the queued line rather than the seed, so a
            // third line can be reached through the second. Counts of 30 and 37 are close enough,
            // 30 and 38 are not.
            MrzTextLine& q = lines[candidates[queue[head]]];
            for (std::size_t j = 0; j < candidates.size(); ++j) {
                if (visited[j]) continue;
                MrzTextLine& other = lines[candidates[j]];
                const cv::Point2f d = other.mean() - q.mean();
                const double dx = std::trunc(d.x), dy = std::trunc(d.y);
                const long countGap = std::labs(long(q.count()) - long(other.count()));
                if (std::sqrt(dx * dx + dy * dy) < radius && countGap <= 7) {
                    visited[j] = true;
                    queue.push_back(j);
                }
            }
        }
        // Sets of other sizes are skipped before `selected` is cleared, so an earlier set of two
        // or three lines survives them.
        if (queue.size() != 2 && queue.size() != 3) continue;
        choice.selected.clear();
        for (std::size_t k : queue) choice.selected.push_back(lines[candidates[k]]);
        const auto atLeast = [&](std::size_t v) {
            return std::all_of(choice.selected.begin(), choice.selected.end(),
                               [&](const MrzTextLine& l) { return l.count() >= v; });
        };
        const auto atMost = [&](std::size_t v) {
            return std::all_of(choice.selected.begin(), choice.selected.end(),
                               [&](const MrzTextLine& l) { return l.count() <= v; });
        };
        // Together with the length filter this means two lines of 33 to 49 characters or three of
        // 25 to 32. Two lines of 30 stay in `selected` but are not chosen, and the search goes on.
        if (queue.size() == 2 && atLeast(33)) choice.chosen = true;
        if (queue.size() == 3 && atMost(32)) choice.chosen = true;
    }
    return choice;
}

void showMrzZonePoints(const MrzLineSetChoice& choice, cv::Size frameSize, RecognizerDelegate& delegate) {
    if (choice.lineCount < 9 || choice.lineCount > 36) return;
    std::vector<cv::Point> points;
    for (const MrzTextLine& line : choice.selected) {
        const std::size_t step = std::size_t(std::rand() % 4) + 5;
        // Index 0 is included, so a short line still shows a point; 44 centres with step 5 give
        // nine points, at 0 to 40.
        for (std::size_t k = 0; k < line.centres.size(); k += step) points.push_back(line.centres[k]);
    }
    if (points.empty()) return;
    DisplayablePoints display;
    display.transform = delegate.computeScreenTransform(frameSize, Quadrangle(), Quadrangle(), false);
    display.detectionCode = 1;
    display.detectionStatus = 1;
    display.points = std::move(points);
    display.pointsFlag = 0;
    delegate.onPointsDetection(display);
}

}  // namespace qzx
