/*
 * Builds model objects from parsed JSON. Each factory reads the integer type, accepts the codes of
 * its own family and hands over to build(), which creates the object and lets it read its members;
 * those readers can call a factory again, as a processor does for its classifier. Failures are
 * logged under line numbers particular to the factory and give null, and a caller may log a
 * further line of its own.
 */
#include "ocr/tarvic/models/ModelReaders.h"

#include "ocr/tarvic/models/EnsembleClassifier.h"
#include "ocr/tarvic/models/TarvicModel.h"
#include "ocr/tarvic/models/TarvicModelRegistry.h"

namespace ocr {

namespace {

/// Reads "type"; false after logging the missing or not-integer line.
bool readFactoryType(const JsonValue& object, ModelReadContext& context, int missingLine, int wrongLine,
                     int32_t& type) {
    // The caller supplies both log lines, because the same failure is reported under different
    // numbers by different factories.
    switch (readTypeMember(object, type)) {
        case TypeRead::kOk: return true;
        case TypeRead::kMissing: reportJsonError(context, missingLine); return false;
        case TypeRead::kNotInteger: reportJsonError(context, wrongLine); return false;
    }
    // Reached for no listed enumerator; it gives the function a result on every path.
    return false;
}

/// A new object of class T with its "id" and members read.
template <typename T>
std::unique_ptr<T> build(const JsonValue& object, ModelReadContext& context) {
    auto built = std::make_unique<T>();
    readModelId(object, context, built->id_);
    // Checked at compile time: a class on which this call is not valid is built with its id alone,
    // so a changed signature would drop the members without a compile error. Nothing is returned
    // from here, so an object whose members failed to read is still handed back, for example a
    // processor with a null classifier_.
    if constexpr (requires { built->readMembers(object, context); }) built->readMembers(object, context);
    return built;
}

}  // namespace

std::unique_ptr<Classifier> readClassifier(const JsonValue& object, ModelReadContext& context) {
    // Must stay a named local: it has to live through build(), during which nested classifiers are
    // read by this same function.
    ModelNesting nesting(context);
    int32_t type = 0;
    if (!readFactoryType(object, context, 35, 36, type)) return nullptr;
    // Depth is tested after the type, so an object that is too deep and has no type logs 35, while
    // one with a valid type logs 53.
    if (!nesting.tooDeep()) {
        switch (type) {
            case kNcmClassifierType: return build<NcmClassifier>(object, context);
            case kEnsembleClassifierType: return build<EnsembleClassifier>(object, context);
            case kNetworkClassifierType: return build<NetworkClassifier>(object, context);
            case kCompositeClassifierType: return build<CompositeClassifier>(object, context);
            case kVotingClassifierType: return build<VotingClassifier>(object, context);
            default: break;
        }
    }
    // Shared end for an unknown type and for nesting that is too deep; the log line does not tell
    // them apart.
    reportJsonError(context, 53);
    return nullptr;
}

std::unique_ptr<FeatureExtractor> readFeatureExtractor(const JsonValue& object, ModelReadContext& context) {
    // Held across build() as in readClassifier, so extractors read inside this one find it still
    // in place.
    ModelNesting nesting(context);
    int32_t type = 0;
    if (!readFactoryType(object, context, 33, 34, type)) return nullptr;
    if (!nesting.tooDeep()) {
        switch (type) {
            case kDirectionHistogramFeaturesType: return build<DirectionHistogramFeatures>(object, context);
            case kPcaFeaturesType: return build<PcaFeatures>(object, context);
            case kMinMaxFeaturesType: return build<MinMaxFeatures>(object, context);
            case kPlainFeaturesType: return build<PlainFeatures>(object, context);
            default: break;
        }
    }
    reportJsonError(context, 47);
    return nullptr;
}

std::unique_ptr<CharNormalizer> readCharNormalizer(const JsonValue& object, ModelReadContext& context) {
    int32_t type = 0;
    if (!readFactoryType(object, context, 29, 30, type)) return nullptr;
    switch (type) {
        case kCharNormalizerType: return build<CharNormalizer>(object, context);
        case kSineCharNormalizerType: return build<SineCharNormalizer>(object, context);
        default: break;
    }
    // Reached for an integer type of another family; a type that could not be read has already
    // returned with 29 or 30.
    reportJsonError(context, 39);
    return nullptr;
}

std::unique_ptr<Voter> readVoter(const JsonValue& object, ModelReadContext& context) {
    int32_t type = 0;
    if (!readFactoryType(object, context, 29, 30, type)) return nullptr;
    switch (type) {
        case kHardlistVoterType: return build<HardlistVoter>(object, context);
        case kQualityVoterType: return build<QualityVoter>(object, context);
        default: break;
    }
    reportJsonError(context, 39);
    return nullptr;
}

std::unique_ptr<TarvicCharRecognitionProcessor> readProcessor(const JsonValue& object, ModelReadContext& context) {
    int32_t type = 0;
    bool ok = readFactoryType(object, context, 29, 30, type);
    if (ok && type != kTarvicCharRecognitionProcessorType) {
        reportJsonError(context, 37);
        ok = false;
    }
    if (!ok) {
        reportJsonError(context, 45);
        return nullptr;
    }
    return build<TarvicCharRecognitionProcessor>(object, context);
}

std::unique_ptr<Dictionary> readDictionary(const JsonValue& object, ModelReadContext& context) {
    int32_t type = 0;
    if (readFactoryType(object, context, 32, 33, type)) {
        switch (type) {
            case kLanguageDictionaryType: return build<LanguageDictionary>(object, context);
            case kDictionaryGroupType: return build<DictionaryGroup>(object, context);
            case kEmptyDictionaryType: return build<EmptyDictionary>(object, context);
            // Breaks out to the common line below, so type 5 logs 44 and then 50, just as a
            // missing type logs 32 and then 50.
            default: reportJsonError(context, 44); break;
        }
    }
    reportJsonError(context, 50);
    return nullptr;
}

std::unique_ptr<TarvicModelSet> readTopLevelModelObject(const JsonValue& object, ModelReadContext& context) {
    int32_t type = 0;
    if (!readFactoryType(object, context, 29, 30, type)) return nullptr;
    switch (type) {
        // Both classes are returned through their common base, so the caller need not know which
        // of the two the document held.
        case kTarvicModelType: return build<TarvicModel>(object, context);
        case kTarvicModelRegistryType: return build<TarvicModelRegistry>(object, context);
        default: break;
    }
    reportJsonError(context, 39);
    return nullptr;
}

std::unique_ptr<TarvicModelSet> readModelDocument(std::span<const uint8_t> text, ModelReadContext& context) {
    // The parsed tree dies when this function returns, while the model set lives on; member
    // readers must copy what they keep and hold no reference into the JSON.
    rapidjson::Document document;
    if (!parseModelJson(text, document)) {
        reportJsonError(context, 117);
        return nullptr;
    }
    return readTopLevelModelObject(document, context);
}

}  // namespace ocr
