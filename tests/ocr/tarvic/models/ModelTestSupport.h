/*
 * Turns small in-memory descriptions into the inputs a model loader needs, and records what is
 * logged meanwhile. floatEntry and networkEntry produce raw bytes, fullModelEntries files them
 * under the names that the model JSON refers to, and cfsOf or blobOf packs the same map either
 * directly or as a compressed archive. The JSON texts, the entry names and the entry sizes depend
 * on each other, so they must be changed together. Failed checks in the helpers are non-fatal
 * gtest expectations, so the calling test carries on with whatever the helper returns.
 */
#pragma once
// Shared pieces of the model tests: a log capture, archive builders and a
// complete model that uses every model object type.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/runtime/Cfs.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchiveWriter.h"
#include "ocr/vexnet/WordStream.h"

namespace ocr::testing {

/// Collects every log line as "<line>:<message>" while it lives.
class LogCapture {
public:
    // The sink is process-wide and holds this object's address, so only one capture should live at
    // a time.
    LogCapture() {
        qzx::setLogSink([this](qzx::LogLevel level, const std::string& header, const std::string& message) {
            const size_t at = header.find("::");
            // Takes the text between "::" and the next "]": for "[a::42]" at is 2 and the bracket
            // is at 6, so substr(4, 2) gives "42". Without a bracket the length is clamped and the
            // rest of the header is taken.
            const std::string line = at == std::string::npos ? "?" : header.substr(at + 2, header.find(']', at) - at - 2);
            lines.push_back(line + ":" + message);
            messages.push_back(message);
            levels.push_back(level);
        });
    }
    // Installs an empty sink instead of the previous one, so an outer capture would receive
    // nothing more after an inner one ends.
    ~LogCapture() { qzx::setLogSink({}); }
    // A copy would not be the object the sink writes to, and its destructor would end the
    // original's capture.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The three vectors grow together, so index i in each describes the same log call.
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::vector<qzx::LogLevel> levels;
};

// The span only views the string's storage, so text must outlive it; a temporary is good only
// until the end of the full expression.
inline std::span<const uint8_t> spanOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

/// `count` little-endian floats: value i is first + i × step.
inline std::vector<uint8_t> floatEntry(size_t count, float first, float step) {
    std::vector<uint8_t> bytes;
    // Multiplying instead of adding step repeatedly keeps rounding errors from building up.
    for (size_t i = 0; i < count; ++i) vexnet::appendFloat(bytes, first + float(i) * step);
    return bytes;
}

/// A network stream: header (kind, labels), one fully connected layer of
/// `outputs` × `inputs` and a tanh.
inline std::vector<uint8_t> networkEntry(uint32_t kind, std::vector<uint32_t> labels, uint32_t outputs,
                                         uint32_t inputs) {
    std::vector<uint8_t> bytes;
    vexnet::appendWord(bytes, 0);
    vexnet::appendWord(bytes, kind);
    vexnet::appendWord(bytes, uint32_t(labels.size()));
    for (uint32_t label : labels) vexnet::appendWord(bytes, label);
    vexnet::appendWord(bytes, 2);
    vexnet::appendWord(bytes, 5);
    vexnet::appendWord(bytes, outputs);
    vexnet::appendWord(bytes, inputs);
    // One float per output and input pair plus one per output: 2 outputs and 4 inputs give 10
    // values, 0 to 2.25. Quarters of small integers are exact in a float.
    for (uint32_t i = 0; i < outputs * inputs + outputs; ++i) vexnet::appendFloat(bytes, 0.25f * float(i));
    vexnet::appendWord(bytes, 3);
    return bytes;
}

using Entries = std::map<std::string, std::vector<uint8_t>>;

inline qzx::CfsRef cfsOf(const Entries& entries) {
    qzx::CfsRef cfs(new qzx::Cfs());
    for (const auto& [name, bytes] : entries) cfs->add(name, bytes.data(), bytes.data() + bytes.size());
    return cfs;
}

/// The compressed archive of the entries.
inline std::vector<uint8_t> blobOf(const Entries& entries) {
    std::vector<qzx::ArchiveEntry> table;
    for (const auto& [name, bytes] : entries) table.push_back({name, bytes});
    std::vector<uint8_t> archive, blob;
    // The map iterates in name order, so equal entries always reach the writer in the same order.
    EXPECT_TRUE(qzx::writeResourceArchive(table, archive));
    EXPECT_TRUE(qzx::writeCompressedBlob(archive, blob));
    return blob;
}

/// Replaces the one occurrence of `from`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Searching from at + 1 also catches overlapping repeats. When nothing was found, at + 1 wraps
    // to 0 and this check passes, leaving a single failure.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    // The guard matters because replace throws std::out_of_range for npos.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The ids "metrics" and "english" are what the full model's charData and the language dictionary's
// dict refer to.
inline const char* const kSharedDataJson =
    R"({"type":16,"charData":{"data":[{"obj":{"type":6,"id":"metrics","data":[)"
    R"({"code":49,"font":255,"ratio":0.5,"pointSizePct":0.75},{"code":65,"font":3,"ratio":0.7,"pointSizePct":1.0}]}}]},)"
    R"("dicts":{"data":[{"obj":{"type":5,"id":"english","words":["cab","cabin"]}}]}})";

/// A model whose tree holds every readable type but the dictionary, which
/// replaces DICTIONARY.
inline const char* const kFullModelJson =
    R"({"type":7,"id":"full","processor":{"type":22,"id":"proc","classifier":)"
    R"({"type":20,"id":"vote","classifiers":[)"
    R"({"type":3,"id":"ens","classifiers":[)"
    R"({"type":0,"id":"ncm","path":"means","classesNmr":2,"featuresNmr":64,)"
    R"("classes":[{"code":65,"font":255},{"code":66,"font":3}],)"
    R"("featureExtractor":{"type":1,"id":"dh","normalizer":{"type":14,"id":"norm","dim":20,"padding":1,)"
    R"("margin":0.1,"useSquaring":true,"useProcessed":false},"blockDim":5,"directions":1},)"
    R"("maxError":1500.5,"certainThreshold":0.75,"candidateQualityThreshold":0.25,"classNmr":2},)"
    R"({"type":10,"id":"net","model_path":"net","feature_extractor":{"type":2,"id":"pca",)"
    R"("featureExtractor":{"type":11,"id":"mm","normalizer":{"type":15,"id":"sine","dim":2,"padding":0,)"
    R"("margin":0.0,"useSquaring":false,"useProcessed":true},"min":-1.0,"max":1.0},)"
    R"("dimIn":4,"dimOut":2,"mean":[0.5,0.5,0.5,0.5],"pca":[1,0,0,0,0,1,0,0]},)"
    R"("certain_threshold":0.9,"quality_threshold":0.3}],)"
    R"("voter":{"type":4,"id":"hard","qualityThreshold":0.8,"hardlist":[{"code":79,"font":0},{"code":48,"font":255}]},)"
    R"("qualityBoost":1.0,"certaintyUpdate":0.7},)"
    R"({"type":13,"id":"rules"},)"
    R"({"type":0,"id":"plain","path":"plainMeans","classesNmr":1,"featuresNmr":6,"classes":[{"code":45,"font":0}],)"
    R"("featureExtractor":{"type":12,"id":"px","normalizer":{"type":14,"id":"unused","dim":8,"padding":0,)"
    R"("margin":0.0,"useSquaring":false,"useProcessed":false}},)"
    R"("maxError":100,"certainThreshold":0.5,"candidateQualityThreshold":0.5,"classNmr":1}],)"
    R"("voter":{"type":21,"id":"q","qualityThreshold":0.6}}},)"
    R"("dictionary":DICTIONARY,"charData":"metrics"})";

inline const char* const kLanguageDictionaryJson = R"({"type":17,"id":"en","language":1,"dict":"english"})";

// The argument must be a complete JSON value, as it takes the place of an unquoted token.
inline std::string fullModelJson(const std::string& dictionary = kLanguageDictionaryJson) {
    return replaced(kFullModelJson, "DICTIONARY", dictionary);
}

/// The binary entries the full model names.
inline Entries fullModelEntries() {
    // Counts follow the JSON: 2 classes of 64 features make 128 floats, 0 to 63.5.
    return {{"means", floatEntry(2 * 64, 0.0f, 0.5f)},
            {"plainMeans", floatEntry(6, 10.0f, 1.0f)},
            {"net", networkEntry(1, {'A', 'B'}, 2, 4)}};
}

}  // namespace ocr::testing
