/*
 * Reads Code 128 characters one after another from a located start or stop pattern and turns their
 * values into text. scanRow supplies the starting point, direction and width corrections; each
 * step yields a SymbolRecord whose end point and module width seed the next step. matchSymbol
 * relies on the corrections scanRow stored in the decoder, so they must be set before characters
 * are matched. codesToText expects the values in reading order, which scanRow restores after a
 * backward scan.
 */
#include "barcode/scanline/Code128Detector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "barcode/oned/Code128SymbolReader.h"

namespace qzx::scanline {

Code128Detector::Code128Detector(Ref<mv::PixelConverter> converter)
    : LinearBarcodeDetector(Ref<RowDecoder>(new Code128RowDecoder()), std::move(converter)) {
    // The cast holds because the decoder was created as a Code128RowDecoder just above; the
    // pointer does not own it.
    code128_ = static_cast<Code128RowDecoder*>(decoder_.get());
}

std::unique_ptr<FrameSymbolReader> Code128Detector::create(const MultiReaderSettings& settings) {
    return makeForReader<Code128Detector>(settings);
}

SymbolRecord Code128Detector::makeSymbolRecord(const std::vector<cv::Point>& s, std::span<const float> e,
                                               int32_t code) const {
    SymbolRecord record;
    record.code = code;
    // A character has six elements and so seven edges; the stop has a seventh element, a closing
    // bar, and ends at edge 7.
    const size_t last = code == kStop ? 7 : 6;
    const cv::Point begin = e.empty() ? cv::Point(-1, -1) : profilePoint(s, e[0]);
    const cv::Point end = last < e.size() ? profilePoint(s, e[last]) : cv::Point(-1, -1);
    record.x1 = begin.x;
    record.y1 = begin.y;
    record.x2 = end.x;
    record.y2 = end.y;
    if (end.x >= 0 && begin.x >= 0) {
        // A character spans 11 modules and the stop 13, so 22 and 26 pixels both give 2 pixels per
        // module.
        record.moduleWidth = static_cast<float>(cv::norm(end - begin)) / (code == kStop ? 13.0f : 11.0f);
    }
    return record;
}

float Code128Detector::matchSymbol(std::span<const float> e, bool reversed, int32_t& code, int& status) const {
    status = ScanStatus::kNothingFound;
    float bestScore = std::numeric_limits<float>::max();
    if (e.size() < 7) return bestScore;
    const auto& table = barcode::Code128SymbolReader::patterns();
    int32_t best = -1;
    for (size_t v = 0; v < table.size(); ++v) {
        // Only six elements are compared. Read backwards, the stop's closing bar comes first and
        // is skipped, which takes an eighth edge.
        const size_t skip = (v == static_cast<size_t>(kStop) && reversed) ? 1 : 0;
        if (skip == 1 && e.size() == 7) break;
        const float span = e[6 + skip] - e[skip];
        if (!(span > 0.0f)) continue;
        double sum = 0;
        bool out = false;
        for (size_t j = 0; j < 6 && !out; ++j) {
            const float width = reversed ? e[6 + skip - j] - e[5 + skip - j] : e[skip + j + 1] - e[skip + j];
            // Elements alternate from a bar in pattern order, also when the edges are walked from
            // the far end.
            const float correction = j % 2 == 0 ? code128_->barCorrection : code128_->spaceCorrection;
            // Scales the corrected width to modules: width 4.2, correction 0.2 and span 22 give 4
            // * 11 / 22 = 2.
            const double size = static_cast<double>((width - correction) * 11.0f / span);
            const double d = std::fabs(size - static_cast<double>(table[v][j]));
            if (d > code128_->maxSymbolElementDeviation) out = true;
            sum += d;
        }
        if (out) continue;
        const float score = static_cast<float>(sum / 6.0);
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<int32_t>(v);
        }
    }
    // The nearest pattern is reported even when its mean is too large; only the status tells them
    // apart. Six deviations of 0.5 pass the element limit of 0.65 but fail the mean limit of 0.45.
    if (best >= 0) {
        code = best;
        if (bestScore < code128_->maxSymbolMeanDeviation) status = ScanStatus::kSuccess;
    }
    return bestScore;
}

int Code128Detector::scanRow(const cv::Mat& image, BarcodeCandidate& candidate, std::vector<int32_t>& codes,
                             cv::Mat* debug) {
    codes.clear();
    if (!candidate.current) return ScanStatus::kNothingFound;
    const PatternHit& hit = *candidate.current;
    const bool backward = !hit.isStart;
    ReadingFlags flags;
    flags.polarity = flags.swap = flags.barEndStart = flags.reversed = backward;
    float x = backward ? hit.x2 : hit.x1;
    float y = backward ? hit.y2 : hit.y1;
    float m = code128_->moduleWidth(candidate);
    code128_->barCorrection = candidate.barCorrection;
    code128_->spaceCorrection = candidate.spaceCorrection;
    EdgeTraceParams params;
    traceParamsFromHit(hit, params, m);

    bool retried = false;
    while (codes.size() < kMaxCharacters) {
        drawMark(debug, x, y, candidate.scale);
        SymbolRecord record;
        const int status = readSymbolAt(x, y, m, image, params, flags, record);
        if (status == ScanStatus::kRetry) {
            // One retry with the other filter is allowed for the whole scan; it repeats the same
            // character, as position and width have not moved.
            if (retried) return ScanStatus::kRetry;
            retried = true;
            flags.alternativeFilter = true;
            continue;
        }
        if (status != ScanStatus::kSuccess) return status;
        // Read backwards, the stop opens with a bar but the characters after it with a space, so
        // the flag holds for the first one only.
        flags.polarity = false;
        codes.push_back(record.code);
        x = static_cast<float>(record.x2);
        y = static_cast<float>(record.y2);
        m = record.moduleWidth;
        if (!backward && record.code == kStop) return ScanStatus::kSuccess;
        if (backward && record.code >= kStartA && record.code <= kStartC) {
            // Puts the start value first again, as codesToText requires.
            std::reverse(codes.begin(), codes.end());
            return ScanStatus::kSuccess;
        }
    }
    return ScanStatus::kNothingFound;
}

int Code128Detector::codesToText(const std::vector<int32_t>& codes, std::string& text) const {
    text.clear();
    if (codes.size() < 3) return ScanStatus::kNothingFound;
    if (codes.back() != kStop || codes.front() < kStartA || codes.front() > kStartC) {
        return ScanStatus::kFramingOrCheck;
    }
    const size_t checkIndex = codes.size() - 2;
    int64_t checksum = codes.front();
    // The check value is range-tested with the data but left out of the sum. Values 104, 33, 34,
    // 102, 106 give 104 + 1 * 33 + 2 * 34 = 205, and 205 % 103 = 102 matches.
    for (size_t i = 1; i < checkIndex + 1; ++i) {
        if (codes[i] < 0 || codes[i] >= kStartA) return ScanStatus::kFramingOrCheck;
        if (i < checkIndex) checksum += static_cast<int64_t>(i) * codes[i];
    }
    if (checksum % 103 != codes[checkIndex]) return ScanStatus::kFramingOrCheck;
    const std::vector<int> data(codes.begin() + 1, codes.begin() + static_cast<std::ptrdiff_t>(checkIndex));
    text = barcode::Code128SymbolReader::valuesToText(codes.front(), data);
    return text.empty() ? ScanStatus::kNothingFound : ScanStatus::kSuccess;
}

}  // namespace qzx::scanline
