// model-archive: builds and inspects classic-engine model archives.
//
//   model-archive pack FOLDER OUT.zzip   pack every file of FOLDER (NAME.json becomes the entry NAME);
//                                        the archive is written only when it loads
//   model-archive tree ARCHIVE.zzip      print the shared data and model tree of an archive
//
// Exit status 0 on success, 1 on a refused input, 2 on a usage error.

#include <cstdio>
#include <string>
#include <vector>

#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/tarvic/models/ModelArchive.h"
#include "ocr/tarvic/models/TarvicModelRegistry.h"

namespace {

const char* const kUsage =
    "usage: model-archive pack FOLDER OUT.zzip\n"
    "       model-archive tree ARCHIVE.zzip\n"
    "  pack FOLDER OUT.zzip  pack every file of FOLDER into a model archive (NAME.json is the entry NAME)\n"
    "  tree ARCHIVE.zzip     print the shared data and the model tree of an archive\n"
    "  -h, --help            print this help\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int pack(const std::string& folder, const std::string& out) {
    std::vector<uint8_t> blob;
    std::string error;
    if (!ocr::packModelFolder(folder, blob, error)) {
        std::fprintf(stderr, "model-archive: %s\n", error.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "model-archive: %s: cannot be written\n", out.c_str());
        return 1;
    }
    const bool ok = std::fwrite(blob.data(), 1, blob.size(), f) == blob.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "model-archive: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}

int tree(const std::string& path) {
    std::vector<uint8_t> blob;
    if (!qzx::readResourceFile(path, qzx::kMaxCompressedBlobSize, blob)) {
        std::fprintf(stderr, "model-archive: %s: cannot be read\n", path.c_str());
        return 1;
    }
    const qzx::CfsRef cfs = qzx::loadResourceArchive(blob.data(), blob.data() + blob.size());
    ocr::TarvicSharedData shared;
    ocr::ModelArchiveContents contents;
    if (!cfs || !ocr::readModelArchive(*cfs, &shared, contents)) {
        std::fprintf(stderr, "model-archive: %s: not a loadable model archive\n", path.c_str());
        return 1;
    }
    shared.mergeFrom(*contents.sharedData);
    int status = 0;
    if (contents.model->typeCode() == ocr::kTarvicModelRegistryType) {
        auto& registry = static_cast<ocr::TarvicModelRegistry&>(*contents.model);
        for (const auto& [documentType, entry] : registry.loader_->entries) {
            if (!registry.modelFor(documentType)) {
                std::fprintf(stderr, "model-archive: %s: the model %s does not read\n", path.c_str(),
                             entry.path.c_str());
                status = 1;
            }
        }
    }
    std::fputs(ocr::describeModelTree(shared).c_str(), stdout);
    std::fputs(ocr::describeModelTree(*contents.model).c_str(), stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Log lines go to standard error, keeping standard output for the tree.
    qzx::setLogSink([](qzx::LogLevel, const std::string& header, const std::string& message) {
        std::fprintf(stderr, "%s %s\n", header.c_str(), message.c_str());
    });
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "pack" && argc == 4) return pack(argv[2], argv[3]);
    if (command == "tree" && argc == 3) return tree(argv[2]);
    return usage();
}
