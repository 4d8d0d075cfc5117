#pragma once
// The recognition step of a model: the classifier that every character of a
// page is classified with.

#include <memory>

#include "ocr/result/OcrEngineDelegate.h"
#include "ocr/tarvic/engine/TarvicSegmenter.h"
#include "ocr/tarvic/models/Classifier.h"

namespace ocr {

class RecognitionProcessor : public ModelObject {
public:
    /// Reads "classifier" (lines 43, 44; line 46 when it cannot be built).
    void readMembers(const JsonValue& object, ModelReadContext& context);

    /// Writes "classifier" as a nested object.
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    void forEachChild(const ModelChildVisitor& visit) const override;

    /// The root classifier; never null in a model that was installed.
    std::unique_ptr<Classifier> classifier_;
};

class TarvicCharRecognitionProcessor : public RecognitionProcessor {
public:
    int32_t typeCode() const override { return kTarvicCharRecognitionProcessorType; }

    /// Segments the processed image into the empty `result` and classifies
    /// every character on the parallel loop. With detectFlippedTextEnabled_
    /// the page is also read as if turned by a half turn, and that reading
    /// is kept, turning the result and the images, when its characters score
    /// better on average. Both readings are made by the classifier's
    /// orientationReader(); the one kept is completed by the classifier.
    /// Returns early, unclassified or undecided, when
    /// cancelled; a processor without classifier only segments.
    void run(TarvicResult& result, TarvicImageSet& images, const TarvicEngineOptions& options,
             OcrEngineDelegate& delegate);

    TarvicSegmenter segmenter_;
};

}  // namespace ocr
