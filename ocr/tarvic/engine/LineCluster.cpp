/*
 * Builds text lines by repeated merging. Each word starts as a cluster of one, a table holds the
 * score of each pair of clusters, and the lowest-scoring pair is merged until no score lies below
 * kNoLineMerge. A merged cluster keeps its words' geometry as separate entries, so lineDistance
 * judges two clusters by the one pair of words whose centres are nearest in x, not by a line
 * fitted through them all.
 */
#include "ocr/tarvic/engine/LineCluster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/imaging/Line.h"

namespace ocr {

// An empty word returns with its geometry lists empty; lineDistance then answers kNoLineMerge, so
// it ends as a group of its own. The numbers index candidates unchecked and must be in range.
LineCluster LineCluster::fromWord(const std::vector<CharCandidate>& candidates, const CandidateGroup& word) {
    std::vector<cv::Point> points;
    points.reserve(word.size() * 4);
    cv::Rect upright;
    for (int32_t number : word) {
        const cv::Rect& b = candidates[size_t(number)].box_;
        points.emplace_back(b.x, b.y);
        points.emplace_back(b.x + b.width, b.y + b.height);
        points.emplace_back(b.x + b.width, b.y);
        points.emplace_back(b.x, b.y + b.height);
        upright = points.size() == 4 ? b : (upright | b);
    }
    LineCluster cluster;
    cluster.members = word;
    if (points.empty()) return cluster;
    const cv::RotatedRect r = cv::minAreaRect(points);
    cv::Point2f corners[4];
    r.points(corners);
    // Sorted by x, the corners of a slightly tilted wide word fall into its left side and its
    // right side, whatever corner OpenCV lists first. Corners at x 0, 2, 80 and 82 give a mid-line
    // from x 1 to x 81.
    std::stable_sort(corners, corners + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    const auto middle = [](const cv::Point2f& a, const cv::Point2f& b) {
        return cv::Point(cvRound((a.x + b.x) / 2.0f), cvRound((a.y + b.y) / 2.0f));
    };
    cluster.rects.push_back(r);
    cluster.centres.push_back(r.center);
    cluster.midlines.emplace_back(middle(corners[0], corners[1]), middle(corners[2], corners[3]));
    const double dx = double(corners[0].x) - double(corners[1].x);
    const double dy = double(corners[0].y) - double(corners[1].y);
    cluster.heights.push_back(static_cast<float>(std::sqrt(dx * dx + dy * dy)));
    cluster.directed.push_back(static_cast<float>(upright.width) >=
                               kLeastDirectedWordAspect * static_cast<float>(upright.height));
    return cluster;
}

// The geometry lists must grow together, since one index stands for the same word in each of them;
// members counts candidates and is usually longer.
void LineCluster::append(LineCluster& target, const LineCluster& source) {
    target.members.insert(target.members.end(), source.members.begin(), source.members.end());
    target.rects.insert(target.rects.end(), source.rects.begin(), source.rects.end());
    target.centres.insert(target.centres.end(), source.centres.begin(), source.centres.end());
    target.midlines.insert(target.midlines.end(), source.midlines.begin(), source.midlines.end());
    target.heights.insert(target.heights.end(), source.heights.begin(), source.heights.end());
    target.directed.insert(target.directed.end(), source.directed.begin(), source.directed.end());
}

namespace {

// Angle in degrees between a 16.16 unit direction and a mid-line's direction,
// folded into 0..90.
float angleTo(const cv::Point& u, const std::pair<cv::Point, cv::Point>& midline) {
    const cv::Point m = mv::Line::fitToPoints({midline.first, midline.second}).direction();
    const int64_t dot = int64_t{u.x} * m.x + int64_t{u.y} * m.y;
    // Both vectors carry 16 fraction bits, so the dot product carries 32 and 2^-32 scales it back.
    // The clamp keeps a rounding excess out of acos, which would return NaN above 1.
    const float cosine = std::clamp(static_cast<float>(static_cast<double>(dot) * 0x1p-32), -1.0f, 1.0f);
    // The absolute value makes opposite directions equal: 170 degrees apart counts as 10.
    return std::acos(std::fabs(cosine)) * 57.295776f;
}

}  // namespace

float lineDistance(const LineCluster& A, const LineCluster& B, const TarvicImageSet& images,
                   const TarvicEngineOptions& options) {
    if (A.centres.empty() || B.centres.empty()) return kNoLineMerge;
    size_t a = 0, b = 0;
    float best = FLT_MAX;
    for (size_t i = 0; i < A.centres.size(); ++i) {
        for (size_t j = 0; j < B.centres.size(); ++j) {
            const float d = std::fabs(A.centres[i].x - B.centres[j].x);
            if (d < best) {
                best = d;
                a = i;
                b = j;
            }
        }
    }

    const cv::Rect ra = A.rects[a].boundingRect();
    const cv::Rect rb = B.rects[b].boundingRect();
    // Applies only to words that share columns. Boxes spanning rows 10 to 30 and 12 to 32 share 18
    // of 22, about 0.82, and score 0; a ratio from 0.3 to 0.7 goes on to the height and angle
    // tests.
    if (std::min(ra.x + ra.width, rb.x + rb.width) > std::max(ra.x, rb.x)) {
        const int32_t shared = std::min(ra.y + ra.height, rb.y + rb.height) - std::max(ra.y, rb.y);
        const int32_t extent = std::max(ra.y + ra.height, rb.y + rb.height) - std::min(ra.y, rb.y);
        const float r = static_cast<float>(std::max(0, shared)) / static_cast<float>(std::max(0, extent));
        if (!(r >= 0.3f)) return kNoLineMerge;
        if (r > 0.7f) return 0.0f;
    }

    const float ha = A.heights[a];
    const float hb = B.heights[b];
    // Heights 20 and 9 are refused, 20 and 10 still pass.
    if (std::min(ha, hb) < 0.5f * std::max(ha, hb)) return kNoLineMerge;

    const cv::Point ca(cvRound(A.centres[a].x), cvRound(A.centres[a].y));
    const cv::Point cb(cvRound(B.centres[b].x), cvRound(B.centres[b].y));
    const cv::Point u = mv::normalizeDirection(cb - ca);
    const float toA = angleTo(u, A.midlines[a]);
    const float toB = angleTo(u, B.midlines[b]);
    // A short word's rectangle may lean along the diagonal from a rising
    // first glyph to a falling last one, so its mid-line does not stand for
    // its line's direction: beside a word that shows its direction only that
    // word's counts, and two short words are on one line when either's
    // mid-line or the level runs along the line through their centres.
    float angle = 0.0f;
    if (A.directed[a] || B.directed[b]) {
        if (A.directed[a]) angle = toA;
        if (B.directed[b]) angle = std::max(angle, toB);
    } else {
        angle = std::min({toA, toB, angleTo(u, {cv::Point(0, 0), cv::Point(1, 0)})});
    }
    const float maxAngle = options.lineClusteringMaxAngle_;
    if (!(angle <= maxAngle)) return kNoLineMerge;

    // The page width weighs the horizontal distance; a page handed without its
    // input image falls back to the processed one.
    const int32_t width = images.image_.cols > 0 ? images.image_.cols : images.processedImage_.cols;
    // A horizontal distance of 200 on a page 1000 wide, with a maximum angle of 10, adds 2 to the
    // angle, so at equal angles the nearer pair merges first.
    const float distance = best * maxAngle / static_cast<float>(std::max(width, 1)) + angle;
    return std::isfinite(distance) ? distance : kNoLineMerge;
}

std::vector<CandidateGroup> groupLines(const std::vector<CharCandidate>& candidates,
                                       const std::vector<CandidateGroup>& words, const TarvicImageSet& images,
                                       const TarvicEngineOptions& options, const std::atomic<bool>& cancel) {
    const size_t n = words.size();
    std::vector<LineCluster> clusters;
    clusters.reserve(n);
    for (const CandidateGroup& word : words) clusters.push_back(LineCluster::fromWord(candidates, word));

    std::vector<float> table(n * n, kNoLineMerge);
    // Only entries with i > j are filled and read.
    const auto D = [&](size_t i, size_t j) -> float& { return table[i * n + j]; };
    for (size_t i = 1; i < n; ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (cancel.load(std::memory_order_relaxed)) return {};
            D(i, j) = lineDistance(clusters[i], clusters[j], images, options);
        }
    }

    std::vector<size_t> active(n);
    for (size_t k = 0; k < n; ++k) active[k] = k;
    for (;;) {
        float best = kNoLineMerge;
        size_t bi = 0, bj = 0;
        for (size_t i : active) {
            for (size_t j : active) {
                if (j >= i) continue;
                // Only a lower score replaces best, so the first pair met wins a tie and
                // kNoLineMerge itself is not picked.
                if (!(D(i, j) >= best)) {
                    best = D(i, j);
                    bi = i;
                    bj = j;
                }
            }
        }
        if (!(best < kNoLineMerge)) break;
        // bi is greater than bj, so the merged cluster lives on under the higher index. The
        // entries of bj go stale but are not read once it leaves active.
        LineCluster::append(clusters[bi], clusters[bj]);
        active.erase(std::find(active.begin(), active.end(), bj));
        // Only scores against the grown cluster can have changed. The higher index comes first to
        // stay in the filled half of the table.
        for (size_t k : active) {
            if (cancel.load(std::memory_order_relaxed)) return {};
            if (k > bi) D(k, bi) = lineDistance(clusters[k], clusters[bi], images, options);
            if (k < bi) D(bi, k) = lineDistance(clusters[bi], clusters[k], images, options);
        }
    }

    std::vector<CandidateGroup> lines;
    lines.reserve(active.size());
    for (size_t k : active) lines.push_back(std::move(clusters[k].members));
    return lines;
}

}  // namespace ocr
