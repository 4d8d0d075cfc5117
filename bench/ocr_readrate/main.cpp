// ocr_readrate: the classic engine beside the deep engine and Tesseract on
// five seeded sets of fields (amounts, dates, IBANs, e-mail addresses, VINs,
// printed lines and machine-readable zone lines): exact-line rate, character
// error rate and processor time per line on one core.
//   tuning    rendered by the model tool's own renderer in fonts the classic
//             models are made from; rules and models are chosen on it.
//   tuning-photo  the same fonts through the model tool's photograph
//             (toned paper and ink, light falling off, perspective, blur,
//             down-scaling, contrast down to a half, noise up to sigma 8,
//             JPEG); rules are chosen on it too.
//   tuning-unseen  font families that neither the models nor the held-out
//             set use, through the model tool's renderer: every other line
//             distorted as in tuning, the others photographed as in
//             tuning-photo; chosen on too, as the measure of fonts the
//             models have not seen.
//   held-out  rendered by this bench (Pango and cairo) in font families that
//             no model, calibration or tuning loop uses, at sizes and under
//             distortions apart from the models'; reported, never chosen on.
//   photo     the held-out fonts printed on paper and photographed; also a
//             zone row with noise sigma 20 and a third of the contrast.
// Zone lines are in OCR-B, the only zone typeface, in every set; the classic
// engine reads them with the travel-document reader's options, and its zone
// readings are compared as it returns them (a space in one is an error). The deep
// engine reads zone lines with its Mrz network and the other fields with its
// General network; its networks have no space character, so its reading is
// compared with the truth without spaces. Tesseract (a reference only, linked
// into this bench and nowhere else) reads the same grey images through its
// library with its model loaded once, so its time is recognition alone.
// Then the resident memory after loading each model, and Google Benchmark
// timings of a 600x80 field (with Tesseract's on the same field) and a
// 1280x720 page at one and at every worker.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "bench/common/BenchWorkers.h"
#include "bench/ocr_readrate/BenchFont.h"
#include "bench/ocr_readrate/FieldConditions.h"
#include "bench/ocr_readrate/TesseractLine.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "recognition/detectors/MRTDDetector.h"
#include "ocr/tarvic/postprocessing/CharJoinerPostProcessor.h"
#include "ocr/deep/ReadingLines.h"
#include "tools/tarvic-models/EditDistance.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"

namespace {

using namespace ocr::rendering;
using Rng = std::mt19937;

int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string digits(Rng& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + between(rng, 0, 9));
    return s;
}

std::string capitals(Rng& rng, int n, const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ") {
    std::string s;
    const int size = int(std::string(alphabet).size());
    for (int i = 0; i < n; ++i) s += alphabet[between(rng, 0, size - 1)];
    return s;
}

std::string smallWord(Rng& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "abcdefghkmnopqrstuvwxyz"[between(rng, 0, 22)];
    return s;
}

struct Kind {
    const char* name;
    uint8_t documentType;
    std::string (*make)(Rng&);
};

const Kind kKinds[] = {
    // Each piece is drawn in a statement of its own, the last piece first (the
    // order the frozen seeds were drawn in), so every compiler makes the same
    // lines: the order of a '+' chain's operands is unspecified.
    {"amount", 15, [](Rng& r) {
         const std::string cents = digits(r, 2), hundreds = digits(r, 3), thousands = digits(r, 1);
         return thousands + "," + hundreds + "." + cents + " EUR";
     }},
    {"date", 15, [](Rng& r) {
         const int day = between(r, 10, 28), month = between(r, 1, 9);
         const std::string year = digits(r, 2);
         return "20" + year + "-0" + std::to_string(month) + "-" + std::to_string(day);
     }},
    {"iban", 15, [](Rng& r) {
         const std::string g5 = digits(r, 2), g4 = digits(r, 4), g3 = digits(r, 4), g2 = digits(r, 4),
                           check = digits(r, 2);
         return "DE" + check + " " + g2 + " " + g3 + " " + g4 + " " + g5;
     }},
    {"e-mail", 15, [](Rng& r) {
         const std::string domain = smallWord(r, 5), user = smallWord(r, 6);
         return user + "@" + domain + ".com";
     }},
    {"vin", 15, [](Rng& r) {
         const std::string serial = digits(r, 9), descriptor = capitals(r, 3, "ABCDEFGHJKLMNPRSTUVWXYZ"),
                           year = digits(r, 2), maker = capitals(r, 3, "ABCDEFGHJKLMNPRSTUVWXYZ");
         return maker + year + descriptor + serial;
     }},
    {"printed line", 15, [](Rng& r) {
         const std::string number = digits(r, 4), word = capitals(r, 5);
         return "TOTAL " + word + " " + number + " PAID";
     }},
    {"mrz line", 11, [](Rng& r) {
         std::string s = "P<" + capitals(r, 3) + capitals(r, 7) + "<<" + capitals(r, 6);
         s.resize(44, '<');
         return s;
     }},
};

/// Fonts of the tuning set's printed fields: three of them are fonts the
/// printed models are made from.
const std::vector<std::string> kPrintedFonts = {
    kDejaVu + "DejaVuSans.ttf", kLiberation + "LiberationSans-Regular.ttf", kUrw + "NimbusSans-Regular.otf",
    kLiberation + "LiberationSerif-Regular.ttf"};

/// Font families that neither the models nor the held-out set use: the
/// tuning-unseen set's printed fields. Five of them, so that every font is
/// both distorted and photographed.
const std::vector<std::string> kUnseenFonts = {
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
    "/usr/share/fonts/fonts-go/Go-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
    "/usr/share/fonts/truetype/andika/Andika-Regular.ttf",
};

/// Font families no model, calibration or tuning loop uses: the held-out
/// and photo sets' printed fields.
const std::vector<std::string> kHeldOutFonts = {
    "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf",
    "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
    "/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf",
    "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf",
    "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf",
    "/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
    "/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
};

/// The zone typeface, drawn by this bench's renderer in the held-out and
/// photo sets.
const std::string kZoneFont = kOcrB + "OCRB.otf";

/// Frozen seeds. The tuning sets draw every kind from one stream each; the
/// held-out and photo sets give kind k the seed base + k.
constexpr uint32_t kTuningSeed = 2024;
constexpr uint32_t kTuningPhotoSeed = 3024;
constexpr uint32_t kTuningUnseenSeed = 5024;
constexpr uint32_t kHeldOutSeed = 7411;
constexpr uint32_t kPhotoSeed = 9157;
constexpr uint32_t kHardZoneSeed = 3301;

std::string trimmed(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\f') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

/// Processor time of the whole process in seconds: on a shared machine it
/// counts the work of a reading, not the waits for a core.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double seconds(double from) {
    return cpuNow() - from;
}

struct Tally {
    size_t lines = 0, exact = 0, errors = 0, chars = 0;
    double time = 0;
};

long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

ocr::TarvicEngine& engine() {
    static ocr::TarvicEngine instance;
    return instance;
}

/// Cleared by --no-splits: the split post-processors stay off.
bool gSplits = true;

/// Set by --base-chain: the case post-processor, the character joiner and
/// the splits stay off (the dictionary is off by default).
bool gBaseChain = false;

/// The engine's run on a grey line with the character joiner left out of
/// the chain; the options switch the others off.
ocr::OcrResult baseChainRead(const cv::Mat& gray, const ocr::TarvicEngineOptions& options) {
    OcrEngineDelegate delegate;
    ocr::TarvicImageSet images(gray, gray, gray);
    if (!ocr::AdvancedImageProcessor::process(images, options, &delegate)) return {};
    ocr::TarvicCharRecognitionProcessor* processor = engine().storage()->processorFor(options);
    if (!processor) return {};
    ocr::TarvicResult result;
    processor->run(result, images, options, delegate);
    for (const auto& postProcessor : engine().postProcessors()) {
        if (dynamic_cast<const ocr::CharJoinerPostProcessor*>(postProcessor.get())) continue;
        ocr::runPostProcessor(*postProcessor, result, images, options, delegate);
    }
    return ocr::toOcrResult(result, false, {0, 0}, options.maxCharAlternatives_);
}

std::string engineRead(const cv::Mat& image, uint8_t type) {
    // Zone lines are read with the travel-document reader's own options,
    // the other fields with the engine's defaults for their type.
    ocr::TarvicEngineOptions options =
        type == 11 ? qzx::detector::Detectors::MRTDDetector::defaultZoneOptions() : ocr::TarvicEngineOptions{};
    options.documentType_ = type;
    options.horizontalSplitPostprocessorEnabled_ = gSplits && !gBaseChain;
    options.verticalSplitPostprocessorEnabled_ = gSplits && !gBaseChain;
    if (gBaseChain) {
        options.casePostprocessorEnabled_ = false;
        return trimmed(baseChainRead(image, options).text());
    }
    OcrEngineDelegate delegate;
    return trimmed(engine().recognize(image, options, delegate).text());
}

std::string withoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

/// The folder the deep engine's models are read from (--deep-models).
std::string& deepModels() {
    static std::string folder = std::string(KELVATRI_SOURCE_DIR) + "/resources/deep";
    return folder;
}

/// The deep engine's reading of one line: its network's characters, lines
/// joined by a space; empty when the network's model file does not bind.
std::string deepRead(const cv::Mat& image, ocr::DeepOcrModel model) {
    const std::string& models = deepModels();
    const ocr::DeepOcrNetwork& network = ocr::deepOcrNetwork(model);
    if (!network.isLoaded() && !network.load(models.data(), models.size())) return {};
    std::string text;
    for (const std::string& line : ocr::readImageLines(model, image))
        text += (text.empty() ? "" : " ") + line;
    return text;
}

/// Cleared by --no-deep: the deep engine's column stays empty.
bool gDeep = true;

/// Page segmentation mode of Tesseract for one line (--tesseract-psm).
int gTesseractPsm = 7;

ocrbench::TesseractLine* tesseractReader() {
    static std::unique_ptr<ocrbench::TesseractLine> instance;
    if (!instance) instance = std::make_unique<ocrbench::TesseractLine>(gTesseractPsm);
    return instance->ok() ? instance.get() : nullptr;
}

struct Tallies {
    Tally ours, deep, theirs;
};

/// Counts one reading of `truth` that took `time` seconds.
void count(Tally& t, const std::string& read, const std::string& truth, double time) {
    t.time += time;
    t.exact += read == truth;
    t.errors += editDistance(read, truth);
    t.chars += truth.size();
    ++t.lines;
}

/// Reads one line with the three engines and counts the results; true when
/// the classic engine read it right.
bool readLine(const cv::Mat& image, const std::string& truth, uint8_t type, bool withTesseract, Tallies& t,
              bool show, const std::string& label) {
    double start = cpuNow();
    const std::string a = engineRead(image, type);
    count(t.ours, a, truth, seconds(start));
    if (a != truth && show) std::printf("  [%s] read [%s] (%s)\n", truth.c_str(), a.c_str(), label.c_str());
    if (gDeep) {
        start = cpuNow();
        const std::string d =
            withoutSpaces(deepRead(image, type == 11 ? ocr::DeepOcrModel::Mrz : ocr::DeepOcrModel::General));
        count(t.deep, d, withoutSpaces(truth), seconds(start));
        if (d != withoutSpaces(truth) && show) std::printf("  [%s] deep read [%s]\n", truth.c_str(), d.c_str());
    }
    ocrbench::TesseractLine* reader = withTesseract ? tesseractReader() : nullptr;
    if (!reader) return a == truth;
    start = cpuNow();
    const std::string b = trimmed(reader->read(image));
    count(t.theirs, b, truth, seconds(start));
    if (b != truth && show) std::printf("  [%s] tesseract read [%s]\n", truth.c_str(), b.c_str());
    return a == truth;
}

void add(Tally& to, const Tally& from) {
    to.lines += from.lines, to.exact += from.exact, to.errors += from.errors, to.chars += from.chars;
    to.time += from.time;
}

std::string cell(const Tally& t) {
    if (t.lines == 0) return "-";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%5.1f %% %5.1f %% %6.1f", 100.0 * double(t.exact) / double(t.lines),
                  100.0 * double(t.errors) / double(t.chars), 1000.0 * t.time / double(t.lines));
    return buffer;
}

void printRow(const char* name, const Tallies& t) {
    std::printf("%-25s %5zu | %-26s | %-26s | %-26s\n", name, t.ours.lines, cell(t.ours).c_str(), cell(t.deep).c_str(),
                cell(t.theirs).c_str());
}

void printHeader(const std::string& title) {
    std::printf("\n%s\n%-25s %5s | %-26s | %-26s | %-26s\n", title.c_str(), "kind", "lines",
                "classic: exact  CER  ms/line", "deep: exact  CER  ms/line", "tesseract: exact CER ms/line");
}

enum class FieldSet { Tuning, TuningPhoto, TuningUnseen, HeldOut, Photo };

const char* setName(FieldSet set) {
    switch (set) {
        case FieldSet::Tuning: return "tuning";
        case FieldSet::TuningPhoto: return "tuning-photo";
        case FieldSet::TuningUnseen: return "tuning-unseen";
        case FieldSet::HeldOut: return "held-out";
        default: return "photo";
    }
}

bool isTuning(FieldSet set) {
    return set == FieldSet::Tuning || set == FieldSet::TuningPhoto || set == FieldSet::TuningUnseen;
}

/// The bench's fonts, loaded once; null for a font file that is missing.
const ocrbench::BenchFont* benchFont(const std::string& file) {
    static std::map<std::string, std::unique_ptr<ocrbench::BenchFont>> fonts;
    auto& font = fonts[file];
    if (!font) font = std::make_unique<ocrbench::BenchFont>(file);
    return font->ok() ? font.get() : nullptr;
}

void readRateTable(FieldSet set, int perKind, bool withTesseract) {
    const bool show = std::getenv("OCR_READRATE_SHOW") != nullptr;
    const char* saveDir = std::getenv("OCR_READRATE_SAVE");
    if (set == FieldSet::TuningUnseen) {
        for (const std::string& file : kUnseenFonts) {
            if (!LineFont(file, 24).ok()) {
                std::fprintf(stderr, "ocr_readrate: %s: no such font (scripts/setup installs it); the %s set is left out\n",
                             file.c_str(), setName(set));
                return;
            }
        }
    }
    if (!isTuning(set)) {
        for (const std::string& file : kHeldOutFonts) {
            if (!benchFont(file)) {
                std::fprintf(stderr, "ocr_readrate: %s: no such font (scripts/setup installs it); the %s set is left out\n",
                             file.c_str(), setName(set));
                return;
            }
        }
    }
    const uint32_t seed = set == FieldSet::Tuning        ? kTuningSeed
                          : set == FieldSet::TuningPhoto ? kTuningPhotoSeed
                          : set == FieldSet::TuningUnseen ? kTuningUnseenSeed
                          : set == FieldSet::HeldOut     ? kHeldOutSeed
                                                         : kPhotoSeed;
    printHeader(std::string(setName(set)) + " (seed " + std::to_string(seed) + ")");
    Tallies all, printed;
    Rng tuningRng(seed);
    for (size_t k = 0; k < std::size(kKinds); ++k) {
        const Kind& kind = kKinds[k];
        Rng kindRng(seed + uint32_t(k));
        Rng& rng = isTuning(set) ? tuningRng : kindRng;
        Tallies t;
        for (int i = 0; i < perKind; ++i) {
            const std::string truth = kind.make(rng);
            const bool zone = kind.documentType == 11;
            cv::Mat image;
            std::string label;
            if (isTuning(set)) {
                const std::vector<std::string>& fonts = set == FieldSet::TuningUnseen ? kUnseenFonts : kPrintedFonts;
                const std::string font = zone ? kZoneFont : fonts[size_t(i) % fonts.size()];
                const int size = between(rng, 22, 40);
                LineFont f(font, size);
                RenderedLine line = f.render(utf32(truth), size);
                const bool distorted =
                    set == FieldSet::Tuning || (set == FieldSet::TuningUnseen && i % 2 == 0);
                if (distorted) distort(line, randomDistortion(rng, 2.0, 0.8, 8.0, false, 50), rng);
                else photograph(line, randomPhotoConditions(rng, 0.03, 2.5, 0.6, 0.5, 8.0), rng);
                image = line.image;
                label = font.substr(font.rfind('/') + 1) + " " + std::to_string(size) + " px, line " + std::to_string(i);
            } else {
                const ocrbench::BenchFont* font = benchFont(zone ? kZoneFont : kHeldOutFonts[size_t(i) % kHeldOutFonts.size()]);
                if (!font) {
                    std::fprintf(stderr, "ocr_readrate: %s: no such font\n", kZoneFont.c_str());
                    return;
                }
                image = set == FieldSet::HeldOut ? ocrbench::heldOutField(*font, truth, rng)
                                                 : ocrbench::photoField(*font, truth, rng);
                label = font->name();
            }
            const auto save = [&](const char* suffix) {
                std::string file = std::string(saveDir) + "/" + setName(set) + "-" + kind.name + "-" + std::to_string(i) +
                                   suffix + ".png";
                std::replace(file.begin() + long(std::strlen(saveDir)), file.end(), ' ', '-');
                cv::imwrite(file, image);
            };
            if (saveDir && i < 3) save("");
            // Only the tuning sets' failures are kept: the held-out and photo
            // sets are not looked into.
            if (!readLine(image, truth, kind.documentType, withTesseract, t, show, label) && saveDir && isTuning(set))
                save("-failed");
        }
        printRow(kind.name, t);
        add(all.ours, t.ours), add(all.deep, t.deep), add(all.theirs, t.theirs);
        if (kind.documentType != 11) add(printed.ours, t.ours), add(printed.deep, t.deep), add(printed.theirs, t.theirs);
        if (!(set == FieldSet::Photo && kind.documentType == 11)) continue;
        // The zone under the hardest conditions the zone reader is asked to meet.
        Rng hardRng(kHardZoneSeed);
        Tallies hard;
        const ocrbench::PhotoStress stress{20.0, 1.0 / 3.0};
        for (int i = 0; i < perKind; ++i) {
            const std::string truth = kind.make(hardRng);
            readLine(ocrbench::photoField(*benchFont(kZoneFont), truth, hardRng, stress), truth, kind.documentType,
                     withTesseract, hard, show, "noise 20, contrast 1/3");
        }
        printRow("mrz, noise 20, contr. 1/3", hard);
    }
    printRow("printed kinds, total", printed);
    printRow("all kinds, total", all);
}

void residentMemory() {
    for (uint8_t type : {15, 14, 11}) {
        const long before = residentKb();
        ocr::TarvicEngineOptions options;
        options.documentType_ = type;
        engine().storage()->processorFor(options);
        std::printf("resident memory after loading the model of type %d: %ld kB (+%ld kB)\n", int(type), residentKb(),
                    residentKb() - before);
    }
}

cv::Mat fieldImage() {
    LineFont font(kDejaVu + "DejaVuSans.ttf", 32);
    RenderedLine line = font.render(utf32("TOTAL 1,234.56 EUR 2024-03-15"), 24);
    cv::Mat field(80, 600, CV_8UC1, cv::Scalar(255));
    const cv::Rect r(0, 0, std::min(600, line.image.cols), std::min(80, line.image.rows));
    line.image(r).copyTo(field(r));
    return field;
}

cv::Mat pageImage() {
    cv::Mat page(720, 1280, CV_8UC1, cv::Scalar(255));
    LineFont font(kLiberation + "LiberationSans-Regular.ttf", 26);
    Rng rng(5);
    for (int y = 20; y + 60 < 720; y += 56) {
        const std::string amount = kKinds[0].make(rng);
        RenderedLine line = font.render(utf32(kKinds[size_t(y / 56) % 6].make(rng) + "  " + amount), 10);
        const cv::Rect r(40, 0, std::min(1200, line.image.cols), line.image.rows);
        line.image(cv::Rect(0, 0, r.width, r.height)).copyTo(page(cv::Rect(40, y, r.width, r.height)));
    }
    return page;
}

void BM_Field(benchmark::State& state) {
    benchutil::Workers workers(state);
    const cv::Mat image = fieldImage();
    for (auto _ : state) benchmark::DoNotOptimize(engineRead(image, 15));
}
BENCHMARK(BM_Field)->Apply(benchutil::workerArgs)->Unit(benchmark::kMillisecond);

/// Tesseract's recognition of the same field, model loaded beforehand.
void BM_TesseractField(benchmark::State& state) {
    ocrbench::TesseractLine* reader = tesseractReader();
    if (!reader) {
        state.SkipWithError("Tesseract's English model did not load");
        return;
    }
    const cv::Mat image = fieldImage();
    for (auto _ : state) benchmark::DoNotOptimize(reader->read(image));
}
BENCHMARK(BM_TesseractField)->Unit(benchmark::kMillisecond);

void BM_Page(benchmark::State& state) {
    benchutil::Workers workers(state);
    const cv::Mat image = pageImage();
    for (auto _ : state) benchmark::DoNotOptimize(engineRead(image, 15));
}
BENCHMARK(BM_Page)->Apply(benchutil::workerArgs)->Unit(benchmark::kMillisecond);

void usage(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "usage: %s [options] [--benchmark_...]\n"
                 "Reads seeded fields with the classic engine, the deep engine (its Mrz network for zone lines,\n"
                 "its General network for the rest, from resources/deep) and Tesseract (its library, model loaded\n"
                 "once), and prints per set the exact-line rate, the character error rate and the time per line,\n"
                 "then the resident memory and the timings. Sets: tuning (the models' fonts, rendered by the model\n"
                 "tool; rules and models are chosen on it), tuning-photo (the same fonts photographed by the model\n"
                 "tool; chosen on too), tuning-unseen (FreeSans, FreeSerif, Go, Noto Serif and Andika: fonts\n"
                 "neither the models nor the held-out set use, every other line distorted as in tuning, the\n"
                 "others photographed as in tuning-photo; chosen on too), held-out (fonts no model uses,\n"
                 "rendered by this bench) and photo (the held-out fonts printed and photographed); the held-out\n"
                 "and photo sets are reported, never chosen on.\n"
                 "  --help            print this help and exit\n"
                 "  --set=NAME        tuning, tuning-photo, tuning-unseen, held-out, photo or all (default all)\n"
                 "  --no-table        skip the read-rate tables\n"
                 "  --no-tesseract    leave Tesseract out of the tables\n"
                 "  --no-deep         leave the deep engine out of the tables\n"
                 "  --tesseract-psm=N Tesseract's page segmentation mode (default 7, a single line)\n"
                 "  --no-splits       keep the split post-processors off\n"
                 "  --base-chain      keep the case post-processor, the character joiner and the splits off\n"
                 "  --lines=N         lines per kind of field (default 100)\n"
                 "  --deep-models=DIR the deep engine's model files (default resources/deep)\n"
                 "  --benchmark_...   options of the timing benchmarks (see --benchmark_list_tests)\n"
                 "With OCR_READRATE_SHOW set in the environment, every line read wrong is printed (the deep\n"
                 "engine's without spaces; a tuning set's with its font, size and line number); with\n"
                 "OCR_READRATE_SAVE=DIR, the first three fields of every kind and set are written to DIR as PNG\n"
                 "files, and so are the fields of the tuning sets the classic engine read wrong\n"
                 "(SET-KIND-LINE-failed.png).\n",
                 program);
}

/// A whole number from 1 to 999999, or -1.
int wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int n = std::stoi(text);
    return n >= 1 ? n : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // Tesseract reads a line on one thread, as the engines do. Its OpenMP
    // runtime reads the limit when it is loaded, before main: run again
    // with the limit set.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    bool table = true, withTesseract = true;
    int perKind = 100;
    std::vector<FieldSet> sets = {FieldSet::Tuning, FieldSet::TuningPhoto, FieldSet::TuningUnseen, FieldSet::HeldOut,
                                  FieldSet::Photo};
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout, argv[0]);
            return 0;
        }
        if (arg == "--no-table") table = false;
        else if (arg == "--no-tesseract") withTesseract = false;
        else if (arg == "--no-deep") gDeep = false;
        else if (arg == "--no-splits") gSplits = false;
        else if (arg == "--base-chain") gBaseChain = true;
        else if (arg.rfind("--set=", 0) == 0) {
            const std::string name = arg.substr(6);
            if (name == "all")
                sets = {FieldSet::Tuning, FieldSet::TuningPhoto, FieldSet::TuningUnseen, FieldSet::HeldOut,
                        FieldSet::Photo};
            else if (name == "tuning") sets = {FieldSet::Tuning};
            else if (name == "tuning-photo") sets = {FieldSet::TuningPhoto};
            else if (name == "tuning-unseen") sets = {FieldSet::TuningUnseen};
            else if (name == "held-out") sets = {FieldSet::HeldOut};
            else if (name == "photo") sets = {FieldSet::Photo};
            else {
                std::fprintf(stderr, "%s: --set takes tuning, tuning-photo, tuning-unseen, held-out, photo or all, not '%s'\n", argv[0],
                             name.c_str());
                return 2;
            }
        } else if (arg.rfind("--lines=", 0) == 0) {
            perKind = wholeNumber(arg.substr(8));
            if (perKind < 0) {
                std::fprintf(stderr, "%s: --lines needs a whole number from 1 to 999999, not '%s'\n", argv[0],
                             arg.substr(8).c_str());
                return 2;
            }
        } else if (arg.rfind("--tesseract-psm=", 0) == 0) {
            gTesseractPsm = wholeNumber(arg.substr(16));
            if (gTesseractPsm < 1 || gTesseractPsm > 13) {
                std::fprintf(stderr, "%s: --tesseract-psm needs a mode from 1 to 13, not '%s'\n", argv[0],
                             arg.substr(16).c_str());
                return 2;
            }
        } else if (arg.rfind("--deep-models=", 0) == 0 && arg.size() > 14) deepModels() = arg.substr(14);
        else if (arg.rfind("--benchmark_", 0) == 0) rest.push_back(argv[i]);
        else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            usage(stderr, argv[0]);
            return 2;
        }
    }
    residentMemory();
    if (table) {
        if (withTesseract && !tesseractReader())
            std::fprintf(stderr, "%s: Tesseract's English model did not load; its column stays empty\n", argv[0]);
        // Every engine reads on one core, so processor time is one core's time.
        const unsigned workers = qzx::parallelWorkerCount();
        qzx::setParallelWorkerCount(1);
        if (gDeep) {
            // Load both networks before the clock runs.
            const cv::Mat blank(40, 200, CV_8UC1, cv::Scalar(255));
            deepRead(blank, ocr::DeepOcrModel::General);
            deepRead(blank, ocr::DeepOcrModel::Mrz);
        }
        for (FieldSet set : sets) readRateTable(set, perKind, withTesseract);
        qzx::setParallelWorkerCount(workers);
        ocr::releaseAllOcrNetworks();
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
