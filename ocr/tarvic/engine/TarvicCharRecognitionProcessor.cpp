// The run of a model's character recognition processor: segmentation, then
// classification of every character on the parallel loop, optionally of an
// upside-down reading too.

#include <memory>

#include "core/runtime/ParallelLoop.h"
#include "core/runtime/Timer.h"
#include "ocr/tarvic/engine/HalfTurn.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/models/RecognitionProcessor.h"

namespace ocr {

namespace {

/// One character to classify in one reading.
struct ClassifyCharTask {
    // Points into one of the two results in run, whose character lists must not change while tasks
    // are in use.
    TarvicChar* character;
    bool flipped;
};

}  // namespace

// On cancellation it returns early, leaving result as far as it got; the caller has to test the
// flag itself.
void TarvicCharRecognitionProcessor::run(TarvicResult& result, TarvicImageSet& images,
                                         const TarvicEngineOptions& options, OcrEngineDelegate& delegate) {
    segmenter_.run(result, images, options, delegate);
    if (delegate.cancel_.load()) return;

    std::unique_ptr<ClassificationStageRecord> record;
    if (delegate.pAnalyzer_) {
        record = std::make_unique<ClassificationStageRecord>();
        // Paired with the pop below; no return may come between them, or the timer stack is left
        // unbalanced.
        qzx::TimerStack::push();
    }
    const bool detectFlipped = options.detectFlippedTextEnabled_;
    TarvicResult upsideDown;
    if (detectFlipped) {
        // Both readings start from the same segmentation, in the same coordinates, but each keeps
        // its own characters and scores.
        upsideDown.box_ = result.box_;
        upsideDown.blocks_ = result.blocks_;
    }
    if (record) record->detectionEnabled_ = detectFlipped;

    std::vector<ClassifyCharTask> tasks;
    for (TarvicChar* c : collectChars(result)) tasks.push_back({c, false});
    if (detectFlipped) {
        for (TarvicChar* c : collectChars(upsideDown)) tasks.push_back({c, true});
    }
    // Both readings by the classifier's orientation reader; the one kept is
    // completed below.
    const Classifier* reader = classifier_ ? &classifier_->orientationReader() : nullptr;
    if (reader) {
        // One list holds both readings, so they share the worker blocks. Each task writes to its
        // own character.
        qzx::parallelForBlocks(tasks.size(), [&](unsigned, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                classifyChar(*reader, *tasks[i].character, images, tasks[i].flipped, options.whitelist_, options);
            }
        });
    }

    const int32_t width = images.image_.cols;
    const int32_t height = images.image_.rows;
    if (record) {
        record->classificationDuration_ = qzx::TimerStack::pop();
        record->uprightResult_ = toOcrResult(result, false, {0, 0}, options.maxCharAlternatives_);
        // A copy is turned for the record: upsideDown must stay unturned, since it is turned below
        // if it wins.
        TarvicResult turned = upsideDown;
        turnResultHalfTurn(turned, width, height);
        record->flippedResult_ = toOcrResult(turned, false, {0, 0}, options.maxCharAlternatives_);
    }
    if (delegate.cancel_.load()) return;

    // On equal averages the upright reading stays.
    if (detectFlipped && averageCharScore(result) < averageCharScore(upsideDown)) {
        if (delegate.pAnalyzer_) delegate.pAnalyzer_->markFlipped();
        result.box_ = upsideDown.box_;
        result.blocks_ = std::move(upsideDown.blocks_);
        // Result and images are turned together, so the boxes still lie on their glyphs; later
        // steps learn of the turn from imageFlipped_.
        turnResultHalfTurn(result, width, height);
        turnImagesHalfTurn(images);
        images.imageFlipped_ = true;
    }
    // When the orientation reader is the classifier itself, the first pass was already the full
    // read.
    if (reader && reader != classifier_.get()) {
        // The reading kept, upright now, completed by the whole classifier.
        const std::vector<TarvicChar*> kept = collectChars(result);
        const Classifier& classifier = *classifier_;
        qzx::parallelForBlocks(kept.size(), [&](unsigned, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                TarvicChar& c = *kept[i];
                if (c.box_.width <= 0 || c.box_.height <= 0) continue;
                // Flipped is false even for a kept upside-down reading, because the images have
                // been turned by now.
                classifier.completeRead(c.candidates_, images, c, false, options.whitelist_, options);
                // The candidates have just been updated, so the character's best one is chosen
                // anew.
                takeBestCandidate(c);
            }
        });
    }
    if (record) {
        // Stored last, once the choice of reading is known; moving the record hands it to the
        // analyzer.
        record->imageFlipped_ = images.imageFlipped_;
        delegate.pAnalyzer_->addRecord(std::move(record));
    }
}

}  // namespace ocr
