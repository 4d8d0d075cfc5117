#include "ocr/tarvic/engine/ZoneLines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ocr/result/OcrResult.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

namespace {

int32_t visibleChars(const TarvicLine& line) {
    int32_t n = 0;
    for (const TarvicChar& c : line.chars_) n += !isOcrWhitespace(uint32_t(c.value_));
    return n;
}

double middleRow(const cv::Rect& box) { return box.y + box.height / 2.0; }

/// Where `piece` stands against the end of `line` it lies beyond.
struct EndPlace {
    bool beside = false;
    /// After the line's last character (else before its first).
    bool after = false;
    /// The gap to the end character, in heights of that character.
    double gap = 0;
    /// The distance between the middle rows, in pixels.
    double offset = 0;
};

EndPlace placeAtEnd(const TarvicLine& line, const cv::Rect& piece) {
    EndPlace place;
    const cv::Rect& last = line.chars_.back().box_;
    const cv::Rect& first = line.chars_.front().box_;
    place.after = piece.x >= last.x + last.width / 2;
    if (!place.after && piece.x + piece.width > first.x + first.width / 2) return place;
    const cv::Rect& end = place.after ? last : first;
    place.offset = std::abs(middleRow(piece) - middleRow(end));
    if (end.height <= 0 || place.offset > end.height / 2.0) return place;
    const double gap = place.after ? piece.x - (end.x + end.width) : end.x - (piece.x + piece.width);
    place.gap = std::max(0.0, gap) / end.height;
    place.beside = place.gap <= kZonePieceGap;
    return place;
}

}  // namespace

void joinZonePieces(TarvicResult& result) {
    std::vector<TarvicLine*> lines;
    int32_t longest = 0;
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            line.calculateBox();
            lines.push_back(&line);
            longest = std::max(longest, visibleChars(line));
        }
    }
    if (longest < kZoneMinLineLength) return;
    const auto isPiece = [&](const TarvicLine& line) { return visibleChars(line) < kZonePieceShare * longest; };
    for (TarvicLine* piece : lines) {
        if (piece->chars_.empty() || !isPiece(*piece)) continue;
        // Of the lines it stands beside, the one whose end is nearest in height.
        TarvicLine* host = nullptr;
        EndPlace best;
        for (TarvicLine* line : lines) {
            if (line == piece || line->chars_.empty() || isPiece(*line)) continue;
            const EndPlace place = placeAtEnd(*line, piece->box_);
            if (place.beside && (!host || place.offset < best.offset)) host = line, best = place;
        }
        const bool hostAfter = best.after;
        if (host) {
            for (TarvicChar& c : piece->chars_) c.line_ = host;
            host->chars_.splice(hostAfter ? host->chars_.end() : host->chars_.begin(), piece->chars_);
            host->calculateBox();
        } else {
            piece->chars_.clear();
        }
    }
    removeLines(result, [](TarvicLine& line) { return line.chars_.empty(); });
    result.calculateBox();
}

}  // namespace ocr
