// deep-ocr-model: an OCR network's model file from the weights train.py
// writes, and its reading of held-out renders.
//
//   deep-ocr-model export NETWORK WEIGHTS.bin OUT.strop [--proposal-score T] [--max-candidates N] [--nms T]
//   deep-ocr-model evaluate NETWORK MODEL_DIR LIST.txt [--nms T] [--score T] [--show]
//
// Exit status 0 on success, 1 on a refused input, 2 on a usage error.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "core/runtime/Unicode.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/DeepModelWriter.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/ReadingLines.h"
#include "tools/tarvic-models/EditDistance.h"

namespace {

// Turns trained weights into a model file for one of four OCR networks, and measures how well a
// model reads a list of labelled pictures. Both commands share the argument loop in main(), which
// resolves the network name before handing over. Export walks the weights strictly front to back,
// checks each record against the network's layout, and saves only after the assembled bytes pass
// the model format's own check. Evaluate loads a model first, then optionally replaces its decoder
// thresholds, then reads the pictures and adds up edit distances over the whole list.
const char* const kUsage =
    "usage: deep-ocr-model export NETWORK WEIGHTS.bin OUT.strop [options]\n"
    "       deep-ocr-model evaluate NETWORK MODEL_DIR LIST.txt [options]\n"
    "  export       write the model file from the weights of train.py\n"
    "  evaluate     read the renders of LIST.txt (NAME, a space, then the lines of text joined by '|') with the model\n"
    "               in MODEL_DIR; spaces are not characters of the networks and are not compared\n"
    "  NETWORK      mrz, general, iddocument or paymentcard\n"
    "  --nms T      decoder suppression threshold (evaluate: default the model's; export: default the weights')\n"
    "  --score T    decoder score threshold (evaluate; default: the model's)\n"
    "  --show       print every reading that is not exact (evaluate)\n"
    "  --proposal-score T  logit margin a region proposal must reach (export; default: the weights')\n"
    "  --max-candidates N  most region candidates decoded, 1 to 65535 (export; default: the weights')\n"
    "  -h, --help   print this help\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Matches the exact, case-sensitive name. On false, model is left untouched, so callers may read
// it only after a true result.
bool network(const std::string& name, ocr::DeepOcrModel& model) {
    static const std::pair<const char*, ocr::DeepOcrModel> kNames[] = {{"mrz", ocr::DeepOcrModel::Mrz},
                                                                      {"general", ocr::DeepOcrModel::General},
                                                                      {"iddocument", ocr::DeepOcrModel::IdDocument},
                                                                      {"paymentcard", ocr::DeepOcrModel::PaymentCard}};
    for (const auto& [n, m] : kNames)
        if (name == n) {
            model = m;
            return true;
        }
    return false;
}

// Tells which blocks have a weights-and-biases record in the weights file. exportModel() uses it
// both to count the layers it expects and to refuse a record that names another kind of block.
bool trained(ocr::ModelBlockKind kind) {
    return kind == ocr::ModelBlockKind::Convolution || kind == ocr::ModelBlockKind::FirstConvolution ||
           kind == ocr::ModelBlockKind::Head || kind == ocr::ModelBlockKind::FullyConnected;
}

// weights.bin: f32 mean and scale; u32 layer count; per layer u8 block, u32
// weights, u32 biases, then the f32 values; the region-proposal block (560
// bytes), the region pooling record (3 bytes), the box-delta scales and
// offsets (classes x 4 f32 each), the decoder's two f32 thresholds and its
// u16 codes.
// Read-time limits that replace the weights' own: the proposal record's
// margin and candidate count, the decoder's suppression threshold.
struct ProposalOverrides {
    // A separate flag is needed because 0 and negative values are valid logit margins, so no value
    // of score could stand for "not given".
    bool hasScore = false;
    float score = 0.0f;
    uint16_t maxCandidates = 0;  // 0: the weights'
    float decoderNms = 0.0f;     // 0: the weights'
};

// Reads the records in file order through one cursor. Values are copied as raw bytes, so the file
// must have the byte order and float format of the machine that runs this. Any refusal returns
// before the output is touched.
int exportModel(ocr::DeepOcrModel model, const std::string& weightsPath, const std::string& out,
                const ProposalOverrides& overrides) {
    std::ifstream f(weightsPath, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "deep-ocr-model: %s: cannot be read\n", weightsPath.c_str());
        return 1;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), {});
    size_t at = 0;
    // Copies the next n bytes and advances. The cursor never passes the end, so the subtraction
    // cannot wrap, and comparing n with what remains avoids an overflowing at + n. On failure
    // neither dst nor the cursor changes.
    auto take = [&](void* dst, size_t n) {
        if (data.size() - at < n) return false;
        std::memcpy(dst, data.data() + at, n);
        at += n;
        return true;
    };
    // Returns the exit status as well as printing, so that a check can refuse and leave in one
    // statement.
    auto refuse = [&](const char* why) {
        std::fprintf(stderr, "deep-ocr-model: %s: %s\n", weightsPath.c_str(), why);
        return 1;
    };
    const ocr::DeepModelId id = ocr::toModelId(model);
    const ocr::DeepModelLayout& layout = ocr::deepModelLayout(id);
    const uint16_t classes = ocr::deepModelInfo(id).classes;
    ocr::DeepModelWriter writer(id);
    float norm[2];
    uint32_t layers = 0;
    if (!take(norm, 8) || !take(&layers, 4)) return refuse("too short");
    writer.setNormalisation(norm[0], norm[1]);
    uint32_t expected = 0;
    // Each comparison adds 0 or 1, which gives the number of blocks with weights in this network's
    // layout.
    for (const ocr::ModelItem& item : layout.items) expected += trained(item.block.kind);
    if (layers != expected) return refuse("has the wrong number of layers");
    for (uint32_t layer = 0; layer < layers; ++layer) {
        uint8_t index = 0;
        uint32_t counts[2] = {};
        if (!take(&index, 1) || !take(counts, 8)) return refuse("a layer is missing");
        const ocr::ModelItem* item = layout.find(index);
        // These two kinds hold nine weights for each pair of input and output channels, the other
        // trained kinds one. With 8 inputs and 16 outputs that is 9 * 8 * 16 = 1152 weights
        // against 128; the biases number 16 in both cases.
        const bool spatial = item && (item->block.kind == ocr::ModelBlockKind::Convolution ||
                                      item->block.kind == ocr::ModelBlockKind::FirstConvolution);
        // Has to come before the vectors below are sized: the counts are read from the file, and
        // matching them to the layout keeps a damaged count from driving the allocation.
        if (!item || !trained(item->block.kind) || (spatial ? 9u : 1u) * item->block.in * item->block.out != counts[0] ||
            item->block.out != counts[1])
            return refuse("a layer has the wrong shape");
        std::vector<float> w(counts[0]), b(counts[1]);
        if (!take(w.data(), w.size() * 4) || !take(b.data(), b.size() * 4)) return refuse("a layer is cut short");
        writer.setWeights(index, w, b);
    }
    ocr::RegionProposalParams rp;
    ocr::RoiPoolingRecord roi;
    std::vector<float> scales(4u * classes), offsets(4u * classes);
    float thresholds[2];
    std::vector<uint16_t> codes(classes);
    // The first two records are copied straight over their structs, so the struct layouts must
    // stay byte for byte what the file holds. The sizes of the rest follow from the network's
    // class count.
    if (!take(&rp, sizeof rp) || !take(&roi, sizeof roi) || !take(scales.data(), scales.size() * 4) ||
        !take(offsets.data(), offsets.size() * 4) || !take(thresholds, 8) || !take(codes.data(), codes.size() * 2))
        return refuse("the records are cut short");
    // The records must end exactly at the end of the file, so a longer file is refused rather than
    // partly used.
    if (at != data.size()) return refuse("has bytes after the records");
    if (overrides.hasScore) rp.scoreThreshold = overrides.score;
    if (overrides.maxCandidates) rp.maxCandidates = overrides.maxCandidates;
    // thresholds[0] is the suppression threshold and thresholds[1] the score threshold; only the
    // first can be replaced at export.
    if (overrides.decoderNms > 0.0f) thresholds[0] = overrides.decoderNms;
    // The weights file has no pooling records, so each pooling block of the layout gets this same
    // fixed one.
    for (const ocr::ModelItem& item : layout.items)
        if (item.block.kind == ocr::ModelBlockKind::Pooling) writer.setPooling(item.block.index, {2, 2, 1});
    writer.setRegionProposal(rp);
    writer.setRoiPooling(roi);
    writer.setBoxDelta(scales, offsets);
    writer.setDecoder(thresholds[0], thresholds[1], codes);
    const std::vector<uint8_t> bytes = writer.bytes();
    // Checks the finished bytes before save(), so a defect leaves an existing output file as it
    // was. A null result means no defect was found.
    if (const char* defect = ocr::modelFileDefect(id, bytes.data(), bytes.size())) return refuse(defect);
    if (!writer.save(out)) {
        std::fprintf(stderr, "deep-ocr-model: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}

// An empty string gives no parts, and a separator at the end adds no empty part: "AB|" gives one
// part, while "A||B" gives three with an empty one in the middle.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

// Characters are compared as UTF-16 code units (every network's codes are
// 16-bit), so that an accented letter counts once.
std::u16string utf16(const std::string& text) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return qzx::unicode::utf8ToUtf16(bytes, bytes + text.size(), out);
}

// Totals are summed over the whole list before dividing, so a long text weighs more than a short
// one in the character accuracy. A picture that cannot be read ends the run without a summary.
int evaluate(ocr::DeepOcrModel model, const std::string& dir, const std::string& list, float nms, float score,
             bool show) {
    const ocr::DeepOcrNetwork& n = ocr::deepOcrNetwork(model);
    if (!n.load(dir.c_str(), dir.size())) {
        std::fprintf(stderr, "deep-ocr-model: %s: the model does not bind\n", dir.c_str());
        return 1;
    }
    // The network takes both thresholds together. When only one was given, the other is read back
    // from the loaded model's decoder record, so --nms 0.4 alone keeps the model's score
    // threshold. This needs the model bound by load() above and a Decoder block in the layout.
    if (nms > 0.0f || score > 0.0f) {
        const ocr::ModelItem* decoder = nullptr;
        for (const ocr::ModelItem& item : ocr::deepModelLayout(ocr::toModelId(model)).items)
            if (item.block.kind == ocr::ModelBlockKind::Decoder) decoder = &item;
        ocr::CharDecoderParams p;
        std::memcpy(&p, ocr::deepModelBinding(ocr::toModelId(model)).area + decoder->offset, sizeof p);
        n.setPostprocessorThresholds(nms > 0.0f ? nms : p.nmsThreshold, score > 0.0f ? score : p.scoreThreshold);
    }
    std::ifstream in(list);
    if (!in) {
        std::fprintf(stderr, "deep-ocr-model: %s: cannot be read\n", list.c_str());
        return 1;
    }
    // Picture names are relative to the list: "a/b/list.txt" gives "a/b/". Without a slash, npos +
    // 1 wraps to 0 and the folder is empty, which means the working directory.
    const std::string folder = list.substr(0, list.find_last_of('/') + 1);
    size_t chars = 0, errors = 0, zones = 0, exact = 0, lines = 0, exactLines = 0;
    std::string row;
    while (std::getline(in, row)) {
        const size_t space = row.find(' ');
        const std::string name = row.substr(0, space);
        // A row without a space is a name with no expected text, so any character read from that
        // picture counts as an error.
        std::string text = space == std::string::npos ? std::string() : row.substr(space + 1);
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        if (name.empty()) continue;
        const cv::Mat image = cv::imread(folder + name, cv::IMREAD_GRAYSCALE);
        if (image.empty()) {
            std::fprintf(stderr, "deep-ocr-model: %s: cannot be read\n", (folder + name).c_str());
            return 1;
        }
        const std::vector<std::string> got = ocr::readImageLines(model, image);
        const std::vector<std::string> want = split(text, '|');
        size_t zoneErrors = 0;
        // Lines are paired by position, up to the longer of the two lists. A missing line costs
        // all its characters and a surplus line costs all of its own: expecting "AB" and "CD" but
        // reading only "AB" gives 2 errors.
        for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
            const std::u16string g = utf16(i < got.size() ? got[i] : std::string());
            const std::u16string w = utf16(i < want.size() ? want[i] : std::string());
            const size_t e = ocr::rendering::editDistance(g, w);
            zoneErrors += e;
            // Surplus lines add errors but no characters, so the accuracy can fall below zero: 12
            // errors on 10 expected characters give -20 %.
            if (i < want.size()) {
                exactLines += e == 0;
                chars += w.size();
            }
        }
        errors += zoneErrors;
        lines += want.size();
        ++zones;
        exact += zoneErrors == 0;
        if (show && zoneErrors) {
            std::printf("%s:", name.c_str());
            for (const std::string& g : got) std::printf(" %s", g.c_str());
            std::printf("\n");
        }
    }
    // The conditions guard against dividing by zero on an empty list or one without text. For
    // example, 3 errors in 200 characters print as 98.50 %.
    std::printf("zones %zu, characters %zu: character accuracy %.2f %%, exact lines %.2f %%, exact zones %.2f %%\n",
                zones, chars, chars ? 100.0 * (1.0 - double(errors) / double(chars)) : 0.0,
                lines ? 100.0 * double(exactLines) / double(lines) : 0.0, zones ? 100.0 * double(exact) / double(zones) : 0.0);
    n.release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> positional;
    float nms = 0.0f, score = 0.0f;
    bool show = false;
    ProposalOverrides overrides;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing the loop's index. Zero is refused because 0
        // means "not given" further on; trailing characters and NaN fail the test too.
        auto value = [&](float& out) {
            if (i + 1 >= args.size()) return false;
            char* end = nullptr;
            out = std::strtof(args[++i].c_str(), &end);
            return *end == 0 && out > 0.0f && out <= 1.0f;
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--nms") {
            if (!value(nms)) return usage();
        } else if (a == "--score") {
            if (!value(score)) return usage();
        } else if (a == "--proposal-score") {
            char* end = nullptr;
            if (i + 1 >= args.size()) return usage();
            // Parsed apart from value() because a logit margin may be negative or above 1. Since
            // the argument is consumed here, "-1.5" is not mistaken for an option. The finite test
            // is needed because strtof also accepts "inf" and "nan".
            overrides.score = std::strtof(args[++i].c_str(), &end);
            if (*end != 0 || !std::isfinite(overrides.score)) return usage();
            overrides.hasScore = true;
        } else if (a == "--max-candidates") {
            char* end = nullptr;
            if (i + 1 >= args.size()) return usage();
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            // Checked while still a long: 65536 narrowed to 16 bits would become 0, which means no
            // override.
            if (*end != 0 || n < 1 || n > 65535) return usage();
            overrides.maxCandidates = static_cast<uint16_t>(n);
        } else if (a == "--show") {
            show = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            positional.push_back(a);
        }
    }
    ocr::DeepOcrModel model;
    // The order of the conditions matters: network() fills in model, which has no value before
    // that. An unknown network name falls through to the usage error.
    if (positional.size() == 4 && positional[0] == "export" && network(positional[1], model)) {
        overrides.decoderNms = nms;
        return exportModel(model, positional[2], positional[3], overrides);
    }
    if (positional.size() == 4 && positional[0] == "evaluate" && network(positional[1], model))
        return evaluate(model, positional[2], positional[3], nms, score, show);
    return usage();
}
