#pragma once
// Classifiers that compute candidates themselves: nearest class mean,
// network, and the composite of shape rules.

#include <memory>
#include <vector>

#include "ocr/tarvic/models/FeatureExtractor.h"
#include "ocr/vexnet/Sequential.h"

namespace ocr {

class Classifier : public ModelObject {};

/// One class of the nearest-class-mean classifier.
struct NcmClass {
    int32_t code = 0;
    uint8_t font = 0;
    std::vector<float> mean;
};

/// Nearest-class-mean classifier (type 0). Its means live in the archive
/// entry named `path`, a little-endian float array of one row per class.
class NcmClassifier : public Classifier {
public:
    /// Reads the keys of the model format; "classes" must hold exactly
    /// "classesNmr" entries and "classNmr" must equal their number.
    void readMembers(const JsonValue& object, ModelReadContext& context);
    /// The means as their archive entry holds them.
    std::vector<uint8_t> meansEntry() const;

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kNcmClassifierType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::string path;
    std::vector<NcmClass> classes;
    std::unique_ptr<FeatureExtractor> featureExtractor;
    float maxError = 0;
    float certainThreshold = 0;
    float candidateQualityThreshold = 0;
    int32_t classNmr = 0;
};

/// Output values of a network as its last layer that sets their number (a
/// fully connected one) gives; -1 when a later layer makes it depend on the
/// input, or there is no such layer.
int64_t networkOutputSize(const vexnet::Sequential& network);

/// Classifier running a network (type 10); its keys are written in lower
/// case with underscores.
class NetworkClassifier : public Classifier {
public:
    /// Reads "model_path" and loads the network stream it names, then the
    /// other keys. A network of a kind other than 0 and 1, or whose last fully
    /// connected layer gives another number of values than it has labels, is
    /// refused.
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kNetworkClassifierType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::string modelPath;
    /// Null until a stream was read.
    std::unique_ptr<vexnet::Sequential> network;
    std::unique_ptr<FeatureExtractor> featureExtractor;
    float qualityThreshold = 0;
    float certainThreshold = 0;
};

/// Three fixed shape rules for mathematical signs (type 13); no keys.
class CompositeClassifier : public Classifier {
public:
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kCompositeClassifierType; }
};

}  // namespace ocr
