#pragma once
// Classifiers that combine others and stop once their voter is satisfied.

#include <memory>
#include <vector>

#include "ocr/tarvic/models/Classifier.h"
#include "ocr/tarvic/models/Voter.h"

namespace ocr {

/// Later classifiers boost the first one's candidates (type 3), or, when
/// averaged, give them the mean of every classifier's score.
class EnsembleClassifier : public Classifier {
public:
    /// Reads "classifiers" (at least one; a member that cannot be read keeps
    /// an empty slot and flags the document), "voter", "qualityBoost",
    /// "certaintyUpdate" and, when present, "averaged".
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images, const TarvicChar& character,
                  bool flipped, const OcrCharKeySet& whitelist, const TarvicEngineOptions& options) const override;
    /// When averaged, the first classifier (the others only sharpen its
    /// reading of the orientation chosen); otherwise this one.
    const Classifier& orientationReader() const override;
    /// What classify does after the first classifier, from its candidates.
    void completeRead(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                      const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                      const TarvicEngineOptions& options) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kEnsembleClassifierType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::vector<std::unique_ptr<Classifier>> classifiers;
    std::unique_ptr<Voter> voter;
    float qualityBoost = 0;
    float certaintyUpdate = 0;
    /// Each of the first classifier's candidates scores the mean of the
    /// scores that the classifiers asked so far give its class (0 from one
    /// that does not name it) instead of being boosted: networks trained
    /// alike from other seeds, averaged, on the scale of one.
    bool averaged = false;

private:
    /// Asks the classifiers after the first, from its candidates, until the
    /// voter is satisfied.
    void askLaterClassifiers(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                             const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                             const TarvicEngineOptions& options) const;
};

/// Classifiers asked in turn until the voter is satisfied (type 20).
class VotingClassifier : public Classifier {
public:
    void readMembers(const JsonValue& object, ModelReadContext& context);

    void classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images, const TarvicChar& character,
                  bool flipped, const OcrCharKeySet& whitelist, const TarvicEngineOptions& options) const override;
    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kVotingClassifierType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::vector<std::unique_ptr<Classifier>> classifiers;
    std::unique_ptr<Voter> voter;
};

}  // namespace ocr
