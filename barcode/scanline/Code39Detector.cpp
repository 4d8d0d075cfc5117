/*
 * Reads a Code 39 symbol one character at a time, starting from a start or stop hit. scanRow takes
 * position, module width and corrections from the candidate, then lets each SymbolRecord supply
 * the point and module width for the next read until two '*' have been seen. matchSymbol
 * classifies the edges of one character, and makeSymbolRecord maps them back to image points. The
 * two correction members are shared state that scanRow must set before matchSymbol uses them.
 * codesToText turns the framed codes into text.
 */
#include "barcode/scanline/Code39Detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "barcode/oned/Code39SymbolReader.h"

namespace qzx::scanline {

namespace {

constexpr int32_t kAsterisk = '*';

}  // namespace

Code39Detector::Code39Detector(Ref<mv::PixelConverter> converter)
    : LinearBarcodeDetector(Ref<RowDecoder>(new Code39RowDecoder()), std::move(converter)) {}

std::unique_ptr<FrameSymbolReader> Code39Detector::create(const MultiReaderSettings& settings) {
    return makeForReader<Code39Detector>(settings);
}

SymbolRecord Code39Detector::makeSymbolRecord(const std::vector<cv::Point>& s, std::span<const float> e,
                                              int32_t code) const {
    SymbolRecord record;
    record.code = code;
    // Ten edges bound nine elements, so e[9] ends the character and e[10], past the gap between
    // characters, begins the next. A missing edge becomes (-1, -1), which scanRow takes as having
    // nowhere to go on.
    const cv::Point begin = e.empty() ? cv::Point(-1, -1) : profilePoint(s, e[0]);
    const cv::Point next = e.size() >= 11 ? profilePoint(s, e[10]) : cv::Point(-1, -1);
    record.x1 = begin.x;
    record.y1 = begin.y;
    record.x2 = next.x;
    record.y2 = next.y;
    if (e.size() >= 10 && begin.x >= 0) {
        const cv::Point last = profilePoint(s, e[9]);
        // Six narrow and three wide elements make 6 + 3 * 2 = 12 modules: 30 pixels between the
        // outer edges give a module of 2.5.
        if (last.x >= 0) record.moduleWidth = static_cast<float>(cv::norm(last - begin)) / 12.0f;
    }
    return record;
}

// code is written only on success and the score is 0 either way, so the outcome has to be taken
// from status.
float Code39Detector::matchSymbol(std::span<const float> e, bool reversed, int32_t& code, int& status) const {
    status = ScanStatus::kNothingFound;
    if (e.size() < 10) return 0.0f;
    // The corrections are deviations in modules of the '*' patterns; they
    // come off each element scaled by this character's module width (12
    // modules counting a wide element as 2). Taken off as pixels unchanged
    // they barely act, and blurred symbols misread characters with three
    // wide spaces.
    const float module = (e[9] - e[0]) / 12.0f;
    std::array<float, 9> widths{};
    for (size_t k = 0; k < 9; ++k) {
        // Reversed, k = 0 takes e[9] - e[8] and k = 8 takes e[1] - e[0]. Even k stays a bar in
        // both directions because the nine elements begin and end with one.
        const float w = reversed ? e[9 - k] - e[8 - k] : e[k + 1] - e[k];
        widths[k] = w - (k % 2 == 0 ? barCorrection : spaceCorrection) * module;
    }
    const int pattern = barcode::Code39SymbolReader::narrowWidePattern(std::span<const float>(widths));
    if (pattern < 0) return 0.0f;
    // Wide bars hardly wider than the narrow ones are narrow bars widened by
    // blur next to wide spaces: no character rather than a wrong one.
    float minWideBar = std::numeric_limits<float>::max();
    float maxNarrowBar = 0.0f;
    for (size_t k = 0; k < 9; k += 2) {
        // Bit 8 stands for the first element and bit 0 for the ninth.
        if (pattern & (1 << (8 - k))) {
            minWideBar = std::min(minWideBar, widths[k]);
        } else {
            maxNarrowBar = std::max(maxNarrowBar, widths[k]);
        }
    }
    // A pattern without wide bars leaves minWideBar at its maximum and skips the test. Otherwise
    // wide bars of 3.5 against a narrow one of 3.0 are rejected, as 3.5 < 3.6.
    if (minWideBar != std::numeric_limits<float>::max() && minWideBar < kMinWideBarRatio * maxNarrowBar) return 0.0f;
    const auto& table = barcode::Code39SymbolReader::patterns();
    const auto it = std::find(table.begin(), table.end(), static_cast<uint16_t>(pattern));
    if (it == table.end()) return 0.0f;
    code = static_cast<uint8_t>(barcode::Code39SymbolReader::kAlphabet[static_cast<size_t>(it - table.begin())]);
    status = ScanStatus::kSuccess;
    return 0.0f;
}

int Code39Detector::scanRow(const cv::Mat& image, BarcodeCandidate& candidate, std::vector<int32_t>& codes,
                            cv::Mat* debug) {
    codes.clear();
    if (!candidate.current) return ScanStatus::kNothingFound;
    const PatternHit& hit = *candidate.current;
    const bool backward = !hit.isStart;
    ReadingFlags flags;
    // Backward, the profiles are sampled from the stop character towards the
    // start, so against the traced edge's own direction.
    flags.polarity = flags.reversed = flags.swap = backward;
    float x = backward ? hit.x2 : hit.x1;
    float y = backward ? hit.y2 : hit.y1;
    float m = decoder_->moduleWidth(candidate);
    barCorrection = candidate.barCorrection;
    spaceCorrection = candidate.spaceCorrection;
    EdgeTraceParams params;
    traceParamsFromHit(hit, params, m);

    int asterisks = 0;
    while (codes.size() < kMaxCharacters) {
        drawMark(debug, x, y, candidate.scale);
        SymbolRecord record;
        const int status = readSymbolAt(x, y, m, image, params, flags, record);
        if (status != ScanStatus::kSuccess) return status;
        codes.push_back(record.code);
        // The opening '*' is read as a symbol too, hence the count of two. This test has to
        // precede the one for a next character, because the closing '*' may have no edge after it.
        if (record.code == kAsterisk && ++asterisks == 2) {
            if (backward) std::reverse(codes.begin(), codes.end());
            return ScanStatus::kSuccess;
        }
        if (record.x2 == -1 && record.y2 == -1) return ScanStatus::kNothingFound;
        x = static_cast<float>(record.x2);
        y = static_cast<float>(record.y2);
        m = record.moduleWidth;
    }
    return ScanStatus::kNothingFound;
}

int Code39Detector::codesToText(const std::vector<int32_t>& codes, std::string& text) const {
    text.clear();
    // The codes '*', 'A', 'B', '*' give "AB"; a bare pair of '*' has size 2 and counts as nothing
    // found.
    if (codes.size() < 3) return ScanStatus::kNothingFound;
    if (codes.front() != kAsterisk || codes.back() != kAsterisk) return ScanStatus::kFramingOrCheck;
    for (size_t i = 1; i + 1 < codes.size(); ++i) text.push_back(static_cast<char>(codes[i]));
    return ScanStatus::kSuccess;
}

}  // namespace qzx::scanline
