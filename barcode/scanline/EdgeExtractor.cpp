/*
 * Turns a line of pixels into sub-pixel bar edges. A filter must be selected first, since the
 * working methods give up when ready() fails. lineValues makes gray samples, response filters them
 * forward for bar starts and mirrored for bar ends, findPeaks locates the maxima and mergeEdges
 * weaves both lists into one; findEdgeNear uses the same filter in a small window. The const
 * methods share mutable work lists, so one extractor can serve only one thread at a time.
 */
#include "barcode/scanline/EdgeExtractor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/runtime/Log.h"

namespace qzx::scanline {

namespace {

constexpr float kMinEdgeGap = 0.2f;
constexpr float kModuleWidthSplit = 2.15f;
// Size of the stack array in response; taps beyond it are read straight from the coefficients.
constexpr size_t kMaxTaps = 8;

bool isOnePixelLine(const cv::Mat& line) { return line.rows == 1 || line.cols == 1; }

}  // namespace

// The first value is a bias, the other five are taps. Samples 200, 200, 200, 50, 50 give 42750 -
// 1228 = 41522, a strong light-to-dark edge, while a flat gray v gives -1228 - 30 * v, which stays
// far below the peak threshold.
const std::vector<int32_t>& EdgeExtractor::coefficientsA() {
    static const std::vector<int32_t> a{-1228, -20, 196, 119, -275, -50};
    return a;
}

const std::vector<int32_t>& EdgeExtractor::coefficientsB() {
    static const std::vector<int32_t> b{-1211, -21, 155, 148, -204, -90};
    return b;
}

const std::vector<int32_t>& EdgeExtractor::coefficientsC() {
    static const std::vector<int32_t> c{-1419, 134, 606, -892};
    return c;
}

EdgeExtractor::EdgeExtractor(Ref<mv::PixelConverter> converter) : converter_(std::move(converter)) {
    if (!converter_) converter_ = mv::makeGrayConverter();
}

void EdgeExtractor::select(int set, const std::vector<int32_t>& coefficients) {
    parameterSet_ = set;
    coefficients_ = coefficients;
}

void EdgeExtractor::selectScanFilter(int kind) {
    if (kind == 1) select(1, coefficientsC());
    if (kind == 0) select(2, coefficientsA());
}

// The module width changes only the set number; the coefficients depend on the kind alone. Kinds
// other than 0 and 1 keep the earlier selection.
void EdgeExtractor::selectParameters(int kind, float moduleWidth) {
    const bool narrow = moduleWidth <= kModuleWidthSplit;
    if (kind == 0) select(narrow ? 3 : 5, coefficientsA());
    if (kind == 1) select(narrow ? 4 : 8, coefficientsB());
}

void EdgeExtractor::selectParameters(int kind) {
    if (kind == 0) select(7, coefficientsA());
    if (kind == 1) select(8, coefficientsB());
}

// A usable filter needs a set number and at least a bias and one tap. This minimum also keeps the
// size() - 2 in findPeaks and findEdgeNear from wrapping around.
bool EdgeExtractor::ready() const {
    if (parameterSet_ != 0 && coefficients_.size() >= 2) return true;
    QZX_LOG(kLogError, "Trying to use EdgeExtractor without setting which parameters to use");
    return false;
}

int EdgeExtractor::lineValues(const cv::Mat& line, std::vector<uint8_t>& values) const {
    values.clear();
    if (!isOnePixelLine(line)) {
        QZX_LOG(kLogWarning, "Invalid scanLine format");
        return ScanStatus::kInvalidInput;
    }
    const int channels = line.channels();
    if (line.empty() || line.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
        return ScanStatus::kInvalidInput;
    }
    const int length = std::max(line.rows, line.cols);
    values.resize(static_cast<size_t>(length));
    if (channels == 1) {
        const uint8_t* p = line.ptr<uint8_t>(0);
        // A column taken from a larger image has its pixels one image row apart, so the step is
        // the row stride in bytes, not 1.
        const size_t step = line.rows == 1 ? 1 : line.step[0];
        uint8_t* out = values.data();
        if (step == 1) {
            std::copy(p, p + length, out);
        } else {
            for (int i = 0; i < length; ++i) out[i] = p[static_cast<size_t>(i) * step];
        }
        return ScanStatus::kSuccess;
    }
    for (int i = 0; i < length; ++i) {
        const uint8_t* p = line.rows == 1 ? line.ptr<uint8_t>(0) + static_cast<size_t>(i) * channels
                                          : line.ptr<uint8_t>(i);
        values[static_cast<size_t>(i)] =
            channels == 1 ? *p : (channels == 3 ? converter_->convertBgr(p) : converter_->convertBgra(p));
    }
    return ScanStatus::kSuccess;
}

int EdgeExtractor::response(std::span<const uint8_t> x, bool reversed, std::vector<int32_t>& out) const {
    out.clear();
    if (!ready()) return ScanStatus::kInvalidInput;
    const size_t k = coefficients_.size();
    // With fewer samples than taps there is no complete window, and the unsigned size computed
    // below would wrap around.
    if (x.size() < k - 1) return ScanStatus::kInvalidInput;
    // One value per complete window: six coefficients are five taps, so 20 samples give 20 - 6 + 2
    // = 16 values.
    const size_t n = x.size() - k + 2;
    out.resize(n);
    const int32_t* c = coefficients_.data();
    // The taps in the order they meet the samples; the loop runs over every
    // sample of every scan line.
    std::array<int32_t, kMaxTaps> taps{};
    const size_t count = std::min(k - 1, kMaxTaps);
    // Mirroring the taps turns the light-to-dark filter into a dark-to-light one, so bar ends also
    // show up as positive peaks. With six coefficients the reversed order is c[5], c[4], c[3],
    // c[2], c[1].
    for (size_t m = 0; m < count; ++m) taps[m] = reversed ? c[k - 1 - m] : c[m + 1];
    const uint8_t* v = x.data();
    if (count == 5) {
        for (size_t i = 0; i < n; ++i) {
            out[i] = c[0] + taps[0] * v[i] + taps[1] * v[i + 1] + taps[2] * v[i + 2] + taps[3] * v[i + 3] +
                     taps[4] * v[i + 4];
        }
        return ScanStatus::kSuccess;
    }
    if (count == 3) {
        for (size_t i = 0; i < n; ++i) out[i] = c[0] + taps[0] * v[i] + taps[1] * v[i + 1] + taps[2] * v[i + 2];
        return ScanStatus::kSuccess;
    }
    for (size_t i = 0; i < n; ++i) {
        int32_t r = c[0];
        for (size_t m = 0; m + 1 < k; ++m) {
            const int32_t tap = m < count ? taps[m] : (reversed ? c[k - 1 - m] : c[m + 1]);
            r += tap * static_cast<int32_t>(v[i + m]);
        }
        out[i] = r;
    }
    return ScanStatus::kSuccess;
}

int EdgeExtractor::response(const cv::Mat& line, bool reversed, std::vector<int32_t>& out) const {
    out.clear();
    if (!ready()) return ScanStatus::kInvalidInput;
    // The gray samples stay in values_ after the call; findEdgesBothPolarities builds its reversed
    // run on them.
    const int status = lineValues(line, values_);
    if (status != ScanStatus::kSuccess) return status;
    return response(values_, reversed, out);
}

// Positions come out ascending, because the sub-pixel shift stays within half a pixel of the peak
// sample. mergeEdges depends on that order.
void EdgeExtractor::findPeaks(std::span<const int32_t> r, int start, bool acceptAll, EdgeList& out) const {
    out.clear();
    if (!ready()) return;
    const int n = static_cast<int>(r.size());
    out.positions.reserve(r.size() / 3);
    out.strengths.reserve(r.size() / 3);
    // Response j covers the samples from j on, so its centre lies at j + half: 2 for six
    // coefficients, 1 for four.
    const int half = static_cast<int>(coefficients_.size() - 2) / 2;
    for (int i = std::max(start, 0); i + 2 < n - start; ++i) {
        const int32_t r1 = r[static_cast<size_t>(i) + 1];
        const int32_t d1 = r1 - r[static_cast<size_t>(i)];
        const int32_t d2 = r[static_cast<size_t>(i) + 2] - r1;
        // Integer slopes of at least 1 before the peak and at most -1 after it keep the divisor
        // below at 2 or more.
        if ((r1 > kPeakThreshold || acceptAll) && d1 >= 1 && d2 < 0) {
            // Vertex of the parabola through three neighbouring values: 300, 500, 400 give d1 =
            // 200 and d2 = -100, so delta = 0.5 * 100 / 300, about 0.17 towards the higher
            // neighbour.
            const float delta = 0.5f * static_cast<float>(d1 + d2) / static_cast<float>(d1 - d2);
            out.positions.push_back(static_cast<float>(i + 1 + half) + delta);
            out.strengths.push_back(r1);
        }
    }
}

int EdgeExtractor::findEdgesBothPolarities(const cv::Mat& line, int startReversed, bool acceptAll,
                                           EdgeList& barStarts, EdgeList& barEnds) const {
    barStarts.clear();
    barEnds.clear();
    if (!ready()) return ScanStatus::kInvalidInput;
    int status = response(line, false, response_);
    if (status != ScanStatus::kSuccess) return status;
    findPeaks(response_, 0, acceptAll, barStarts);
    // Reuses the samples left in values_ by the first run. The forward peaks must already be taken
    // by now, because response_ is overwritten.
    status = response(values_, true, response_);
    if (status != ScanStatus::kSuccess) return status;
    findPeaks(response_, startReversed, acceptAll, barEnds);
    return ScanStatus::kSuccess;
}

// Expects both lists in ascending order. j walks the bar ends and k the bar starts, while
// barEndDue tells which kind the output needs next; a second edge of the same kind competes with
// the last one instead of being appended.
void EdgeExtractor::mergeEdges(const EdgeList& s, const EdgeList& e, bool startWithBarEnd, EdgeList& out) const {
    out.clear();
    if (!ready()) return;
    if (s.size() == 0 || e.size() == 0) return;
    out.positions.reserve(s.size() + e.size());
    out.strengths.reserve(s.size() + e.size());
    auto append = [&out](float p, int32_t w) {
        out.positions.push_back(p);
        out.strengths.push_back(w);
    };
    auto replaceIfStronger = [&out](float p, int32_t w) {
        if (w > out.strengths.back()) {
            out.positions.back() = p;
            out.strengths.back() = w;
        }
    };

    size_t j = 0;
    // With several bar ends before the first bar start, the strongest one opens the list. If no
    // bar end remains after that start, the method returns without adding any bar.
    if (startWithBarEnd && e.positions[0] < s.positions[0]) {
        append(e.positions[0], e.strengths[0]);
        j = 1;
        while (j < e.size() && e.positions[j] <= s.positions[0]) {
            replaceIfStronger(e.positions[j], e.strengths[j]);
            ++j;
        }
        if (j == e.size()) return;
    } else {
        // Bar-end edges at or before the first bar-start edge are skipped.
        while (j < e.size() && e.positions[j] <= s.positions[0]) ++j;
        if (j == e.size()) return;
    }
    append(s.positions[0], s.strengths[0]);

    size_t k = 1;
    bool barEndDue = true;
    while (k < s.size() && j < e.size()) {
        if (barEndDue) {
            const float gap = s.positions[k] - e.positions[j];
            // The due bar end is accepted only when the next bar start lies clearly behind it.
            // With a bar start at 10 already stored, the next at 12 and the bar end at 15, the gap
            // is -3, so 12 competes with 10 and the end at 15 stays due.
            if (gap >= kMinEdgeGap) {
                append(e.positions[j], e.strengths[j]);
                ++j;
                barEndDue = false;
            } else {
                replaceIfStronger(s.positions[k], s.strengths[k]);
                // A gap from 0 to under 0.2 means a space too thin to be real: its bar end is used
                // up together with the bar start, which joins the two bars.
                if (gap >= 0.0f) ++j;
                ++k;
            }
        } else {
            // The mirrored case: a space is open, and a bar end that comes before or just behind
            // the next bar start competes with the stored bar end.
            const float gap = e.positions[j] - s.positions[k];
            if (gap >= kMinEdgeGap) {
                append(s.positions[k], s.strengths[k]);
                ++k;
                barEndDue = true;
            } else {
                replaceIfStronger(e.positions[j], e.strengths[j]);
                if (gap >= 0.0f) ++k;
                ++j;
            }
        }
    }
    // Bar-start edges used up while a bar-end edge is due: close the last bar
    // with the strongest remaining bar-end edge, or drop a bar that has none.
    if (k >= s.size() && j < e.size() && barEndDue) {
        if (e.positions[j] - out.positions.back() >= kMinEdgeGap) {
            append(e.positions[j], e.strengths[j]);
            for (++j; j < e.size(); ++j) replaceIfStronger(e.positions[j], e.strengths[j]);
        } else {
            out.positions.pop_back();
            out.strengths.pop_back();
        }
    }
}

// Appends to positions without clearing, so both extractEdges overloads clear it and check ready()
// first.
int EdgeExtractor::extractEdgesFromValues(std::span<const uint8_t> values, bool startWithBarEnd,
                                          std::vector<float>& positions) const {
    int status = response(values, false, response_);
    if (status != ScanStatus::kSuccess) return status;
    findPeaks(response_, 0, false, starts_);
    status = response(values, true, response_);
    if (status != ScanStatus::kSuccess) return status;
    findPeaks(response_, 0, false, ends_);
    mergeEdges(starts_, ends_, startWithBarEnd, merged_);

    const std::vector<float>& p = merged_.positions;
    const std::vector<int32_t>& w = merged_.strengths;
    const size_t n = p.size();
    positions.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        positions.push_back(p[i]);
        // In a list that closes with a bar end, indices of the same parity as n are bar starts,
        // whatever edge the list opens with. The four edges are then bar, gap, bar, and the gap is
        // taken as false when both bar parts are equally wide to within a pixel and its own edges
        // are weak.
        if (i % 2 == n % 2 && i + 3 < n && std::fabs((p[i + 1] - p[i]) - (p[i + 3] - p[i + 2])) < 1.0f &&
            0.3f * static_cast<float>(w[i] + w[i + 3]) / 2.0f > static_cast<float>(w[i + 1] + w[i + 2]) / 2.0f) {
            i += 2;  // leaves out i + 1 and i + 2; the loop goes on with i + 3
        }
    }
    return ScanStatus::kSuccess;
}

int EdgeExtractor::extractEdges(const cv::Mat& line, bool startWithBarEnd, std::vector<float>& positions) const {
    positions.clear();
    if (!ready()) return ScanStatus::kInvalidInput;
    const int status = lineValues(line, values_);
    if (status != ScanStatus::kSuccess) return status;
    return extractEdgesFromValues(values_, startWithBarEnd, positions);
}

int EdgeExtractor::extractEdges(std::span<const uint8_t> values, bool startWithBarEnd,
                                std::vector<float>& positions) const {
    positions.clear();
    if (!ready()) return ScanStatus::kInvalidInput;
    return extractEdgesFromValues(values, startWithBarEnd, positions);
}

EdgeExtractor::NearEdge EdgeExtractor::findEdgeNear(const cv::Mat& line, int position, int radius,
                                                    bool reversed) const {
    NearEdge result;
    if (!ready()) {
        result.status = ScanStatus::kInvalidInput;
        return result;
    }
    if (line.rows >= 2 && line.cols >= 2) {
        QZX_LOG(kLogWarning, "Invalid scanLine format");
        result.status = ScanStatus::kInvalidInput;
        return result;
    }
    const int half = static_cast<int>(coefficients_.size() - 2) / 2;
    const int length = std::max(line.rows, line.cols);
    // The margin of half on both sides gives exactly 2 * radius + 1 responses, one per offset. For
    // position 50, radius 1 and six coefficients, samples 47 to 53 yield the responses centred on
    // 49, 50 and 51. The 64-bit sums cannot overflow for any int arguments.
    const int64_t first = int64_t{position} - radius - half;
    const int64_t last = int64_t{position} + radius + half;
    if (radius < 0 || first < 0 || last >= length) {
        result.status = ScanStatus::kWindowOutside;
        return result;
    }
    // The window is a view on the same pixels, without a copy.
    const cv::Mat window = line.rows == 1 ? line.colRange(static_cast<int>(first), static_cast<int>(last) + 1)
                                          : line.rowRange(static_cast<int>(first), static_cast<int>(last) + 1);
    result.status = response(window, reversed, response_);
    if (result.status != ScanStatus::kSuccess || response_.empty()) return result;
    const auto best = std::max_element(response_.begin(), response_.end());
    // Index 0 of the response is offset -radius. The offset is filled in even when the response is
    // too weak, so found has to be checked before using it; on a tie the lowest offset wins.
    result.offset = static_cast<int8_t>(std::distance(response_.begin(), best) - radius);
    result.found = *best > kPeakThreshold;
    return result;
}

}  // namespace qzx::scanline
