/*
 * Finds quadrangles in a probability map by way of straight edge lines. decodeDocumentMap
 * thresholds the map into a mask and a transposed copy, and extractEdgeLines runs on both, so one
 * scanner yields the near-vertical and the near-horizontal lines. It samples rows, links run
 * centres into chains, fits a line to each chain and pairs lines lying far enough apart. Every
 * horizontal pair is then crossed with every vertical pair, checked, scored by how much of each
 * side its line covers, and selected greedily so that no line serves two results.
 */
#include "ocr/deep/networks/DocumentMapDecoding.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace ocr {

namespace {

using Point = std::pair<float, float>;  // (across, along)

// Each position becomes 1 when it or a neighbour was 1.
void widen(std::vector<uint8_t>& front, std::vector<uint8_t>& copy) {
    // Reads from a copy because updating in place would let a single 1 spread along the whole rest
    // of the row.
    const size_t n = front.size();
    if (n < 2) return;
    copy = front;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t left = i > 0 ? copy[i - 1] : 0;
        const uint8_t right = i + 1 < n ? copy[i + 1] : 0;
        front[i] = copy[i] | left | right;
    }
}

// True when the mask joins crossing p on row `from` to crossing c on row `to`:
// a front two pixels either side of p, growing one pixel per row and cut to
// the mask on every row, still reaches c.
bool joined(const EdgeMask& mask, float p, uint32_t from, float c, uint32_t to, std::vector<uint8_t>& front,
            std::vector<uint8_t>& copy) {
    const uint32_t cols = mask.cols;
    std::fill(front.begin(), front.end(), 0);
    // For p = 4.5 this marks 4 and 5; the widening below makes it 3 to 6, and the one inside the
    // loop 2 to 7 before the first cut. A run ending at the last column can have a centre of cols
    // - 0.5, whose ceiling needs the limit to cols - 1.
    front[static_cast<uint32_t>(std::floor(p))] = 1;
    front[std::min(static_cast<uint32_t>(std::ceil(p)), cols - 1)] = 1;
    widen(front, copy);
    for (uint32_t r = from; r <= to; ++r) {
        widen(front, copy);
        const uint8_t* row = mask.data + size_t(r) * cols;
        bool any = false;
        for (uint32_t i = 0; i < cols; ++i) {
            front[i] = row[i] ? front[i] : 0;
            any |= front[i] != 0;
        }
        if (!any) return false;
    }
    return front[static_cast<uint32_t>(std::floor(c))] || front[std::min(static_cast<uint32_t>(std::ceil(c)), cols - 1)];
}

// Groups linked points into chains. Every point in `index` belongs to exactly one chain of
// `table`. Looking points up by exact float values works because a centre is carried over
// unchanged from one scan row to the next.
struct Chains {
    std::map<Point, uint64_t> index;
    std::map<uint64_t, std::vector<Point>> table;
    uint64_t nextId = 0;

    // Two new points start a chain, one known point draws the other into its chain, and two known
    // points merge their chains. A point may be linked several times, so a chain can hold more
    // than one point per row.
    void link(const Point& q, const Point& p) {
        auto qi = index.find(q), pi = index.find(p);
        if (qi == index.end() && pi == index.end()) {
            const uint64_t id = nextId++;
            index[q] = id;
            index[p] = id;
            table[id] = {q, p};
        } else if (qi != index.end() && pi != index.end()) {
            const uint64_t qid = qi->second, pid = pi->second;
            if (qid == pid) return;
            // Moved out before the erase destroys the list; each absorbed point must also be
            // re-indexed, or later links would look for the erased chain.
            std::vector<Point> absorbed = std::move(table[pid]);
            table.erase(pid);
            std::vector<Point>& chain = table[qid];
            for (const Point& point : absorbed) {
                index[point] = qid;
                chain.push_back(point);
            }
        } else if (qi != index.end()) {
            index[p] = qi->second;
            table[qi->second].push_back(p);
        } else {
            index[q] = pi->second;
            table[pi->second].push_back(q);
        }
    }
};

// Least-squares line across = slope x along + offset through the chain.
bool fitLine(const std::vector<Point>& points, uint16_t minLineLength, EdgeLine& line) {
    // The chain must not be empty. Points (10, 4) and (12, 8) have means 11 and 6, so the slope is
    // 4 / 8 = 0.5 and the offset 8; the line runs from 4 to 8 with its middle at 11.
    const float n = static_cast<float>(points.size());
    float sa = 0.0f, sl = 0.0f;
    float lo = points.front().second, hi = lo;
    for (const Point& p : points) {
        sa += p.first;
        sl += p.second;
        lo = std::min(lo, p.second);
        hi = std::max(hi, p.second);
    }
    const float ma = sa / n, ml = sl / n;
    float sal = 0.0f, sll = 0.0f;
    for (const Point& p : points) {
        sal += (p.second - ml) * (p.first - ma);
        sll += (p.second - ml) * (p.second - ml);
    }
    // The lower bound keeps the division defined when all points share one along position.
    line.slope = sal / std::max(sll, 1e-6f);
    line.offset = ma - line.slope * ml;
    line.start = std::round(lo);
    line.end = std::round(hi);
    if (line.end - line.start < float(minLineLength)) return false;
    line.middle = line.slope * 0.5f * (line.start + line.end) + line.offset;
    return true;
}

}  // namespace

EdgeLineSet extractEdgeLines(const EdgeMask& mask, uint16_t scanStep, uint16_t maxRunWidth, uint16_t minLineLength) {
    EdgeLineSet result;
    if (scanStep == 0 || mask.cols == 0 || mask.data == nullptr) return result;
    // Signed arithmetic makes a mask shorter than the step give a count of 0 or less instead of
    // wrapping. With 289 rows and a step of 4 the count is 71, and rows 4, 8, ..., 284 are
    // scanned.
    const int32_t count = static_cast<int32_t>(std::floor(float(int32_t(mask.rows) - int32_t(scanStep)) / float(scanStep)));
    if (count <= 0) return result;
    const uint32_t cols = mask.cols;
    std::vector<uint8_t> buffer(cols + 2, 0), front(cols), copy(cols);
    std::vector<float> previous, current;
    Chains chains;
    for (int32_t n = 0; n < count; ++n) {
        const uint32_t y = uint32_t(scanStep) * uint32_t(n + 1);
        // The zero on either side of the copied row makes a run that touches the border open and
        // close like any other.
        std::copy_n(mask.data + size_t(y) * cols, cols, buffer.begin() + 1);
        current.clear();
        uint32_t a = 0;
        bool inRun = false;
        for (uint32_t x = 0; x <= cols; ++x) {
            if (buffer[x] == buffer[x + 1]) continue;
            if (!inRun) {
                a = x;
                inRun = true;
            } else {
                inRun = false;
                // Pixels 3, 4 and 5 give a = 3 and x = 6: width 3, centre 4.5. Wider runs are
                // dropped, so filled areas yield no points.
                if (x - a <= maxRunWidth) current.push_back(float(a + x) * 0.5f);
            }
        }
        if (n >= 1) {
            const uint32_t yPrevious = y - scanStep;
            for (float c : current)
                for (float p : previous)
                    if (c - scanStep <= p && p <= c + scanStep && joined(mask, p, yPrevious, c, y, front, copy))
                        chains.link({c, float(y)}, {p, float(yPrevious)});
        }
        std::swap(previous, current);
    }
    for (const auto& [id, points] : chains.table) {
        EdgeLine line;
        if (fitLine(points, minLineLength, line)) result.lines.push_back(line);
    }
    // Above the limit the longest lines survive. This has to precede the sort by middle, and the
    // pairs must come after both, since they hold indexes into the final order.
    if (result.lines.size() > kMaxEdgeLines) {
        std::stable_sort(result.lines.begin(), result.lines.end(),
                         [](const EdgeLine& l, const EdgeLine& r) { return l.end - l.start > r.end - r.start; });
        result.lines.resize(kMaxEdgeLines);
    }
    std::stable_sort(result.lines.begin(), result.lines.end(),
                     [](const EdgeLine& l, const EdgeLine& r) { return l.middle < r.middle; });
    const std::vector<EdgeLine>& lines = result.lines;
    // A pair needs overlapping extents, where touching ends count, and middles at least
    // minLineLength apart. Thanks to the sort, the first index is the left or top line.
    for (uint32_t i = 0; i < lines.size(); ++i)
        for (uint32_t j = i + 1; j < lines.size(); ++j)
            if (!(lines[i].start > lines[j].end) && !(lines[j].start > lines[i].end) &&
                lines[j].middle >= lines[i].middle + float(minLineLength))
                result.pairs.push_back({i, j});
    return result;
}

// Averages the covered share of the four sides. A flat top side from 100 to 300 whose line runs
// from 150 to 280 is covered by 130 / 200 = 0.65. A side below minLineLength gives 0, which ranks
// the candidate last but does not remove it.
float scoreQuadCandidate(const QuadCandidate& q, const EdgeLine& t, const EdgeLine& b, const EdgeLine& l,
                         const EdgeLine& r, uint16_t minLineLength) {
    const float* k = q.corners;  // TL, TR, BL, BR
    const float tlx = k[0], tly = k[1], trx = k[2], try_ = k[3], blx = k[4], bly = k[5], brx = k[6], bry = k[7];
    const float top = std::hypot(tlx - trx, tly - try_), bottom = std::hypot(blx - brx, bly - bry);
    const float left = std::hypot(tlx - blx, tly - bly), right = std::hypot(trx - brx, try_ - bry);
    const float least = float(minLineLength);
    if (top < least || bottom < least || left < least || right < least) return 0.0f;
    // A line that does not reach between its corners covers nothing of the side.
    auto coverage = [](float c, float slope, float side) {
        c = std::max(c, 0.0f);
        return std::sqrt(c * slope * (c * slope) + c * c) / side;
    };
    const float ct = coverage(std::min(trx, t.end) - std::max(t.start, tlx), t.slope, top);
    const float cb = coverage(std::min(brx, b.end) - std::max(b.start, blx), b.slope, bottom);
    const float cl = coverage(std::min(bly, l.end) - std::max(l.start, tly), l.slope, left);
    const float cr = coverage(std::min(bry, r.end) - std::max(r.start, try_), r.slope, right);
    return (ct + cb + (cl + cr)) * 0.25f;
}

// Keeps the vector sorted and free of duplicates, as the binary search in selectQuadCandidates
// requires.
void insertUniqueSorted(std::vector<uint64_t>& set, uint64_t value) {
    auto at = std::lower_bound(set.begin(), set.end(), value);
    if (at == set.end() || *at != value) set.insert(at, value);
}

std::vector<MapQuad> decodeDocumentMap(const float* map, uint16_t rows, uint16_t cols,
                                       const DocumentDetectorOutputParams& params) {
    if (map == nullptr || rows == 0 || cols == 0) return {};
    const size_t n = size_t(rows) * cols;
    std::vector<uint8_t> mask(n), transposed(n);
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < cols; ++x) {
            const uint8_t bit = map[y * cols + x] > params.mapThreshold ? 1 : 0;  // a NaN gives 0
            mask[y * cols + x] = bit;
            // The transposed mask has cols rows of `rows` entries, so for its lines "across" is y
            // and "along" is x.
            transposed[x * rows + y] = bit;
        }
    const EdgeLineSet vertical =
        extractEdgeLines({mask.data(), rows, cols}, params.scanStep, params.maxRunWidth, params.minLineLength);
    const EdgeLineSet horizontal =
        extractEdgeLines({transposed.data(), cols, rows}, params.scanStep, params.maxRunWidth, params.minLineLength);

    std::vector<QuadCandidate> candidates;
    for (const EdgeLinePair& hp : horizontal.pairs) {
        const EdgeLine& t = horizontal.lines[hp.first];
        const EdgeLine& b = horizontal.lines[hp.second];
        for (const EdgeLinePair& vp : vertical.pairs) {
            const EdgeLine& l = vertical.lines[vp.first];
            const EdgeLine& r = vertical.lines[vp.second];
            // Left and right index the vertical lines, top and bottom the horizontal ones; the
            // same number in both sets means different lines.
            QuadCandidate q{0.0f, vp.first, hp.first, vp.second, hp.second, {}};
            if (!makeQuadCandidate(t, b, l, r, q)) continue;
            q.score = scoreQuadCandidate(q, t, b, l, r, params.minLineLength);
            candidates.push_back(q);
        }
    }
    return selectQuadCandidates(candidates);
}

bool makeQuadCandidate(const EdgeLine& t, const EdgeLine& b, const EdgeLine& l, const EdgeLine& r, QuadCandidate& q) {
    auto corner = [](const EdgeLine& h, const EdgeLine& v, float* xy) {
        // Solves y = h.slope x + h.offset together with x = v.slope y + v.offset. A horizontal
        // line of slope 0.1 and offset 20 meets an upright one at offset 50 in y = 25, x = 50.
        const float y = (h.slope * v.offset + h.offset) / (1.0f - h.slope * v.slope);
        xy[0] = v.slope * y + v.offset;
        xy[1] = y;
    };
    float* k = q.corners;
    corner(t, l, k);
    corner(t, r, k + 2);
    corner(b, l, k + 4);
    corner(b, r, k + 6);
    const float lt = t.end - t.start, lb = b.end - b.start, ll = l.end - l.start, lr = r.end - r.start;
    // Corners may lie beyond the ends of a line, but not too near its wrong end: for a top line
    // from 100 to 300, the left corner needs x below 250 and the right one x above 150.
    return k[0] < t.start + 0.75f * lt && k[2] > t.start + 0.25f * lt && k[4] < b.start + 0.75f * lb &&
           k[6] > b.start + 0.25f * lb && k[1] < l.start + 0.75f * ll && k[5] > l.start + 0.25f * ll &&
           k[3] < r.start + 0.75f * lr && k[7] > r.start + 0.25f * lr;
}

std::vector<MapQuad> selectQuadCandidates(std::vector<QuadCandidate>& candidates) {
    std::vector<MapQuad> out;
    // Reorders the caller's vector; candidates of equal score keep the order in which they were
    // built.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QuadCandidate& a, const QuadCandidate& b) { return a.score > b.score; });
    std::vector<uint64_t> usedVertical, usedHorizontal;
    auto used = [](const std::vector<uint64_t>& set, uint64_t v) { return std::binary_search(set.begin(), set.end(), v); };
    for (const QuadCandidate& q : candidates) {
        // One shared line is enough to reject a candidate, so the best-scored quadrangle claims
        // its four lines first.
        if (used(usedVertical, q.left) || used(usedVertical, q.right) || used(usedHorizontal, q.top) ||
            used(usedHorizontal, q.bottom))
            continue;
        insertUniqueSorted(usedHorizontal, q.top);
        insertUniqueSorted(usedHorizontal, q.bottom);
        insertUniqueSorted(usedVertical, q.left);
        insertUniqueSorted(usedVertical, q.right);
        const float* k = q.corners;
        // Candidates store the bottom left corner before the bottom right; swapping them makes the
        // output run around the outline.
        out.push_back(MapQuad{{k[0], k[1], k[2], k[3], k[6], k[7], k[4], k[5]}, q.score});
    }
    return out;
}

}  // namespace ocr
