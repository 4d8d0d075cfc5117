// zone_readrate: machine-readable zones of the three layouts, drawn in OCR-B
// and photographed (paper and ink tones, light falling off, perspective up to
// 3 %, tilt up to 2.5 degrees, blur, down-scaling to 0.6, contrast down to a
// third, noise up to sigma 20, JPEG 55 to 85), read by the classic engine's
// zone model (document type 11, with the travel-document reader's options or the
// engine's defaults) and by the deep engine's Mrz network (readImageLines, with
// the model's own decoder thresholds, or as a parser group reads a zone with
// the options' defaults): zones and lines exact, character error rate and
// time per zone. Seeded: the same seed draws the same zones. With
// --upside-down each photographed zone is turned by a half turn before it is
// read; the truth stays the upright zone's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/runtime/Log.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/ReadingLines.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "parsing/ParserGroupProcessor.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/detectors/MRTDDetector.h"
#include "tools/tarvic-models/EditDistance.h"
#include "tools/tarvic-models/ZoneText.h"

namespace {

using namespace ocr::rendering;

// Draws machine-readable zones for three layouts, has up to two engines read each one, and tallies
// the differences from the known text. The main function parses the options, prepares the engines,
// then loops over layouts and zones; both engines get the same image. Each reading is split into
// lines and passed with its time to the counting function, which adds to a tally per engine and
// layout. After each layout a table row is printed and its tallies are added to the totals, which
// are printed after the third.
struct Tally {
    // The errors are character edits and the chars are those of the truth alone, so the error rate
    // can pass 100 % when an engine reads much more text than is there.
    size_t zones = 0, exactZones = 0, lines = 0, exactLines = 0, errors = 0, chars = 0;
    double time = 0;
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Blank lines are dropped so that they cannot shift the pairing with the truth: "A\n\nB"
        // gives two lines, and a last line without a newline still counts.
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

/// Counts one zone read as `read` against `truth`, lines paired top to bottom.
void count(Tally& t, const std::vector<std::string>& truth, const std::vector<std::string>& read, double seconds) {
    // A differing number of lines already rules out an exact zone, even if each line of the truth
    // is matched.
    bool all = read.size() == truth.size();
    for (size_t i = 0; i < truth.size(); ++i) {
        // A missing line is compared as an empty string, so it still adds its length to the
        // characters and one to the lines.
        const std::string got = i < read.size() ? read[i] : std::string();
        t.errors += editDistance(got, truth[i]);
        t.chars += truth[i].size();
        t.exactLines += got == truth[i];
        all = all && got == truth[i];
        ++t.lines;
    }
    // Surplus lines add their whole length to the errors but nothing to the lines or characters.
    // With a truth of two 44-character lines, a third read line of 10 characters adds 10 errors
    // while the characters stay at 88.
    for (size_t i = truth.size(); i < read.size(); ++i) t.errors += read[i].size();
    t.exactZones += all;
    ++t.zones;
    t.time += seconds;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += (s.empty() ? "" : " | ") + l;
    return s;
}

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: zone_readrate [--zones=N] [--seed=N] [--engine-defaults] [--clean] [--no-deep] [--no-classic]\n"
                 "                     [--models=DIR] [--parser-group] [--upside-down]\n"
                 "Reads photographed machine-readable zones with the classic engine's zone model and the deep\n"
                 "engine's Mrz network and prints zones and lines exact, the character error rate and the time.\n"
                 "  --zones=N          zones of each layout (default 100)\n"
                 "  --seed=N           seed of the zones and their conditions (default 1)\n"
                 "  --engine-defaults  the engine's default options for type 11 instead of the travel-document\n"
                 "                     reader's (word post-processing on, lines from 15 pixels, as a caller that\n"
                 "                     sets only the type gets)\n"
                 "  --clean            no photo conditions (the renders as drawn)\n"
                 "  --no-deep          leave the deep engine out\n"
                 "  --no-classic       leave the classic engine out\n"
                 "  --models=DIR       the folder the deep engine's Mrz model file is read from (default: the\n"
                 "                     source tree's resources/deep)\n"
                 "  --parser-group     read the deep column as a parser group reads a zone with the Mrz network\n"
                 "                     (ocrWithDeepEngine, default options: their decoder thresholds stand for\n"
                 "                     the model's own)\n"
                 "  --upside-down      turn each photographed zone by a half turn before it is read (the truth\n"
                 "                     stays the upright zone's)\n"
                 "  --help             print this help and exit\n"
                 "With ZONE_READRATE_SHOW set in the environment, every zone read wrong is printed; with\n"
                 "ZONE_READRATE_DUMP=DIR, the zones the classic engine reads wrong are written there as PNG.\n");
}

// Accepts plain digits after the prefix, so a sign or a space is refused. The limit of nine digits
// keeps the value at or below 999999999, which fits a 32-bit long, so std::stol cannot throw. On
// failure the output keeps its former value.
bool number(const std::string& arg, size_t prefix, long& out) {
    const std::string n = arg.substr(prefix);
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stol(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering lets each finished row appear at once, even when the output goes to a pipe or
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    long zones = 100, seed = 1;
    bool engineDefaults = false, deep = true, classic = true, clean = false, group = false, upsideDown = false;
    std::string models = std::string(KELVATRI_SOURCE_DIR) + "/resources/deep";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        // The numbers 8, 7 and 9 below are the lengths of the option prefixes. A value that fails
        // its test falls through to the final branch, so --zones=0 ends with the usage text and
        // exit code 2.
        if (arg == "--engine-defaults") engineDefaults = true;
        else if (arg == "--no-deep") deep = false;
        else if (arg == "--no-classic") classic = false;
        else if (arg == "--clean") clean = true;
        else if (arg == "--parser-group") group = true;
        else if (arg == "--upside-down") upsideDown = true;
        else if (arg.rfind("--zones=", 0) == 0 && number(arg, 8, zones) && zones > 0) continue;
        else if (arg.rfind("--seed=", 0) == 0 && number(arg, 7, seed)) continue;
        else if (arg.rfind("--models=", 0) == 0 && arg.size() > 9) models = arg.substr(9);
        else {
            std::fprintf(stderr, "zone_readrate: unknown option or bad value %s\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    const bool show = std::getenv("ZONE_READRATE_SHOW") != nullptr;
    const char* dump = std::getenv("ZONE_READRATE_DUMP");
    ocr::TarvicEngine engine;
    // The travel-document reader's own options (no word post-processing, no
    // advanced image processing, lines from 10 pixels), or the engine's
    // defaults for type 11.
    ocr::TarvicEngineOptions options;
    if (engineDefaults) {
        options.documentType_ = 11;
    } else {
        options = qzx::detector::Detectors::MRTDDetector::defaultZoneOptions();
    }
    ocr::DeepEngineOptions deepOptions;
    deepOptions.model_ = ocr::DeepOcrModel::Mrz;
    const ocr::DeepOcrNetwork& network = ocr::deepOcrNetwork(ocr::DeepOcrModel::Mrz);
    // The model is loaded before the first zone, so loading does not count in the time per zone,
    // and a failure ends the run before the table begins.
    if (deep && !network.isLoaded() && !network.load(models.data(), models.size())) {
        std::fprintf(stderr, "zone_readrate: %s: the Mrz network does not load\n", models.c_str());
        return 1;
    }
    std::printf("%-8s %5s | %-36s | %-36s\n", "layout", "zones", "classic: zones lines   CER    ms",
                "deep Mrz: zones lines   CER    ms");
    Tally allClassic, allDeep;
    for (int layout = 1; layout <= 3; ++layout) {
        // Each layout has its own generator, so its zones do not depend on how many were drawn for
        // the layout before. Seed 1 gives 7920, 7921 and 7922 for the three layouts and seed 2
        // starts at 15839, so neighbouring seeds share no generator state. The unsigned arithmetic
        // wraps for large seeds.
        std::mt19937 rng(uint32_t(seed) * 7919u + uint32_t(layout));
        Tally ours, theirs;
        for (long z = 0; z < zones; ++z) {
            ZoneSample sample = zoneSample(rng, layout, int(z % 2), clean);
            const std::vector<std::string>& truth = sample.lines;
            RenderedLine& zone = sample.zone;
            // Turning the image here, before either engine runs, gives both the same input; the
            // lines of the truth are left as they are.
            if (upsideDown) cv::rotate(zone.image, zone.image, cv::ROTATE_180);
            if (classic) {
                OcrEngineDelegate delegate;
                const auto start = std::chrono::steady_clock::now();
                const std::vector<std::string> read = splitLines(engine.recognize(zone.image, options, delegate).text());
                // The elapsed time is an argument, so it is taken before the call begins:
                // splitting the text is timed, the edit distance is not.
                count(ours, truth, read, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                if (show && read != truth) std::printf("  classic [%s] read [%s]\n", joined(truth).c_str(), joined(read).c_str());
                if (dump && read != truth) {
                    // The name holds the layout and the zone's index from zero: zone_2_17.png is
                    // the eighteenth zone of layout 2.
                    cv::imwrite(std::string(dump) + "/zone_" + std::to_string(layout) + "_" + std::to_string(z) + ".png",
                                zone.image);
                }
            }
            if (deep) {
                const auto start = std::chrono::steady_clock::now();
                std::vector<std::string> read;
                // The parser group's path returns one text that must be split, while the other
                // path returns lines already; both end in the same form for counting.
                if (group) {
                    qzx::RecognizerDelegate delegate;
                    read = splitLines(
                        qzx::processor::Processors::ParserGroupProcessor::ocrWithDeepEngine(zone.image, deepOptions, delegate)
                            .text());
                } else {
                    read = ocr::readImageLines(ocr::DeepOcrModel::Mrz, zone.image);
                }
                count(theirs, truth, read, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                if (show && read != truth) std::printf("  deep [%s] read [%s]\n", joined(truth).c_str(), joined(read).c_str());
            }
        }
        const auto cell = [](const Tally& t) {
            char buffer[80];
            // An engine that was left out has no zones, and the dash avoids a division by zero.
            if (t.zones == 0) return std::string("-");
            // At their usual widths the four figures take 30 characters, which fits the
            // 36-character column. Seconds become milliseconds per zone.
            std::snprintf(buffer, sizeof buffer, "%5.1f %% %5.1f %% %5.2f %% %6.1f", 100.0 * double(t.exactZones) / double(t.zones),
                          100.0 * double(t.exactLines) / double(t.lines), 100.0 * double(t.errors) / double(t.chars),
                          1000.0 * t.time / double(t.zones));
            return std::string(buffer);
        };
        // Layouts are numbered from 1, so the first entry is only a filler.
        const char* names[] = {"", "3 x 30", "2 x 36", "2 x 44"};
        std::printf("%-8s %5ld | %-36s | %-36s\n", names[layout], zones, cell(ours).c_str(), cell(theirs).c_str());
        // Raw counts are summed rather than percentages averaged, so in the totals a layout with
        // more characters weighs more in the error rate.
        for (auto [from, to] : {std::pair{&ours, &allClassic}, std::pair{&theirs, &allDeep}}) {
            to->zones += from->zones, to->exactZones += from->exactZones, to->lines += from->lines;
            to->exactLines += from->exactLines, to->errors += from->errors, to->chars += from->chars, to->time += from->time;
        }
        // Printed in the last pass, after its tallies were added above, so the totals cover all
        // three layouts.
        if (layout == 3) std::printf("%-8s %5ld | %-36s | %-36s\n", "all", 3 * zones, cell(allClassic).c_str(), cell(allDeep).c_str());
    }
    ocr::releaseAllOcrNetworks();
    return 0;
}
