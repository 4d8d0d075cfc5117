#pragma once
// A model set that maps document types to further model documents of its
// archive and reads each of them on first use.

#include <map>
#include <memory>
#include <string>

#include "core/runtime/Cfs.h"
#include "ocr/result/NameTables.h"
#include "ocr/tarvic/models/TarvicModel.h"

namespace ocr {

class TarvicModelRegistry : public TarvicModelSet {
public:
    struct Entry {
        /// Empty until read.
        std::unique_ptr<TarvicModel> model;
        std::string path;
        /// Reading it failed once; it is not tried again.
        bool failed = false;
    };

    /// The entries, the archive they are read from and the shared data their
    /// names resolve against.
    struct ModelPathLoader {
        std::map<DocumentType, Entry> entries;
        qzx::CfsRef cfs;
        const TarvicSharedData* sharedData = nullptr;
    };

    /// Reads "models", pairs of "documentType" and "modelPath"; a later pair
    /// of the same document type replaces an earlier one. The loader is made
    /// only when every pair was read and there is at least one.
    void readMembers(const JsonValue& object, ModelReadContext& context);

    /// The model of `documentType`, read from its document on first use; null
    /// (logged) when the registry has no loader, does not list the type, or
    /// its document is absent, fails to read or is not a complete model.
    TarvicModel* modelFor(DocumentType documentType);

    /// Lists a model that is already built (for writing archives).
    void addModel(DocumentType documentType, std::string path, std::unique_ptr<TarvicModel> model);

    TarvicCharRecognitionProcessor* processor(const TarvicEngineOptions& options) override;
    const Classifier* classifier(const TarvicEngineOptions& options) override;
    const Dictionary* dictionary(const TarvicEngineOptions& options) override;
    const CharData* charData(const TarvicEngineOptions& options) override;

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kTarvicModelRegistryType; }
    /// The models read so far.
    void forEachChild(const ModelChildVisitor& visit) const override;

    std::unique_ptr<ModelPathLoader> loader_;
};

/// The name of a document type for log lines; its number when it has none.
std::string documentTypeLabel(DocumentType documentType);

}  // namespace ocr
