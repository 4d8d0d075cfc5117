/*
 * Reads, writes, packs and outlines model archives. Reading parses the shared data entry first,
 * because the model document looks up names in it, and hands both objects over only when
 * everything has succeeded. Writing goes the other way: the documents and the binary data of the
 * classifiers are gathered under their entry names, then laid out as one archive and compressed.
 * Packing joins the two, reading a folder as if it were an archive before writing the result.
 * Recursion over child objects, steered by type codes, serves both the gathering of binary entries
 * and the text outline.
 */
#include "ocr/tarvic/models/ModelArchive.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"
#include "core/runtime/ResourceArchiveWriter.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/tarvic/models/EnsembleClassifier.h"
#include "ocr/tarvic/models/ModelReaders.h"
#include "ocr/tarvic/models/TarvicModel.h"
#include "ocr/tarvic/models/TarvicModelRegistry.h"
#include "ocr/vexnet/TorchStage.h"

namespace ocr {

namespace {

// Returns false in every case, so a caller can log, pass on the reason and leave in one return
// statement. `reason` may be null, as it is when readModelArchive calls.
bool refuse(std::string* reason, std::string text) {
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "Model archive refused: %s", text.c_str());
    if (reason) *reason = std::move(text);
    return false;
}

// Both documents share one error flag: a reader may return an object and still have raised it, so
// each result is tested together with the flag.
bool readArchive(qzx::Cfs& cfs, const TarvicSharedData* known, ModelArchiveContents& out, std::string* reason) {
    // Cleared first and filled only in the last steps, so that any early return leaves both
    // pointers null.
    out = {};
    const std::span<const uint8_t> sharedText = cfs.find(kSharedDataEntry);
    if (!sharedText.data()) return refuse(reason, std::string("no entry ") + kSharedDataEntry);
    ModelReadError error = 0;
    // The shared data is read with no place to look up names; the two sources are set only for the
    // model document below.
    ModelReadContext context{&cfs, nullptr, nullptr, &error};
    rapidjson::Document document;
    std::unique_ptr<TarvicSharedData> shared;
    if (!parseModelJson(sharedText, document)) {
        reportJsonError(context, 117);
    } else {
        shared = readSharedData(document, context);
    }
    // Covers a text that does not parse as well as one whose reader reported an error, since
    // `shared` stays null in the first case.
    if (!shared || error != 0) return refuse(reason, std::string(kSharedDataEntry) + " does not read");

    const std::span<const uint8_t> modelText = cfs.find(kModelEntry);
    if (!modelText.data()) return refuse(reason, std::string("no entry ") + kModelEntry);
    context.sharedData = known;
    // The archive's own shared data is second choice: an id present in both `known` and here
    // resolves to the one in `known`.
    context.pendingSharedData = shared.get();
    std::unique_ptr<TarvicModelSet> model = readModelDocument(modelText, context);
    if (!model || error != 0) return refuse(reason, std::string(kModelEntry) + " does not read");
    // Completeness is asked only of a single model; a registry passes here, and packModelFolder
    // asks for its models one by one.
    if (model->typeCode() == kTarvicModelType && !static_cast<TarvicModel&>(*model).isComplete()) {
        return refuse(reason, std::string(kModelEntry) + " is not a complete model");
    }
    // Moving the unique_ptr does not move the object, so pointers into the shared data obtained
    // while the model was read stay valid. The caller must keep the two together.
    out.sharedData = std::move(shared);
    out.model = std::move(model);
    return true;
}

/// Entries by name; a name given twice must carry the same bytes.
class EntrySet {
public:
    bool add(const std::string& name, std::vector<uint8_t> bytes) {
        // The bytes are copied, not moved, because they are still needed for the comparison when
        // the name is already taken.
        auto [it, inserted] = entries_.try_emplace(name, bytes);
        if (inserted || it->second == bytes) return true;
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Two model objects write different bytes to the entry %s",
                 name.c_str());
        return false;
    }
    // The error flag, not the text, decides success; a document that failed to serialise never
    // becomes an entry.
    bool addDocument(const std::string& name, const ModelObject& object) {
        ModelReadError error = 0;
        const std::string text = writeModelDocument(object, error);
        if (error != 0) {
            qzx::log(qzx::kLogError, "func", "line", __LINE__, "%s cannot be written as a document", name.c_str());
            return false;
        }
        return add(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    const std::map<std::string, std::vector<uint8_t>>& entries() const { return entries_; }

private:
    // The map keeps the names sorted, so the order of entries in the archive does not depend on
    // the order in which objects were visited.
    std::map<std::string, std::vector<uint8_t>> entries_;
};

/// The binary entries of every classifier below `object`.
bool addBinaryEntries(const ModelObject& object, EntrySet& entries) {
    // Two classifiers may name the same entry as long as their bytes agree; `add` then keeps one
    // copy. Objects of other types add nothing themselves but are still searched for children.
    bool ok = true;
    if (object.typeCode() == kNcmClassifierType) {
        const auto& ncm = static_cast<const NcmClassifier&>(object);
        ok = entries.add(ncm.path, ncm.meansEntry());
    } else if (object.typeCode() == kNetworkClassifierType) {
        const auto& network = static_cast<const NetworkClassifier&>(object);
        std::vector<uint8_t> stream;
        // A classifier without a network gives false before the pointer is dereferenced, and a
        // stream is added only when it was written in full.
        ok = network.network && vexnet::TorchStage::writeToStream(*network.network, stream) &&
             entries.add(network.modelPath, std::move(stream));
    }
    // The recursive call stands before `ok`, so the remaining children are still visited after a
    // failure and further conflicts reach the log too.
    object.forEachChild([&](const char*, const ModelObject& child) { ok = addBinaryEntries(child, entries) && ok; });
    return ok;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Each pair starts with a space so that it can follow the quoted id directly; a type not listed
// gives an empty string.
std::string details(const ModelObject& object) {
    std::string out;
    auto add = [&](const std::string& key, const std::string& value) { out += " " + key + "=" + value; };
    switch (object.typeCode()) {
        case kNcmClassifierType: {
            const auto& o = static_cast<const NcmClassifier&>(object);
            add("path", quoted(o.path));
            add("classes", std::to_string(o.classes.size()));
            // The length is taken from the first class alone; without classes it is shown as 0
            // instead of reading an element that does not exist.
            add("features", std::to_string(o.classes.empty() ? 0 : o.classes.front().mean.size()));
            break;
        }
        case kNetworkClassifierType: {
            const auto& o = static_cast<const NetworkClassifier&>(object);
            add("model_path", quoted(o.modelPath));
            // Without a network the line shows just the path.
            if (o.network) {
                add("kind", std::to_string(o.network->kind()));
                add("labels", std::to_string(o.network->labels().size()));
                add("layers", std::to_string(o.network->layers().size()));
            }
            break;
        }
        case kDirectionHistogramFeaturesType: {
            const auto& o = static_cast<const DirectionHistogramFeatures&>(object);
            add("blockDim", std::to_string(o.blockDim));
            add("bins", std::to_string(o.bins));
            break;
        }
        case kPcaFeaturesType: {
            const auto& o = static_cast<const PcaFeatures&>(object);
            add("dimIn", std::to_string(o.dimIn));
            add("dimOut", std::to_string(o.dimOut));
            break;
        }
        // Both normaliser types are read through the CharNormalizer base, which holds the two
        // fields shown.
        case kCharNormalizerType:
        case kSineCharNormalizerType: {
            const auto& o = static_cast<const CharNormalizer&>(object);
            add("dim", std::to_string(o.dim));
            add("padding", std::to_string(o.padding));
            break;
        }
        case kHardlistVoterType:
            add("hardlist", std::to_string(static_cast<const HardlistVoter&>(object).hardlist.size()));
            break;
        case kLanguageDictionaryType:
            add("language", std::to_string(static_cast<const LanguageDictionary&>(object).language));
            break;
        case kWordListType:
            add("words", std::to_string(static_cast<const WordList&>(object).words().size()));
            break;
        case kCharDataType:
            add("entries", std::to_string(static_cast<const CharData&>(object).size()));
            break;
        case kTarvicModelRegistryType: {
            const auto& o = static_cast<const TarvicModelRegistry&>(object);
            if (o.loader_) {
                for (const auto& [documentType, entry] : o.loader_->entries) {
                    add(documentTypeLabel(documentType), quoted(entry.path));
                }
            }
            break;
        }
        default:
            break;
    }
    return out;
}

// Writes a parent before its children, two spaces further in for each level: a grandchild of the
// root has depth 2 and starts after 4 spaces. The role comes from the parent's visit, so the root
// has none.
void describe(const ModelObject& object, const char* role, int depth, std::string& out) {
    out.append(size_t(depth) * 2, ' ');
    if (role) out += std::string(role) + ": ";
    out += modelTypeName(object.typeCode());
    out += " " + quoted(object.id_) + details(object) + "\n";
    object.forEachChild([&](const char* childRole, const ModelObject& child) {
        describe(child, childRole, depth + 1, out);
    });
}

}  // namespace

bool readModelArchive(qzx::Cfs& cfs, const TarvicSharedData* known, ModelArchiveContents& out) {
    return readArchive(cfs, known, out, nullptr);
}

// `blob` is emptied at the start and written in the last step. The shared data and the main
// document go in first, then the registry's models, then the binary entries.
bool writeModelArchive(const TarvicSharedData& sharedData, const TarvicModelSet& model, std::vector<uint8_t>& blob) {
    blob.clear();
    EntrySet entries;
    bool ok = entries.addDocument(kSharedDataEntry, sharedData) && entries.addDocument(kModelEntry, model);
    if (ok && model.typeCode() == kTarvicModelRegistryType) {
        const auto& registry = static_cast<const TarvicModelRegistry&>(model);
        if (!registry.loader_) return false;
        for (const auto& [documentType, entry] : registry.loader_->entries) {
            // A registry entry whose model is null has nothing to serialise, so the whole archive
            // is refused instead of leaving out that document type.
            if (!entry.model) {
                qzx::log(qzx::kLogError, "func", "line", __LINE__, "The model of %s at %s is not built",
                         documentTypeLabel(documentType).c_str(), entry.path.c_str());
                return false;
            }
            // Two document types may share one path if their models serialise to the same bytes. A
            // path equal to one of the fixed entry names fails unless the bytes match as well.
            ok = ok && entries.addDocument(entry.path, *entry.model);
        }
    }
    // Finds just the classifiers that forEachChild presents, starting from the model set itself.
    ok = ok && addBinaryEntries(model, entries);
    if (!ok) return false;
    std::vector<qzx::ArchiveEntry> table;
    for (const auto& [name, bytes] : entries.entries()) table.push_back({name, bytes});
    std::vector<uint8_t> archive;
    return qzx::writeResourceArchive(table, archive) && qzx::writeCompressedBlob(archive, blob);
}

// Subfolders are not entered. Every failure sets `error` and returns before or through
// writeModelArchive, with `blob` already cleared.
bool packModelFolder(const std::string& folder, std::vector<uint8_t>& blob, std::string& error) {
    blob.clear();
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // The error_code forms are used so that a folder that cannot be opened ends the loop and is
    // reported below, with no exception thrown.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified. Sorting makes the file blamed for a clash predictable: of
    // "a" and "a.json", both meaning entry "a", the second is reported.
    std::sort(files.begin(), files.end());
    qzx::CfsRef cfs(new qzx::Cfs());
    for (const auto& file : files) {
        std::string name = file.filename().string();
        // "TarvicModel.json" becomes "TarvicModel", while a file named just ".json" has length 5
        // and keeps its name.
        if (name.size() > 5 && name.ends_with(".json")) name.resize(name.size() - 5);
        std::vector<uint8_t> bytes;
        if (!qzx::readResourceFile(file.string(), qzx::kMaxInflatedArchiveSize, bytes)) {
            error = file.string() + ": cannot be read";
            return false;
        }
        // Empty files are refused because an entry counts as present by its non-null data pointer.
        // The lookup comes before `add` so that a second file cannot take a used name.
        if (bytes.empty() || cfs->find(name).data() || !cfs->add(name, bytes.data(), bytes.data() + bytes.size())) {
            error = file.string() + ": empty, or a second entry named " + name;
            return false;
        }
    }
    // Declared before `contents`, so it is destroyed after the model that was read with a pointer
    // to it.
    TarvicSharedData merged;
    ModelArchiveContents contents;
    std::string reason;
    // `merged` is still empty here, so names in the model document are found in the archive's own
    // shared data.
    if (!readArchive(*cfs, &merged, contents, &reason)) {
        error = folder + ": " + reason;
        return false;
    }
    // Must come before the registry's models are requested and before writing, since `merged` is
    // what gets written as the shared data entry.
    merged.mergeFrom(*contents.sharedData);
    if (contents.model->typeCode() == kTarvicModelRegistryType) {
        auto& registry = static_cast<TarvicModelRegistry&>(*contents.model);
        for (const auto& [documentType, entry] : registry.loader_->entries) {
            // Requests every model now, because writeModelArchive refuses an entry whose model is
            // null; a failure here can still name the path and document type.
            if (!registry.modelFor(documentType)) {
                error = folder + "/" + entry.path + ": the model of " + documentTypeLabel(documentType) +
                        " does not read";
                return false;
            }
        }
    }
    if (!writeModelArchive(merged, *contents.model, blob)) {
        error = folder + ": the archive cannot be written";
        return false;
    }
    return true;
}

std::string describeModelTree(const ModelObject& root) {
    std::string out;
    describe(root, nullptr, 0, out);
    return out;
}

}  // namespace ocr
