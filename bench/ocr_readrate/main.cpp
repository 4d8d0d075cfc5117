// ocr_readrate: the classic engine beside the deep engine and Tesseract on a
// seeded set of rendered fields (amounts, dates, IBANs, e-mail addresses,
// VINs, printed lines and machine-readable zone lines) in several fonts and
// distortions: exact-line rate, character error rate and time per image. The
// deep engine reads zone lines with its Mrz network and the other fields with
// its General network; its networks have no space character, so its reading
// is compared with the truth without spaces. Tesseract runs
// as a separate process from its Debian command, for reference only; its time
// includes starting that process. Then the resident memory after loading each
// model, and Google Benchmark timings of a 600x80 field and a 1280x720 page at
// one and at every worker.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "bench/common/BenchWorkers.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "ocr/tarvic/postprocessing/CharJoinerPostProcessor.h"
#include "tools/deep-ocr-models/DetectionLines.h"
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
    {"amount", 15, [](Rng& r) { return digits(r, 1) + "," + digits(r, 3) + "." + digits(r, 2) + " EUR"; }},
    {"date", 15, [](Rng& r) { return "20" + digits(r, 2) + "-0" + std::to_string(between(r, 1, 9)) + "-" + std::to_string(between(r, 10, 28)); }},
    {"iban", 15, [](Rng& r) { return "DE" + digits(r, 2) + " " + digits(r, 4) + " " + digits(r, 4) + " " + digits(r, 4) + " " + digits(r, 2); }},
    {"e-mail", 15, [](Rng& r) { return smallWord(r, 6) + "@" + smallWord(r, 5) + ".com"; }},
    {"vin", 15, [](Rng& r) { return capitals(r, 3, "ABCDEFGHJKLMNPRSTUVWXYZ") + digits(r, 2) + capitals(r, 3, "ABCDEFGHJKLMNPRSTUVWXYZ") + digits(r, 9); }},
    {"printed line", 15, [](Rng& r) { return "TOTAL " + capitals(r, 5) + " " + digits(r, 4) + " PAID"; }},
    {"mrz line", 11, [](Rng& r) {
         std::string s = "P<" + capitals(r, 3) + capitals(r, 7) + "<<" + capitals(r, 6);
         s.resize(44, '<');
         return s;
     }},
};

const std::vector<std::string> kPrintedFonts = {
    kDejaVu + "DejaVuSans.ttf", kLiberation + "LiberationSans-Regular.ttf", kUrw + "NimbusSans-Regular.otf",
    kLiberation + "LiberationSerif-Regular.ttf"};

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

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

/// Tesseract's reading of one line image, from its command.
std::string tesseractRead(const cv::Mat& image, const std::string& path) {
    cv::imwrite(path, image);
    const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + path + "' stdout --psm 7 -l eng 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return trimmed(out);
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
    ocr::TarvicEngineOptions options;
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

/// The deep engine's reading of one line: its network's characters, lines
/// joined by a space; empty when the network's model file does not bind.
std::string deepRead(const cv::Mat& image, ocr::DeepOcrModel model) {
    const std::string models = std::string(KELVATRI_SOURCE_DIR) + "/resources/deep";
    const ocr::DeepOcrNetwork& network = ocr::deepOcrNetwork(model);
    if (!network.isLoaded() && !network.load(models.data(), models.size())) return {};
    ocr::DeepOcrDetections d = network.recognize(image, nullptr);
    std::string text;
    for (const std::string& line : ocr::deepmodels::readLines(ocr::deepmodels::groupLeaders(d)))
        text += (text.empty() ? "" : " ") + line;
    ocr::releaseTensorList(d);
    return text;
}

void readRateTable(int perKind, bool withTesseract) {
    char path[] = "/tmp/ocr_readrate_XXXXXX.png";
    const int fd = mkstemps(path, 4);
    if (fd >= 0) close(fd);
    Rng rng(2024);
    const bool show = std::getenv("OCR_READRATE_SHOW") != nullptr;
    std::printf("%-13s %6s | %-26s | %-26s | %-26s\n", "kind", "lines", "this engine: exact  CER   ms",
                "deep engine: exact  CER   ms", "tesseract: exact  CER   ms");
    for (const Kind& kind : kKinds) {
        Tally ours, deep, theirs;
        for (int i = 0; i < perKind; ++i) {
            const std::string truth = kind.make(rng);
            const std::string font = kind.documentType == 11 ? kOcrB + "OCRB.otf" : kPrintedFonts[size_t(i) % kPrintedFonts.size()];
            const int size = between(rng, 22, 40);
            LineFont f(font, size);
            RenderedLine line = f.render(utf32(truth), size);
            distort(line, randomDistortion(rng, 2.0, 0.8, 8.0, false, 50), rng);
            auto start = std::chrono::steady_clock::now();
            const std::string a = engineRead(line.image, kind.documentType);
            ours.time += seconds(start);
            ours.exact += a == truth;
            if (a != truth && show) {
                std::printf("  [%s] read [%s] (%s %d px)\n", truth.c_str(), a.c_str(),
                            font.substr(font.rfind('/') + 1).c_str(), size);
            }
            ours.errors += editDistance(a, truth);
            start = std::chrono::steady_clock::now();
            const std::string d = withoutSpaces(
                deepRead(line.image, kind.documentType == 11 ? ocr::DeepOcrModel::Mrz : ocr::DeepOcrModel::General));
            deep.time += seconds(start);
            deep.exact += d == withoutSpaces(truth);
            if (d != withoutSpaces(truth) && show) std::printf("  [%s] deep read [%s]\n", truth.c_str(), d.c_str());
            deep.errors += editDistance(d, withoutSpaces(truth));
            deep.chars += withoutSpaces(truth).size();
            ++deep.lines;
            if (withTesseract) {
                start = std::chrono::steady_clock::now();
                const std::string b = tesseractRead(line.image, path);
                theirs.time += seconds(start);
                theirs.exact += b == truth;
                theirs.errors += editDistance(b, truth);
            }
            ours.chars += truth.size();
            theirs.chars += truth.size();
            ++ours.lines;
            ++theirs.lines;
        }
        const auto cell = [](const Tally& t) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%5.1f %% %5.1f %% %6.1f", 100.0 * double(t.exact) / double(t.lines),
                          100.0 * double(t.errors) / double(t.chars), 1000.0 * t.time / double(t.lines));
            return std::string(buffer);
        };
        std::printf("%-13s %6zu | %-26s | %-26s | %-26s\n", kind.name, ours.lines, cell(ours).c_str(), cell(deep).c_str(),
                    withTesseract ? cell(theirs).c_str() : "-");
    }
    ocr::releaseAllOcrNetworks();
    std::remove(path);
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
        RenderedLine line = font.render(utf32(kKinds[size_t(y / 56) % 6].make(rng) + "  " + kKinds[0].make(rng)), 10);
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

void BM_Page(benchmark::State& state) {
    benchutil::Workers workers(state);
    const cv::Mat image = pageImage();
    for (auto _ : state) benchmark::DoNotOptimize(engineRead(image, 15));
}
BENCHMARK(BM_Page)->Apply(benchutil::workerArgs)->Unit(benchmark::kMillisecond);

void usage(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "usage: %s [options] [--benchmark_...]\n"
                 "Reads rendered fields with the classic engine, the deep engine (its Mrz network for zone lines,\n"
                 "its General network for the rest, from resources/deep) and Tesseract, and prints the exact-line\n"
                 "rate, the character error rate and the time per line, then the resident memory and the timings.\n"
                 "  --help            print this help and exit\n"
                 "  --no-table        skip the read-rate table\n"
                 "  --no-tesseract    leave Tesseract out of the table\n"
                 "  --no-splits       keep the split post-processors off\n"
                 "  --base-chain      keep the case post-processor, the character joiner and the splits off\n"
                 "  --lines=N         lines per kind of field (default 40)\n"
                 "  --benchmark_...   options of the timing benchmarks (see --benchmark_list_tests)\n"
                 "With OCR_READRATE_SHOW set in the environment, every line read wrong is printed (the deep\n"
                 "engine's without spaces).\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    bool table = true, tesseract = true;
    int perKind = 40;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout, argv[0]);
            return 0;
        }
        if (arg == "--no-table") table = false;
        else if (arg == "--no-tesseract") tesseract = false;
        else if (arg == "--no-splits") gSplits = false;
        else if (arg == "--base-chain") gBaseChain = true;
        else if (arg.rfind("--lines=", 0) == 0) {
            const std::string n = arg.substr(8);
            if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(n) < 1) {
                std::fprintf(stderr, "%s: --lines needs a whole number from 1 to 999999, not '%s'\n", argv[0],
                             n.c_str());
                return 2;
            }
            perKind = std::stoi(n);
        }
        else if (arg.rfind("--benchmark_", 0) == 0) rest.push_back(argv[i]);
        else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            usage(stderr, argv[0]);
            return 2;
        }
    }
    residentMemory();
    if (table) readRateTable(perKind, tesseract);
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
