#include "ocr/tarvic/postprocessing/PostProcessor.h"

#include <algorithm>
#include <memory>

#include "core/runtime/ParallelLoop.h"
#include "core/runtime/Timer.h"
#include "ocr/tarvic/models/Classifier.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"

namespace ocr {

bool samePostprocessedResult(const OcrResult& a, const OcrResult& b) {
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
    postProcessor.record_ = nullptr;
    if (!delegate.pAnalyzer_) {
        postProcessor.process(result, images, options, delegate);
        return;
    }
    auto record = std::make_unique<PostprocessingStageRecord>();
    postProcessor.record_ = record.get();
    record->originalResult_ = toOcrResult(result, false, {0, 0}, options.maxCharAlternatives_);
    qzx::TimerStack::push();
    postProcessor.process(result, images, options, delegate);
    record->postprocessingDuration_ = qzx::TimerStack::pop();
    record->processedResult_ = toOcrResult(result, false, {0, 0}, options.maxCharAlternatives_);
    record->changed_ = !samePostprocessedResult(record->originalResult_, record->processedResult_);
    delegate.pAnalyzer_->addRecord(std::move(record));
}

void removeLines(TarvicResult& result, const std::function<bool(TarvicLine&)>& drop) {
    for (auto block = result.blocks_.begin(); block != result.blocks_.end();) {
        for (auto line = block->lines_.begin(); line != block->lines_.end();) {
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
    qzx::parallelForBlocks(chars.size(), [&](unsigned, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            classifyChar(*classifier, *chars[i], images, false, options.whitelist_, options);
        }
    });
}

int32_t upperMedian(std::vector<int32_t> values) {
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace ocr
