#pragma once
// Model archives as a whole: reading the shared data and the model set of one
// archive, writing an archive from built objects, packing a folder of entries,
// and a readable outline of a model tree.

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/Cfs.h"
#include "ocr/tarvic/models/TarvicModelSet.h"
#include "ocr/tarvic/models/TarvicSharedData.h"

namespace ocr {

/// Entry names every model archive holds.
inline constexpr const char* kSharedDataEntry = "TarvicSharedData";
inline constexpr const char* kModelEntry = "TarvicModel";

struct ModelArchiveContents {
    std::unique_ptr<TarvicSharedData> sharedData;
    std::unique_ptr<TarvicModelSet> model;
};

/// Reads the archive's shared data and model document. Names resolve against
/// `known` first (may be null), then against the archive's own shared data.
/// False, with the reason logged and `out` empty, when an entry is absent,
/// a document fails to read, or the model is not complete.
bool readModelArchive(qzx::Cfs& cfs, const TarvicSharedData* known, ModelArchiveContents& out);

/// The compressed archive of a model set: "TarvicSharedData", "TarvicModel",
/// each model of a registry under its path, and the binary entries its
/// classifiers hold (class means, network streams). False (logged, `blob`
/// empty) when a registry model is not built, two objects give different
/// bytes to one entry name, or the archive cannot be written.
bool writeModelArchive(const TarvicSharedData& sharedData, const TarvicModelSet& model, std::vector<uint8_t>& blob);

/// Packs a folder: every regular file is an entry named after the file, less
/// a final ".json". The entries are read as a model archive (every model of a
/// registry included) and the archive is written again by writeModelArchive,
/// so what is packed is known to load. False with `error` naming the file
/// and the reason.
bool packModelFolder(const std::string& folder, std::vector<uint8_t>& blob, std::string& error);

/// One indented line per object: role, type name, id and its sizes.
std::string describeModelTree(const ModelObject& root);

}  // namespace ocr
