#pragma once
// The classic OCR engine: an image region in, the recognised page out. It
// owns the model storage, which loads each document type's model set on first
// use, and the chain of post-processors that edit the working result.

#include <memory>
#include <vector>

#include "ocr/result/ClassicOcrEngine.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class TarvicEngine : public ClassicOcrEngine {
public:
    /// An empty storage and the post-processor chain.
    TarvicEngine();
    /// The engine over the given storage; null makes every run log "TARVIC
    /// model not loaded" and give the empty result.
    explicit TarvicEngine(std::unique_ptr<TarvicModelStorage> storage);
    /// Destroys the post-processors in chain order, then the storage.
    ~TarvicEngine() override;

    /// Grey conversion, optional image processing, segmentation and
    /// classification by the document type's model, the post-processor chain
    /// and conversion into the public result. The empty result stands for
    /// nothing read, a cancelled run, a missing model and an image that is
    /// not 8-bit with 1, 3 or 4 channels. Runs must not overlap.
    OcrResult recognize(const cv::Mat& image, const TarvicEngineOptions& options,
                        OcrEngineDelegate& delegate) override;

    TarvicModelStorage* storage() { return storage_.get(); }
    /// The chain in run order.
    const std::vector<std::unique_ptr<PostProcessor>>& postProcessors() const { return postProcessors_; }

private:
    void buildChain();

    std::unique_ptr<TarvicModelStorage> storage_;
    std::vector<std::unique_ptr<PostProcessor>> postProcessors_;
};

}  // namespace ocr
