/*
 * Turns a list of document types and paths into models that are read from the archive on demand.
 * readMembers only records the paths, the archive and the shared data; modelFor does the reading
 * and keeps either the model or a failure mark in the type's entry. The four accessors go through
 * modelFor, so whichever is called first triggers the read. All of this state lives in loader_,
 * and modelFor logs an error and gives null while there is none.
 */
#include "ocr/tarvic/models/TarvicModelRegistry.h"

#include "core/runtime/Log.h"
#include "ocr/tarvic/models/ModelReaders.h"

namespace ocr {

std::string documentTypeLabel(DocumentType documentType) {
    const char* name = documentTypeNames().nameOf(documentType);
    return name ? std::string(name) : std::to_string(int(documentType));
}

void TarvicModelRegistry::readMembers(const JsonValue& object, ModelReadContext& context) {
    const JsonValue* models = readArrayMember(object, "models", context, 137, 138);
    if (!models) return;
    // An empty list counts as an error: the flag is set directly and loader_ is left as it was.
    if (models->Empty()) {
        if (context.error) *context.error = 1;
        return;
    }
    // Pairs are gathered here first, so that a bad pair can return early without touching loader_.
    // The pairs 3 -> a, 5 -> b, 3 -> c end as 3 -> c, 5 -> b.
    std::map<DocumentType, std::string> paths;
    for (const JsonValue& pair : models->GetArray()) {
        if (!pair.IsObject()) {
            reportJsonError(context, 138);
            return;
        }
        int32_t documentType = 0;
        std::string path;
        if (!readIntMember(pair, "documentType", context, 146, 147, documentType, 0, UINT8_MAX)) return;
        if (!readStringMember(pair, "modelPath", context, 150, 151, path)) return;
        paths[DocumentType(documentType)] = std::move(path);
    }
    loader_ = std::make_unique<ModelPathLoader>();
    for (auto& [documentType, path] : paths) loader_->entries[documentType].path = std::move(path);
    loader_->cfs = qzx::CfsRef(context.cfs);
    // A bare pointer that modelFor uses after this context is gone, so the shared data must
    // outlive every later read.
    loader_->sharedData = context.sharedData;
}

TarvicModel* TarvicModelRegistry::modelFor(DocumentType documentType) {
    const std::string label = documentTypeLabel(documentType);
    if (!loader_) {
        qzx::log(qzx::kLogError, "func", "line", 120, "Cfs is NULL when loading type %s", label.c_str());
        return nullptr;
    }
    auto it = loader_->entries.find(documentType);
    // Checked before the archive is, so that models listed through addModel are found even when
    // the loader has no cfs.
    if (it != loader_->entries.end() && it->second.model) return it->second.model.get();
    if (!loader_->cfs) {
        qzx::log(qzx::kLogError, "func", "line", 120, "Cfs is NULL when loading type %s", label.c_str());
        return nullptr;
    }
    // An unlisted type gets no entry and is logged again on every request, unlike a failed entry,
    // which returns null silently after its first report.
    if (it == loader_->entries.end()) {
        qzx::log(qzx::kLogError, "func", "line", 126, "Unknown model type %s", label.c_str());
        return nullptr;
    }
    Entry& entry = it->second;
    if (entry.failed) return nullptr;
    const std::span<const uint8_t> text = loader_->cfs->find(entry.path);
    if (!text.data()) {
        qzx::log(qzx::kLogError, "func", "line", 83, "Error reading model from cfs with file path %s",
                 entry.path.c_str());
        entry.failed = true;
        return nullptr;
    }
    // The document gets an error flag of its own, so a bad model fails only this entry and not the
    // other types.
    ModelReadError error = 0;
    ModelReadContext context{loader_->cfs.get(), loader_->sharedData, nullptr, &error};
    std::unique_ptr<TarvicModelSet> read = readModelDocument(text, context);
    // Only a complete model: a registry listed here would be read again on
    // every use, each one opening the next.
    if (error != 0 || !read || read->typeCode() != kTarvicModelType ||
        !static_cast<TarvicModel&>(*read).isComplete()) {
        qzx::log(qzx::kLogError, "func", "line", 90, "Error creating model from buffer in cfs with file path %s",
                 entry.path.c_str());
        entry.failed = true;
        return nullptr;
    }
    // The cast is valid because typeCode was compared above; release passes ownership from the
    // base class pointer to the entry.
    entry.model.reset(static_cast<TarvicModel*>(read.release()));
    return entry.model.get();
}

// Replaces an entry that the type already has: its old model is destroyed, so pointers handed out
// for it become invalid, and a failure mark is cleared. A loader made here has no archive, so it
// can serve only models added in this way.
void TarvicModelRegistry::addModel(DocumentType documentType, std::string path, std::unique_ptr<TarvicModel> model) {
    if (!loader_) loader_ = std::make_unique<ModelPathLoader>();
    Entry& entry = loader_->entries[documentType];
    entry.path = std::move(path);
    entry.model = std::move(model);
    entry.failed = false;
}

TarvicCharRecognitionProcessor* TarvicModelRegistry::processor(const TarvicEngineOptions& options) {
    TarvicModel* model = modelFor(options.documentType_);
    return model ? model->processor(options) : nullptr;
}

const Classifier* TarvicModelRegistry::classifier(const TarvicEngineOptions& options) {
    TarvicModel* model = modelFor(options.documentType_);
    return model ? model->classifier(options) : nullptr;
}

const Dictionary* TarvicModelRegistry::dictionary(const TarvicEngineOptions& options) {
    TarvicModel* model = modelFor(options.documentType_);
    return model ? model->dictionary(options) : nullptr;
}

const CharData* TarvicModelRegistry::charData(const TarvicEngineOptions& options) {
    TarvicModel* model = modelFor(options.documentType_);
    return model ? model->charData(options) : nullptr;
}

// Writes paths rather than models, so entries that were not read yet or have failed are listed
// too, in the order of their document types. Without a loader the array is empty, which
// readMembers would refuse.
void TarvicModelRegistry::serialize(ModelJsonWriter& writer, ModelReadError&) const {
    writer.Key("models");
    writer.StartArray();
    if (loader_) {
        for (const auto& [documentType, entry] : loader_->entries) {
            writer.StartObject();
            writeInt(writer, "documentType", documentType);
            writeString(writer, "modelPath", entry.path);
            writer.EndObject();
        }
    }
    writer.EndArray();
}

// Visiting does not trigger a read; entries without a model are passed over.
void TarvicModelRegistry::forEachChild(const ModelChildVisitor& visit) const {
    if (!loader_) return;
    for (const auto& [documentType, entry] : loader_->entries) {
        if (entry.model) visit("models", *entry.model);
    }
}

}  // namespace ocr
