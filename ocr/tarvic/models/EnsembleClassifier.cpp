/*
 * Reads, writes and walks the classifiers that own other classifiers and a voter. Both kinds share
 * the helpers for the member list and differ in the settings that follow it. Reading goes key by
 * key and stops at the first required key that is missing or malformed, leaving the remaining
 * fields at their defaults. The order of the list matters, since classification treats the first
 * slot differently from the later ones in an ensemble.
 */
#include "ocr/tarvic/models/EnsembleClassifier.h"

#include "ocr/tarvic/models/ModelReaders.h"

namespace ocr {

namespace {

/// Every element through the classifier factory, an empty slot for one that
/// cannot be read; an empty list logs `wrongLine`.
bool readMembersList(const JsonValue& object, ModelReadContext& context, int missingLine, int wrongLine,
                     std::vector<std::unique_ptr<Classifier>>& out) {
    const JsonValue* list = readArrayMember(object, "classifiers", context, missingLine, wrongLine);
    if (!list) return false;
    // An empty list is rejected here, so a successful return means at least one slot, though that
    // slot may be null.
    if (list->Empty()) {
        reportJsonError(context, wrongLine);
        return false;
    }
    // Null results are pushed too. Dropping them would move a later classifier into the first
    // slot, where it would supply the candidates instead of rescoring them.
    for (const JsonValue& element : list->GetArray()) out.push_back(readClassifier(element, context));
    return true;
}

void writeMembersList(ModelJsonWriter& writer, const std::vector<std::unique_ptr<Classifier>>& classifiers,
                      ModelReadError& error) {
    writer.Key("classifiers");
    writer.StartArray();
    // Empty slots are passed on as null, so the written array has one entry per slot as far as
    // this loop is concerned.
    for (const auto& c : classifiers) writeNestedModelObject(writer, c.get(), error);
    writer.EndArray();
}

void visitMembers(const ModelChildVisitor& visit, const std::vector<std::unique_ptr<Classifier>>& classifiers,
                  const Voter* voter) {
    for (const auto& c : classifiers) {
        // The visitor takes a reference, so empty slots must be skipped before dereferencing.
        if (c) visit("classifiers", *c);
    }
    if (voter) visit("voter", *voter);
}

}  // namespace

void EnsembleClassifier::readMembers(const JsonValue& object, ModelReadContext& context) {
    if (!readMembersList(object, context, 77, 78, classifiers)) return;
    const JsonValue* json = readObjectMember(object, "voter", context, 85, 86);
    if (!json) return;
    // A voter that comes back null does not stop the reading; classification then runs through all
    // classifiers, as nothing ends it early.
    voter = readVoter(*json, context);
    if (!readNumberMember(object, "qualityBoost", context, 89, 90, qualityBoost)) return;
    readNumberMember(object, "certaintyUpdate", context, 93, 94, certaintyUpdate);
    // The key is optional: without it the flag stays false and scores are boosted, not averaged.
    if (object.HasMember("averaged")) readBoolMember(object, "averaged", context, 95, 96, averaged);
}

void EnsembleClassifier::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeMembersList(writer, classifiers, error);
    writeKey(writer, "voter");
    writeNestedModelObject(writer, voter.get(), error);
    writeFloat(writer, "qualityBoost", qualityBoost);
    writeFloat(writer, "certaintyUpdate", certaintyUpdate);
    // Written only when true. Reading takes a missing key as false, so the value survives a round
    // trip either way.
    if (averaged) writeBool(writer, "averaged", averaged);
}

void EnsembleClassifier::forEachChild(const ModelChildVisitor& visit) const {
    visitMembers(visit, classifiers, voter.get());
}

void VotingClassifier::readMembers(const JsonValue& object, ModelReadContext& context) {
    if (!readMembersList(object, context, 45, 46, classifiers)) return;
    const JsonValue* json = readObjectMember(object, "voter", context, 53, 54);
    // The voter is the last key here; there are no boost or certainty settings to read after it.
    if (json) voter = readVoter(*json, context);
}

void VotingClassifier::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeMembersList(writer, classifiers, error);
    writeKey(writer, "voter");
    writeNestedModelObject(writer, voter.get(), error);
}

void VotingClassifier::forEachChild(const ModelChildVisitor& visit) const {
    visitMembers(visit, classifiers, voter.get());
}

}  // namespace ocr
