/*
 * Repairs the lines of a zone by the number and spacing of their visible characters: stray pieces
 * are joined to the line they continue or removed, surplus characters are dropped, and glyphs that
 * ran together are cut in two. Trimming and splitting compare each line's count with zoneWidth and
 * its distances with its own pitch, and do nothing while no width is known. Joining changes the
 * counts that the width is taken from, so it belongs before them. Characters live in linked lists,
 * so iterators to the others outlast an insertion or removal.
 */
#include "ocr/tarvic/engine/ZoneLines.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

#include "ocr/result/OcrResult.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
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

// The line must have at least one character. A piece that starts at or right of the last glyph's
// middle lies after the line, one that ends at or left of the first glyph's middle lies before it,
// and any other lies over the line and is not beside it. An overlap this allows counts as no gap.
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

// Boxes are measured first because pieces are placed by them. The longest count is fixed before
// any joining, so a host stays one as it grows, and a later piece is placed against its new end,
// which lets several pieces follow one another.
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
            // Must come before the splice, which empties the piece's list. The characters
            // themselves are moved over without being copied, so pointers to them stay good.
            for (TarvicChar& c : piece->chars_) c.line_ = host;
            host->chars_.splice(hostAfter ? host->chars_.end() : host->chars_.begin(), piece->chars_);
            host->calculateBox();
        } else {
            // Only emptied here, since `lines` still points at it; the line itself goes after the
            // loop.
            piece->chars_.clear();
        }
    }
    removeLines(result, [](TarvicLine& line) { return line.chars_.empty(); });
    result.calculateBox();
}

namespace {

std::vector<TarvicLine*> zoneLines(TarvicResult& result) {
    std::vector<TarvicLine*> lines;
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            if (visibleChars(line) > 0) lines.push_back(&line);
        }
    }
    return lines;
}

std::vector<std::list<TarvicChar>::iterator> visible(TarvicLine& line) {
    std::vector<std::list<TarvicChar>::iterator> out;
    for (auto it = line.chars_.begin(); it != line.chars_.end(); ++it) {
        if (!isOcrWhitespace(uint32_t(it->value_))) out.push_back(it);
    }
    return out;
}

double middleColumn(const cv::Rect& box) { return box.x + box.width / 2.0; }

// Run ends are inclusive: a run from 10 to 14 counts 5 pixels. Without a shape the area of the box
// stands in for the ink.
int64_t inkOf(const TarvicChar& c) {
    if (!c.shape_) return int64_t(c.box_.area());
    int64_t ink = 0;
    for (const TarvicRun& run : c.shape_->runs_) ink += run.last - run.first + 1;
    return ink;
}

/// The distances between the middles of neighbouring characters.
std::vector<double> middleSteps(const std::vector<std::list<TarvicChar>::iterator>& chars) {
    std::vector<double> steps;
    for (size_t i = 1; i < chars.size(); ++i) {
        steps.push_back(middleColumn(chars[i]->box_) - middleColumn(chars[i - 1]->box_));
    }
    return steps;
}

/// The line's pitch: the median of the steps (the upper one of an even
/// count); 0 without any.
double linePitch(std::vector<double> steps) {
    // The steps are a copy because nth_element reorders them, while trimZoneLines goes on to use
    // its own by index. Steps of 20, 22, 21 and 60 give 22, so one wide gap hardly moves the
    // pitch.
    if (steps.empty()) return 0.0;
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

}  // namespace

int32_t zoneWidth(const TarvicResult& result) {
    std::vector<int32_t> lengths;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            if (const int32_t n = visibleChars(line); n > 0) lengths.push_back(n);
        }
    }
    return zoneWidthOfLines(lengths);
}

// A surplus glyph is looked for past the right end of the full-width lines, then past their left
// end, and last in the pair of neighbours standing closest. Without a full-width line only the
// last test applies.
void trimZoneLines(TarvicResult& result) {
    const int32_t width = zoneWidth(result);
    if (width == 0) return;
    std::vector<TarvicLine*> lines = zoneLines(result);
    // The middles of the first and the last characters of the lines of the
    // zone's width.
    double firstEnd = 0, lastEnd = 0;
    bool ends = false;
    for (TarvicLine* line : lines) {
        if (visibleChars(*line) != width) continue;
        const auto chars = visible(*line);
        const double first = middleColumn(chars.front()->box_), last = middleColumn(chars.back()->box_);
        firstEnd = ends ? std::min(firstEnd, first) : first;
        lastEnd = ends ? std::max(lastEnd, last) : last;
        ends = true;
    }
    bool changed = false;
    for (TarvicLine* line : lines) {
        const int32_t extra = visibleChars(*line) - width;
        if (extra <= 0 || extra > kZoneMaxExtraChars) continue;
        // Glyphs, steps and pitch are taken anew each round, because a removal changes them and
        // may expose another end glyph.
        for (int32_t k = 0; k < extra; ++k) {
            const auto chars = visible(*line);
            const std::vector<double> steps = middleSteps(chars);
            const double pitch = linePitch(steps);
            if (pitch <= 0) break;
            auto drop = line->chars_.end();
            if (ends && middleColumn(chars.back()->box_) > lastEnd + kZoneOutsidePitch * pitch) {
                drop = chars.back();
            } else if (ends && middleColumn(chars.front()->box_) < firstEnd - kZoneOutsidePitch * pitch) {
                drop = chars.front();
            } else {
                const auto nearest = std::min_element(steps.begin(), steps.end());
                if (*nearest < kZoneCrowdedPitch * pitch) {
                    const size_t i = size_t(nearest - steps.begin());
                    // Step i lies between glyphs i and i + 1, and a pitch above 0 means there is
                    // at least one step. With equal ink the right glyph goes.
                    drop = inkOf(*chars[i]) < inkOf(*chars[i + 1]) ? chars[i] : chars[i + 1];
                }
            }
            if (drop == line->chars_.end()) break;
            line->chars_.erase(drop);
            line->calculateBox();
            changed = true;
        }
    }
    if (changed) result.calculateBox();
}

// Tries as many of the widest glyphs as the line lacks, with one cut each: a line two short looks
// at its two widest, and a cut that fails is not made up for by a third glyph.
void splitZoneWideChars(TarvicResult& result, TarvicModelStorage* storage, const TarvicImageSet& images,
                        const TarvicEngineOptions& options) {
    const int32_t width = zoneWidth(result);
    if (width == 0 || !storage) return;
    bool changed = false;
    for (TarvicLine* line : zoneLines(result)) {
        const int32_t missing = width - visibleChars(*line);
        if (missing <= 0 || missing > kZoneMaxExtraChars) continue;
        auto chars = visible(*line);
        // The steps need reading order, so the pitch is taken before the sort by width.
        const double pitch = linePitch(middleSteps(chars));
        if (pitch <= 0) continue;
        // The widest first.
        std::stable_sort(chars.begin(), chars.end(), [](auto a, auto b) { return a->box_.width > b->box_.width; });
        bool split = false;
        for (int32_t k = 0; k < missing && k < int32_t(chars.size()); ++k) {
            TarvicChar& c = *chars[size_t(k)];
            if (!c.shape_ || c.box_.width < kZoneWidePitch * pitch) break;
            const ShapeBounds bounds(*c.shape_, images.image_.size());
            // Columns are inclusive and the middle one goes to the right half: a box at 100 of
            // width 41 parts into 100 to 119 and 120 to 140.
            const int32_t middle = c.box_.x + c.box_.width / 2;
            const cv::Rect boxes[2] = {bounds.pieceBox(c.box_.x, middle - 1),
                                       bounds.pieceBox(middle, c.box_.x + c.box_.width - 1)};
            if (boxes[0].area() == 0 || boxes[1].area() == 0) continue;
            std::vector<TarvicChar> pieces(2);
            for (size_t i = 0; i < 2; ++i) {
                pieces[i].line_ = line;
                pieces[i].box_ = boxes[i];
                pieces[i].shape_ = restrictShape(*c.shape_, boxes[i]);
            }
            classifyInParallel(storage, {&pieces[0], &pieces[1]}, images, options);
            // A negative value means no class; unless both halves have one, the glyph stays whole.
            if (pieces[0].value_ < 0 || pieces[1].value_ < 0) continue;
            // The old glyph marks the place: both halves go in before it, left then right, and
            // only then is it erased.
            line->chars_.insert(chars[size_t(k)], std::move(pieces[0]));
            line->chars_.insert(chars[size_t(k)], std::move(pieces[1]));
            line->chars_.erase(chars[size_t(k)]);
            split = true;
        }
        if (split) line->calculateBox();
        changed = changed || split;
    }
    if (changed) result.calculateBox();
}

}  // namespace ocr
