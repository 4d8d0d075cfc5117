#pragma once
// Classifiers that compute candidates themselves: nearest class mean,
// network, and the composite of shape rules.

#include <memory>
#include <vector>

#include "ocr/tarvic/models/FeatureExtractor.h"
#include "ocr/vexnet/Sequential.h"

namespace ocr {

struct TarvicCandidate;
struct TarvicChar;
struct TarvicEngineOptions;

class Classifier : public ModelObject {
public:
    /// Appends the candidates of `character` to `candidates`. `whitelist`
    /// (empty: every character) limits them; `options` go on to member
    /// classifiers and voters. Changes nothing else, so many characters may
    /// be classified at once with one classifier.
    virtual void classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                          const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                          const TarvicEngineOptions& options) const = 0;

    /// The classifier that reads a page's characters upright and turned to
    /// choose its orientation: this one, unless it only sharpens what a
    /// cheaper first member reads.
    virtual const Classifier& orientationReader() const { return *this; }
    /// Turns `candidates` that orientationReader() gave into this
    /// classifier's own (nothing to do when that is this one).
    virtual void completeRead(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                              const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                              const TarvicEngineOptions& options) const {}
};

/// Classifies `character` into its own candidates_ and, when there are any,
/// takes the best one (the last among equal scores) as its class. A character
/// with an empty box is left alone.
void classifyChar(const Classifier& classifier, TarvicChar& character, const TarvicImageSet& images, bool flipped,
                  const OcrCharKeySet& whitelist, const TarvicEngineOptions& options);

/// Takes the best of `character`'s candidates (the last among equal scores)
/// as its class; leaves a character without candidates alone.
void takeBestCandidate(TarvicChar& character);

/// Squared distance of two float lists of length `n`: blocks of 8 go into
/// two 4-lane sums (first and last four of each block) by fused multiply-add,
/// which are added lane by lane and then as (l0 + l1) + (l2 + l3); the
/// remaining terms are added one by one by fused multiply-add.
float ncmSquaredDistance(const float* a, const float* b, size_t n);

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

    void classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images, const TarvicChar& character,
                  bool flipped, const OcrCharKeySet& whitelist, const TarvicEngineOptions& options) const override;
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

    void classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images, const TarvicChar& character,
                  bool flipped, const OcrCharKeySet& whitelist, const TarvicEngineOptions& options) const override;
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

class RuleClassifier;

/// Three fixed shape rules for mathematical signs (type 13); no keys.
class CompositeClassifier : public Classifier {
public:
    /// Holds the radical, bar and fraction slash rules, asked in that order.
    CompositeClassifier();
    ~CompositeClassifier() override;

    void classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images, const TarvicChar& character,
                  bool flipped, const OcrCharKeySet& whitelist, const TarvicEngineOptions& options) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kCompositeClassifierType; }

    std::vector<std::unique_ptr<RuleClassifier>> rules;
};

}  // namespace ocr
