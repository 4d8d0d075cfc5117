// Classic-engine model documents and model archives from untrusted bytes.
// The first byte selects what the rest is:
//   0  a model document, read against fixed binary entries and shared data
//   1  a shared-data document
//   2  a compressed model archive, loaded as the storage loads one
//   3  an inflated model archive
// Whatever reads without failure must write back to the same bytes after a
// second read, and an archive that loads must load again once rewritten.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"
#include "ocr/tarvic/models/ModelArchive.h"
#include "ocr/tarvic/models/ModelReaders.h"
#include "ocr/tarvic/models/TarvicModelRegistry.h"
#include "ocr/tarvic/models/TarvicSharedData.h"
#include "ocr/vexnet/WordStream.h"

namespace {

const char* const kSharedData =
    R"({"type":16,"charData":{"data":[{"obj":{"type":6,"id":"metrics","data":[)"
    R"({"code":49,"font":255,"ratio":0.5,"pointSizePct":0.75}]}}]},)"
    R"("dicts":{"data":[{"obj":{"type":5,"id":"english","words":["cab","cabin"]}}]}})";

// The span only borrows the bytes, so the string must outlive it; a temporary made from a literal
// lasts just to the end of the full expression.
std::span<const uint8_t> spanOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Holds the binary entries and shared data that documents are read against. A document can only
// use binary data under the three names added here. A failure to read the built-in shared data
// aborts, since model documents would otherwise be tried against an incomplete setup.
struct Fixture {
    Fixture() : cfs(new qzx::Cfs()) {
        std::vector<uint8_t> means, plain, net;
        for (int i = 0; i < 3 * 64; ++i) vexnet::appendFloat(means, 0.5f * float(i));
        for (int i = 0; i < 6; ++i) vexnet::appendFloat(plain, float(i));
        // The stream is told apart by order alone: nine words, ten floats, one closing word.
        // Adding or dropping a value shifts everything after it.
        for (uint32_t w : {0u, 1u, 2u, uint32_t('A'), uint32_t('B'), 2u, 5u, 2u, 4u}) vexnet::appendWord(net, w);
        for (int i = 0; i < 10; ++i) vexnet::appendFloat(net, 0.25f);
        vexnet::appendWord(net, 3);
        cfs->add("means", means.data(), means.data() + means.size());
        cfs->add("plainMeans", plain.data(), plain.data() + plain.size());
        cfs->add("net", net.data(), net.data() + net.size());
        rapidjson::Document document;
        if (!ocr::parseModelJson(spanOf(kSharedData), document)) std::abort();
        ocr::ModelReadError error = 0;
        ocr::ModelReadContext context{nullptr, nullptr, nullptr, &error};
        shared = ocr::readSharedData(document, context);
        if (!shared || error != 0) std::abort();
    }
    qzx::CfsRef cfs;
    std::unique_ptr<ocr::TarvicSharedData> shared;
};

// Built on the first call and never freed, so it stays valid until the process ends. All inputs
// share it; a reader that changed it would make a result depend on earlier inputs.
const Fixture& fixture() {
    static const Fixture* f = new Fixture();
    return *f;
}

/// Reads a model document; its text when it read without failure.
bool readModel(std::span<const uint8_t> text, std::string& written) {
    ocr::ModelReadError error = 0;
    ocr::ModelReadContext context{fixture().cfs.get(), fixture().shared.get(), nullptr, &error};
    std::unique_ptr<ocr::TarvicModelSet> model = ocr::readModelDocument(text, context);
    // Both signs of failure are needed: a reader may return an object and still have reported an
    // error through the context.
    if (!model || error != 0) return false;
    if (model->typeCode() == ocr::kTarvicModelRegistryType) {
        auto& registry = static_cast<ocr::TarvicModelRegistry&>(*model);
        // Asks for each entry before writing, so the entries are exercised and not just the
        // registry. An entry that yields nothing is tolerated here, whereas loadArchive gives up
        // on it. The type code check above is what makes the static_cast valid.
        for (const auto& entry : registry.loader_->entries) registry.modelFor(entry.first);
    }
    ocr::ModelReadError writeError = 0;
    written = ocr::writeModelDocument(*model, writeError);
    return writeError == 0;
}

bool readShared(std::span<const uint8_t> text, std::string& written) {
    rapidjson::Document document;
    if (!ocr::parseModelJson(text, document)) return false;
    ocr::ModelReadError error = 0;
    // The shared-data slot is null because this document is itself the shared data.
    ocr::ModelReadContext context{fixture().cfs.get(), nullptr, nullptr, &error};
    std::unique_ptr<ocr::TarvicSharedData> shared = ocr::readSharedData(document, context);
    if (!shared || error != 0) return false;
    written = ocr::writeModelDocument(*shared, error);
    return true;
}

// The input is not compared with the first written text, since the same document can be spelled in
// many ways. That text is the reference: it must be read again and written back byte for byte.
// Input refused on the first read is simply dropped.
template <typename Read>
void roundTrip(std::span<const uint8_t> text, Read read) {
    std::string first, second;
    if (!read(text, first)) return;
    if (!read(spanOf(first), second) || second != first) std::abort();
}

void loadArchive(qzx::Cfs& cfs) {
    ocr::TarvicSharedData merged;
    ocr::ModelArchiveContents contents;
    if (!ocr::readModelArchive(cfs, &merged, contents)) return;
    // The archive's own shared data joins merged before writing, because the rewritten archive is
    // built from merged. Both members of contents are used without a null check, relying on
    // readModelArchive having returned true.
    merged.mergeFrom(*contents.sharedData);
    if (contents.model->typeCode() == ocr::kTarvicModelRegistryType) {
        auto& registry = static_cast<ocr::TarvicModelRegistry&>(*contents.model);
        for (const auto& entry : registry.loader_->entries) {
            // An archive with an entry that does not load is left out of the rewrite check.
            if (!registry.modelFor(entry.first)) return;
        }
    }
    std::vector<uint8_t> blob;
    if (!ocr::writeModelArchive(merged, *contents.model, blob)) return;
    const qzx::CfsRef again = qzx::loadResourceArchive(blob.data(), blob.data() + blob.size());
    // Starts empty, so the rewritten archive has to bring all the shared data its model needs.
    ocr::TarvicSharedData mergedAgain;
    ocr::ModelArchiveContents reread;
    // The null test comes first and guards the dereference. Only loading is required here; the
    // bytes are not compared.
    if (!again || !ocr::readModelArchive(*again, &mergedAgain, reread)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    // Building the fixture now makes a broken one abort before the first input is tried.
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // With a one-byte input this is an empty span, which each stage must accept.
    const std::span<const uint8_t> rest(data + 1, size - 1);
    switch (data[0] & 3) {
        case 0:
            roundTrip(rest, readModel);
            break;
        case 1:
            roundTrip(rest, readShared);
            break;
        case 2:
            if (const qzx::CfsRef cfs = qzx::loadResourceArchive(rest.data(), rest.data() + rest.size())) {
                loadArchive(*cfs);
            }
            break;
        default: {
            // Skips decompression, so changed input bytes reach the archive's entry parser
            // directly. Zero means success, and the map is then moved into the Cfs.
            qzx::Cfs::Map map;
            if (qzx::parseResourceArchive(rest.data(), rest.data() + rest.size(), map) == 0) {
                const qzx::CfsRef cfs(new qzx::Cfs(std::move(map)));
                loadArchive(*cfs);
            }
            break;
        }
    }
    return 0;
}
