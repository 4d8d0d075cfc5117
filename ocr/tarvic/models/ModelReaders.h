#pragma once
// The factories that build model objects from JSON by their "type".

#include <memory>
#include <span>

#include "ocr/tarvic/models/Classifier.h"
#include "ocr/tarvic/models/Dictionary.h"
#include "ocr/tarvic/models/FeatureExtractor.h"
#include "ocr/tarvic/models/TarvicModelSet.h"
#include "ocr/tarvic/models/Voter.h"

namespace ocr {

/// Parses a JSON text (up to its first NUL or the end of the range) and reads
/// the model set it holds; null after logging line 117 when the text is not
/// a JSON object.
std::unique_ptr<TarvicModelSet> readModelDocument(std::span<const uint8_t> text, ModelReadContext& context);

/// "type" 7 gives a model, 8 a registry (lines 29, 30, 39 otherwise).
std::unique_ptr<TarvicModelSet> readTopLevelModelObject(const JsonValue& object, ModelReadContext& context);

/// Types 0, 3, 10, 13, 20 (lines 35, 36, 53 otherwise).
std::unique_ptr<Classifier> readClassifier(const JsonValue& object, ModelReadContext& context);
/// Types 1, 2, 11, 12 (lines 33, 34, 47 otherwise).
std::unique_ptr<FeatureExtractor> readFeatureExtractor(const JsonValue& object, ModelReadContext& context);
/// Types 14, 15 (lines 29, 30, 39 otherwise).
std::unique_ptr<CharNormalizer> readCharNormalizer(const JsonValue& object, ModelReadContext& context);
/// Types 4, 21 (lines 29, 30, 39 otherwise).
std::unique_ptr<Voter> readVoter(const JsonValue& object, ModelReadContext& context);
/// The processor of a model: type 22 (lines 29, 30, 37, each followed by 45).
std::unique_ptr<TarvicCharRecognitionProcessor> readProcessor(const JsonValue& object, ModelReadContext& context);
/// The dictionary of a model: types 17, 18, 19 (lines 32, 33, 44, each
/// followed by 50).
std::unique_ptr<Dictionary> readDictionary(const JsonValue& object, ModelReadContext& context);

}  // namespace ocr
