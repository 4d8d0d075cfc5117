/*
 * Runs a post-processor over the working result and supplies the helpers such edits share:
 * removing lines or characters, visiting or classifying characters, finding a glyph's main piece
 * of ink, taking a median. With an analyzer attached, the driver converts the result before and
 * after the edit and compares the two copies. Removal works from the inside out, so emptied lines
 * and blocks go with their contents.
 */
#include "ocr/tarvic/postprocessing/PostProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/runtime/ParallelLoop.h"
#include "core/runtime/Timer.h"
#include "ocr/tarvic/models/Classifier.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/engine/UnionFind.h"

namespace ocr {

bool samePostprocessedResult(const OcrResult& a, const OcrResult& b) {
    // The sizes must match before the walk, since only the first iterator is tested against its
    // end while both advance.
    if (a.blocks_.size() != b.blocks_.size()) return false;
    for (auto ia = a.blocks_.begin(), ib = b.blocks_.begin(); ia != a.blocks_.end(); ++ia, ++ib) {
        if (ia->lines_.size() != ib->lines_.size()) return false;
        for (auto la = ia->lines_.begin(), lb = ib->lines_.begin(); la != ia->lines_.end(); ++la, ++lb) {
            if (!(*la == *lb)) return false;
        }
        if (!(ia->box_ == ib->box_) || ia->boxCalculated_ != ib->boxCalculated_) return false;
    }
    if (!(a.boundingBox_ == b.boundingBox_) || a.boxCalculated_ != b.boxCalculated_ || a.flipped_ != b.flipped_) {
        return false;
    }
    for (int i = 0; i < 9; ++i) {
        if (a.transform_.val[i] != b.transform_.val[i]) return false;
    }
    return true;
}

void runPostProcessor(PostProcessor& postProcessor, TarvicResult& result, const TarvicImageSet& images,
                      const TarvicEngineOptions& options, OcrEngineDelegate& delegate) {
    // The pointer left by an earlier run is cleared first, or stamp would write into that run's
    // record.
    postProcessor.record_ = nullptr;
    if (!delegate.pAnalyzer_) {
        postProcessor.process(result, images, options, delegate);
        return;
    }
    auto record = std::make_unique<PostprocessingStageRecord>();
    postProcessor.record_ = record.get();
    // Both snapshots are taken outside the timer, so the duration covers process alone.
    record->originalResult_ = toOcrResult(result, false, {0, 0}, options.maxCharAlternatives_);
    qzx::TimerStack::push();
    postProcessor.process(result, images, options, delegate);
    record->postprocessingDuration_ = qzx::TimerStack::pop();
    record->processedResult_ = toOcrResult(result, false, {0, 0}, options.maxCharAlternatives_);
    record->changed_ = !samePostprocessedResult(record->originalResult_, record->processedResult_);
    // Moving the unique_ptr hands over ownership without moving the record, so record_ still
    // points at it after the call and is valid only as long as the analyzer keeps it.
    delegate.pAnalyzer_->addRecord(std::move(record));
}

// Joins runs with a union-find, sums the pixels under each root and returns the runs of the
// heaviest root in their original order. The pointers lead into shape.runs_, so the shape must
// outlive them unchanged. Every pair of runs is tested, so the cost grows with the square of their
// number.
std::vector<const TarvicRun*> largestPiece(const TarvicShape& shape, size_t* pieces) {
    const std::vector<TarvicRun>& runs = shape.runs_;
    LabelForest forest;
    for (size_t i = 0; i < runs.size(); ++i) forest.add();
    for (size_t i = 0; i < runs.size(); ++i) {
        for (size_t j = i + 1; j < runs.size(); ++j) {
            // The + 1 lets corners join: columns 3 to 5 meet 6 to 8 in the next row, but not 7 to
            // 9. Runs of the same row join only through other rows.
            if (std::abs(runs[i].row - runs[j].row) == 1 && runs[i].first <= runs[j].last + 1 &&
                runs[j].first <= runs[i].last + 1)
                forest.unite(int32_t(i + 1), int32_t(j + 1));
        }
    }
    std::map<int32_t, int64_t> area;
    for (size_t i = 0; i < runs.size(); ++i) area[forest.find(int32_t(i + 1))] += runs[i].last - runs[i].first + 1;
    if (pieces) *pieces = area.size();
    std::vector<const TarvicRun*> largest;
    if (area.empty()) return largest;
    // Among pieces of equal area the one with the lowest root label wins, as the map is ordered
    // and max_element keeps the first maximum.
    const int32_t body = std::max_element(area.begin(), area.end(), [](const auto& a, const auto& b) {
                             return a.second < b.second;
                         })->first;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (forest.find(int32_t(i + 1)) == body) largest.push_back(&runs[i]);
    }
    return largest;
}

void removeLines(TarvicResult& result, const std::function<bool(TarvicLine&)>& drop) {
    for (auto block = result.blocks_.begin(); block != result.blocks_.end();) {
        for (auto line = block->lines_.begin(); line != block->lines_.end();) {
            // drop is called exactly once per line, in order, so a predicate may count or edit as
            // it goes.
            line = drop(*line) ? block->lines_.erase(line) : std::next(line);
        }
        block = block->lines_.empty() ? result.blocks_.erase(block) : std::next(block);
    }
}

void removeChars(TarvicResult& result, const std::function<bool(const TarvicChar&)>& drop) {
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            for (auto c = line.chars_.begin(); c != line.chars_.end();) {
                c = drop(*c) ? line.chars_.erase(c) : std::next(c);
            }
        }
    }
    // Lines are removed in a second pass, which also takes those that had no characters to begin
    // with.
    removeLines(result, [](TarvicLine& line) { return line.chars_.empty(); });
}

void forEachChar(TarvicResult& result, const std::function<void(TarvicChar&)>& visit) {
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            for (TarvicChar& c : line.chars_) visit(c);
        }
    }
}

void classifyInParallel(TarvicModelStorage* storage, const std::vector<TarvicChar*>& chars,
                        const TarvicImageSet& images, const TarvicEngineOptions& options) {
    const Classifier* classifier = storage ? storage->classifierFor(options) : nullptr;
    if (!classifier || chars.empty()) return;
    // The pointers should be distinct, as a character listed twice could be worked on by two
    // blocks at once.
    qzx::parallelForBlocks(chars.size(), [&](unsigned, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            classifyChar(*classifier, *chars[i], images, false, options.whitelist_, options);
        }
    });
}

int32_t upperMedian(std::vector<int32_t> values) {
    // Four values give index 2: 10, 12, 20, 30 yields 20. The vector is the function's own copy,
    // so the reordering never reaches the caller; an empty one would dereference the end.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace ocr
