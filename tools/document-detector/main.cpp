// document-detector-model: the document detector's model file from trained
// weights, and its accuracy on held-out renders.
//
//   document-detector-model export WEIGHTS.bin OUT.strop [decoding options]
//   document-detector-model evaluate MODEL_DIR LIST.txt [--sweep]
//
// Exit status 0 on success, 1 on a refused input, 2 on a usage error.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelWriter.h"
#include "ocr/deep/networks/DocumentDetectorNetwork.h"
#include "ocr/deep/networks/DocumentMapDecoding.h"

namespace {

// Builds the document detector's model file from trained weights and decoding parameters, and
// measures a model against pictures with known corners. Export copies the weights layer by layer
// into the writer, adds fixed pooling records and the parameters from the command line, then
// saves. Evaluate runs the network once per picture and keeps each resulting map. Scoring then
// only decodes those maps, which lets a sweep try many parameter sets without running the network
// again.
const char* const kUsage =
    "usage: document-detector-model export WEIGHTS.bin OUT.strop [options]\n"
    "       document-detector-model evaluate MODEL_DIR LIST.txt [--sweep]\n"
    "  export       write the model file from the weights of train.py\n"
    "  evaluate     run the model in MODEL_DIR over the renders of LIST.txt (NAME then 8 corner values, or none)\n"
    "  --scan-step N      rows between scanlines (export; default 4)\n"
    "  --max-run N        widest edge crossing in pixels (export; default 8)\n"
    "  --threshold T      map probability of the mask (export; default 0.5)\n"
    "  --min-length N     least line length in map pixels (export; default 30)\n"
    "  --sweep            evaluate a grid of decoding parameters as well\n"
    "  -h, --help         print this help\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Returns false only when the file cannot be opened. An empty file succeeds with no bytes, and
// exportModel() then refuses it at its first read.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

// Reads the normalisation pair and then the layers, each made of a block number, two counts and
// the values. Values are copied as raw bytes, so the file must match this machine's byte order.
// The output is opened only after all layers are accepted.
int exportModel(const std::string& weightsPath, const std::string& out, const ocr::DocumentDetectorOutputParams& p) {
    std::vector<uint8_t> data;
    if (!readFile(weightsPath, data)) {
        std::fprintf(stderr, "document-detector-model: %s: cannot be read\n", weightsPath.c_str());
        return 1;
    }
    ocr::DeepModelWriter writer(ocr::DeepModelId::DocumentDetector);
    size_t at = 0;
    // Fails without moving the cursor when fewer than n bytes remain. As the cursor stays within
    // the data, the subtraction cannot wrap.
    auto take = [&](void* dst, size_t n) {
        if (data.size() - at < n) return false;
        std::memcpy(dst, data.data() + at, n);
        at += n;
        return true;
    };
    float norm[2];
    if (!take(norm, 8)) {
        std::fprintf(stderr, "document-detector-model: %s: too short\n", weightsPath.c_str());
        return 1;
    }
    writer.setNormalisation(norm[0], norm[1]);
    const ocr::DeepModelLayout& layout = ocr::deepModelLayout(ocr::DeepModelId::DocumentDetector);
    // Each record names its own block, so the layers may come in any order. The number in the
    // messages below is the position in the file, not the block number.
    for (int layer = 0; layer < 16; ++layer) {
        uint8_t index = 0;
        uint32_t counts[2] = {};
        if (!take(&index, 1) || !take(counts, 8)) {
            std::fprintf(stderr, "document-detector-model: %s: layer %d missing\n", weightsPath.c_str(), layer);
            return 1;
        }
        const ocr::ModelItem* item = layout.find(index);
        // Nine weights for each input and output channel pair, and one bias per output: 16 inputs
        // and 32 outputs need 4608 weights and 32 biases. Checking first keeps the file's counts
        // from sizing the vectors unchecked.
        if (!item || 9u * item->block.in * item->block.out != counts[0] || item->block.out != counts[1]) {
            std::fprintf(stderr, "document-detector-model: %s: layer %d has the wrong shape\n", weightsPath.c_str(), layer);
            return 1;
        }
        std::vector<float> w(counts[0]), b(counts[1]);
        if (!take(w.data(), w.size() * 4) || !take(b.data(), b.size() * 4)) {
            std::fprintf(stderr, "document-detector-model: %s: layer %d is cut short\n", weightsPath.c_str(), layer);
            return 1;
        }
        writer.setWeights(index, w, b);
    }
    // These blocks have no weights in the input file, so their records are set here.
    for (uint8_t block : {21, 23, 25, 27}) writer.setPooling(block, ocr::PoolingLayerRecord{2, 2, 1});
    writer.setDetectorOutput(p);
    if (!writer.save(out)) {
        std::fprintf(stderr, "document-detector-model: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}

// One row of the list with its expected answer and the network's output. The map is kept so that
// it can be decoded repeatedly with different parameters.
struct Render {
    std::string name;
    bool hasDocument = false;
    // Four x, y pairs in pixels of the picture, not of the map.
    float corners[8] = {};
    std::vector<float> map;
    ocr::DetectorFrameGeometry geometry;
};

// True when the first quadrangle's corners all lie within 3 % of the diagonal.
bool judged(const Render& r, const std::vector<ocr::MapQuad>& quads, float diagonal) {
    // On a picture without a document the only right answer is no quadrangle at all.
    if (!r.hasDocument) return quads.empty();
    if (quads.empty()) return false;
    for (int i = 0; i < 4; ++i) {
        // Decoded corners are in map coordinates and are scaled to picture pixels before
        // comparing. Corners are paired by index, so the same outline listed from another starting
        // corner does not count as a hit.
        const float dx = quads[0].corners[2 * i] * r.geometry.sx - r.corners[2 * i];
        const float dy = quads[0].corners[2 * i + 1] * r.geometry.sy - r.corners[2 * i + 1];
        // For a 1280 x 960 picture the diagonal is 1600, so each corner may be off by up to 48
        // pixels. One corner beyond that fails the whole quadrangle.
        if (std::hypot(dx, dy) > 0.03f * diagonal) return false;
    }
    return true;
}

// Decodes every kept map with the parameters p and counts pictures with and without a document
// apart, so that missed documents and false detections show as separate rates.
void score(const std::vector<Render>& renders, const ocr::DocumentDetectorOutputParams& p, float diagonal) {
    int docs = 0, docHits = 0, empties = 0, emptyHits = 0;
    for (const Render& r : renders) {
        const auto quads = ocr::decodeDocumentMap(r.map.data(), uint16_t(r.geometry.inputHeight), ocr::kDetectorInputWidth, p);
        const bool ok = judged(r, quads, diagonal);
        (r.hasDocument ? docs : empties)++;
        (r.hasDocument ? docHits : emptyHits) += ok;
    }
    std::printf("scan %u run %u threshold %.2f length %u: documents %d/%d (%.1f %%), empty %d/%d (%.1f %%)\n", p.scanStep,
                p.maxRunWidth, p.mapThreshold, p.minLineLength, docHits, docs, docs ? 100.0 * docHits / docs : 0.0,
                emptyHits, empties, empties ? 100.0 * emptyHits / empties : 0.0);
}

// Binding comes first because both the network runs and the later read of the stored parameters
// use the bound model. One unreadable picture ends the run with no scores.
int evaluate(const std::string& dir, const std::string& list, bool sweep) {
    if (!ocr::bindDocumentDetectorModel(dir.c_str(), dir.size())) {
        std::fprintf(stderr, "document-detector-model: %s: the model does not bind\n", dir.c_str());
        return 1;
    }
    std::ifstream in(list);
    if (!in) {
        std::fprintf(stderr, "document-detector-model: %s: cannot be read\n", list.c_str());
        return 1;
    }
    // Picture names are relative to the list's folder. Without a slash, npos + 1 wraps to 0 and
    // the prefix is empty.
    const std::string folder = list.substr(0, list.find_last_of('/') + 1);
    std::vector<Render> renders;
    float diagonal = 0.0f;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Render r;
        std::string first;
        s >> r.name >> first;
        if (r.name.empty()) continue;
        r.hasDocument = first != "none";
        if (r.hasDocument) {
            // The first value was already taken from the stream as text to test it for "none", so
            // it is converted here and the stream supplies the other seven.
            r.corners[0] = std::strtof(first.c_str(), nullptr);
            for (int i = 1; i < 8; ++i) s >> r.corners[i];
        }
        const cv::Mat frame = cv::imread(folder + r.name, cv::IMREAD_GRAYSCALE);
        if (frame.empty()) {
            std::fprintf(stderr, "document-detector-model: %s: cannot be read\n", (folder + r.name).c_str());
            return 1;
        }
        diagonal = std::hypot(float(frame.cols), float(frame.rows));
        r.geometry = ocr::detectorFrameGeometry(frame.rows, frame.cols);
        // The row step is passed along with the size because rows of an image may be padded.
        r.map = ocr::documentDetectorMap(frame.data, ocr::packImage(frame.rows, frame.cols, frame.step), nullptr);
        renders.push_back(std::move(r));
    }
    const ocr::DeepModelBinding& binding = ocr::deepModelBinding(ocr::DeepModelId::DocumentDetector);
    ocr::DocumentDetectorOutputParams bound;
    // The parameters start four bytes into block 49 of the bound model. Copying them out avoids
    // relying on the alignment of that area.
    std::memcpy(&bound, binding.area + ocr::deepModelLayout(ocr::DeepModelId::DocumentDetector).find(49)->offset + 4,
                sizeof bound);
    std::printf("bound: ");
    score(renders, bound, diagonal);
    // Tries 2 * 2 * 3 * 2 = 24 combinations, one printed line each, all on the maps already
    // computed.
    if (sweep)
        for (uint16_t step : {3, 4})
            for (uint16_t run : {6, 10})
                for (float threshold : {0.3f, 0.5f, 0.7f})
                    for (uint16_t length : {30, 60}) score(renders, {step, run, threshold, length}, diagonal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Scan step, run width, threshold and line length, in that order. These are the defaults
    // quoted in the usage text, so change both together.
    ocr::DocumentDetectorOutputParams params{4, 8, 0.5f, 30};
    bool sweep = false;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument and accepts lo to hi inclusive. The range is tested on the
        // long, before callers narrow it to 16 bits, so a large number is refused instead of
        // wrapping.
        auto value = [&](long lo, long hi, long& out) {
            if (i + 1 >= args.size()) return false;
            char* end = nullptr;
            out = std::strtol(args[++i].c_str(), &end, 10);
            return *end == 0 && out >= lo && out <= hi;
        };
        long v = 0;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--sweep") {
            sweep = true;
        } else if (a == "--scan-step") {
            if (!value(1, 255, v)) return usage();
            params.scanStep = uint16_t(v);
        } else if (a == "--max-run") {
            if (!value(1, 255, v)) return usage();
            params.maxRunWidth = uint16_t(v);
        } else if (a == "--min-length") {
            if (!value(0, 1000, v)) return usage();
            params.minLineLength = uint16_t(v);
        } else if (a == "--threshold") {
            if (i + 1 >= args.size()) return usage();
            char* end = nullptr;
            params.mapThreshold = std::strtof(args[++i].c_str(), &end);
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused as well. 0 is allowed and 1 is not.
            if (*end != 0 || !(params.mapThreshold >= 0.0f && params.mapThreshold < 1.0f)) return usage();
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            positional.push_back(a);
        }
    }
    // The decoding options reach only the export; evaluate takes its parameters from the bound
    // model.
    if (positional.size() == 3 && positional[0] == "export") return exportModel(positional[1], positional[2], params);
    if (positional.size() == 3 && positional[0] == "evaluate") return evaluate(positional[1], positional[2], sweep);
    return usage();
}
