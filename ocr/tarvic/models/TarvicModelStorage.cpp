#include "ocr/tarvic/models/TarvicModelStorage.h"

#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"
#include "core/runtime/ResourceBundle.h"
#include "core/runtime/RetainedResources.h"
#include "ocr/tarvic/models/ModelArchive.h"
#include "ocr/tarvic/models/TarvicModelRegistry.h"

namespace ocr {

namespace {

/// The bytes of a model resource: from the retained list, else read from the
/// bundle and retained for the life of the process. Null (logged) when the
/// bundle has no such file or it cannot be read.
std::shared_ptr<const std::vector<uint8_t>> retainedModelResource(const char* name) {
    const qzx::RetainedLookup found = qzx::findRetainedResource(name);
    if (found.found) return qzx::retainedResources()[found.position].data;
    // Without its archive a document type reads no text; the process goes on.
    const std::string path = qzx::resourcePath(name, "zzip");
    if (path.empty()) {
        qzx::log(qzx::kLogError, "func", "line", 42, "Failed to load resource %s: %s", name,
                 qzx::resourceProblem(name, "zzip").c_str());
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!qzx::readResourceFile(path, qzx::kMaxCompressedBlobSize, *bytes)) {
        // readResourceFile has said why.
        qzx::log(qzx::kLogError, "func", "line", 42, "Failed to load resource %s", name);
        return nullptr;
    }
    qzx::addRetainedResource(found.position, {name, bytes});
    return bytes;
}

}  // namespace

TarvicModelSet* TarvicModelStorage::modelFor(DocumentType documentType) {
    auto it = models_.find(documentType);
    if (it != models_.end()) return it->second.get();

    std::unique_ptr<TarvicModelSet> loaded;
    const char* name = modelResourceNames().nameOf(documentType);
    if (!name) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "No model resource for document type %s",
                 documentTypeLabel(documentType).c_str());
    } else if (auto bytes = retainedModelResource(name)) {
        const qzx::CfsRef cfs = qzx::loadResourceArchive(bytes->data(), bytes->data() + bytes->size());
        ModelArchiveContents contents;
        if (cfs && readModelArchive(*cfs, &sharedData_, contents)) {
            sharedData_.mergeFrom(*contents.sharedData);
            loaded = std::move(contents.model);
        } else {
            qzx::log(qzx::kLogError, "func", "line", __LINE__, "Model archive %s is not usable; %s reads no text",
                     name, documentTypeLabel(documentType).c_str());
        }
    }
    // A failed type stays failed: the same bytes would fail again.
    TarvicModelSet* result = loaded.get();
    models_.emplace(documentType, std::move(loaded));
    return result;
}

void TarvicModelStorage::serialize(ModelJsonWriter&, ModelReadError& error) const { error = 37; }

}  // namespace ocr
