// Prints, per symbology and distortion, the share of images each reader
// decodes to exactly the expected text and its median time per image.
//
//   barcode_readrate [--samples N] [--seed S] [--only NAME,NAME...] [--distortion NAME] [--dump DIR]
//                    [--verbose 1] [--table symbols|frames|sweep|pdf417damage|all]
//
// then the frame table (FrameTable.cpp): whole frames read with every reader
// on, next to ZBar, the rotation sweep (RotationSweep.cpp) and the PDF417
// damage table (Pdf417Damage.cpp). --table
// chooses the one table printed (all of them by default).
//
// --dump writes the images that this library did not read correctly.
#include "ReadRate.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace readrate;

// Results of one reader over the samples of one table row. A miss raises only `images`, while a
// text that differs from the expected one also raises `wrong`.
struct Tally {
    int read = 0;
    int wrong = 0;  // a text other than the expected one
    int images = 0;
    std::vector<double> ms;
    bool used = false;

    // `expected` is empty when the image holds no symbol.
    void add(const std::optional<std::string>& text, const std::optional<std::string>& expected, double time) {
        used = true;
        ++images;
        // Two empty optionals compare equal, so reading nothing in an image without a symbol
        // counts as a correct read. Any text found there counts as wrong.
        if (text == expected) ++read;
        if (text && text != expected) ++wrong;
        ms.push_back(time);
    }
    double rate() const { return images ? 100.0 * read / images : 0.0; }
    // Not const because nth_element reorders `ms`. For an even count it takes the upper of the two
    // middle values: with 20 times, the eleventh smallest.
    double median() {
        if (ms.empty()) return 0.0;
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
        return ms[ms.size() / 2];
    }
};

// Runs `reader` once on `img`: its text and the time taken.
std::optional<std::string> timed(const Reader& reader, const cv::Mat& img, double& ms) {
    // The steady clock never jumps with changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> text = reader(img);
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return text;
}

// A reader that was never run gets a dash, which keeps it apart from one that ran and read 0%.
std::string cell(Tally& t) {
    if (!t.used) return "          -             ";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%5.1f%% %3d %8.2f ms", t.rate(), t.wrong, t.median());
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    int samples = 20;
    uint32_t seed = 20240611;
    std::string only;
    std::string dump;
    std::string onlyDistortion;
    bool verbose = false;
    std::string table = "all";
    const auto usage = [&](std::FILE* out) {
        std::fprintf(out,
                     "usage: %s [--samples N] [--seed S] [--only NAME,NAME...] [--distortion NAME]\n"
                     "       [--dump DIR] [--verbose 1] [--table symbols|frames|sweep|pdf417damage|all]\n"
                     "Reads rendered symbols and camera-like frames with this library and its peers (ZBar, libdmtx)\n"
                     "and prints read rates and times per image.\n"
                     "  --help             print this help and exit\n"
                     "  --samples N        images per symbology and distortion (default 20)\n"
                     "  --seed S           seed of the rendered set (default 20240611)\n"
                     "  --only NAMES       symbologies read, comma-separated (default: every one)\n"
                     "  --distortion NAME  one distortion of the symbol table\n"
                     "  --dump DIR         write the images this library did not read correctly\n"
                     "  --verbose 1        print every misread\n"
                     "  --table NAME       the one table printed: symbols, frames, sweep or pdf417damage (default all)\n",
                     argv[0]);
    };
    // Options come in pairs of name and value, hence the step of 2. `--help` is handled before the
    // check for a value, so it works alone.
    for (int i = 1; i < argc; i += 2) {
        const char* option = argv[i];
        if (!std::strcmp(option, "--help")) {
            usage(stdout);
            return 0;
        }
        static const char* const known[] = {"--samples", "--seed", "--only", "--dump", "--distortion", "--verbose",
                                            "--table"};
        const bool isKnown =
            std::any_of(std::begin(known), std::end(known), [&](const char* k) { return !std::strcmp(option, k); });
        if (!isKnown || i + 1 >= argc) {
            // Both formats take the program name and then the option, so one argument list serves
            // either message.
            std::fprintf(stderr, isKnown ? "%s: %s needs a value\n" : "%s: unknown option %s\n", argv[0], option);
            usage(stderr);
            return 2;
        }
        // atoi gives 0 for text that is not a number, and the lower bound turns that into one
        // sample.
        if (!std::strcmp(option, "--samples")) samples = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(option, "--seed")) seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (!std::strcmp(option, "--only")) only = argv[i + 1];
        if (!std::strcmp(option, "--dump")) dump = argv[i + 1];
        if (!std::strcmp(option, "--distortion")) onlyDistortion = argv[i + 1];
        if (!std::strcmp(option, "--verbose")) verbose = std::atoi(argv[i + 1]) != 0;
        if (!std::strcmp(option, "--table")) table = argv[i + 1];
    }

    cv::setNumThreads(1);  // no idle worker threads spinning next to the timed readers
    std::printf("%d images per symbology and distortion, seed %u\n", samples, seed);
    std::printf("rate = exact text (for \"no symbol\": nothing read); wrong = images read with another text;\n"
                "time = median per image\n");
    std::printf("%-10s %-15s | %-24s | %-24s | %-24s | reference\n", "symbology", "distortion",
                "ours: rate wrong time", "ours (fast)", "reference");
    for (const Symbology& symbology : symbologies()) {
        if (table != "all" && table != "symbols") break;
        // Commas around both the list and the name make only whole names match: "C128" in the list
        // does not select "C128 long".
        if (!only.empty() && ("," + only + ",").find("," + symbology.name + ",") == std::string::npos) continue;
        const auto& list = distortions();
        for (size_t d = 0; d < list.size(); ++d) {
            if (!onlyDistortion.empty() && list[d].name != onlyDistortion) continue;
            Tally ours, fast, reference;
            for (int i = 0; i < samples; ++i) {
                // Each image has its own generator, seeded from the symbology name, the
                // distortion's place in the full list and the sample number. A run narrowed with
                // `--only` or `--distortion` therefore makes the same images as a full run.
                // Reordering the distortions changes them, and so can another standard library,
                // since std::hash values are not portable.
                Rng rng(seed ^ static_cast<uint32_t>(std::hash<std::string>{}(symbology.name) * 31 + d * 1009 + i));
                const std::string payload = symbology.payload(rng);
                const Encoded encoded = encode(symbology.zintSymbology, payload, symbology.zintInputMode);
                // A payload that libzint refuses is left out for all readers, so a row can rest on
                // fewer images than `samples`.
                if (!encoded.ok()) continue;
                const std::string expected = symbology.expected(payload, encoded);
                // Empty for a distortion without a symbol, where the right answer is no text.
                const std::optional<std::string> wanted =
                    list[d].noSymbol ? std::nullopt : std::optional<std::string>(expected);
                // Drawn from the same generator after the payload and before the distortion, so
                // changing the number or order of draws changes the images that follow.
                const double ppm =
                    std::uniform_real_distribution<double>(symbology.minPxPerModule, symbology.maxPxPerModule)(rng);
                // Passed as a function so that a distortion can render at another width than `ppm`
                // instead of rescaling finished pixels. It refers to locals of this iteration and
                // must not be kept beyond it.
                const RenderFn renderAt = [&](double px) {
                    return render(encoded, px, symbology.quietModules, symbology.linearHeight);
                };
                const cv::Mat img = list[d].apply(renderAt, ppm, rng);

                double ms = 0;
                // All readers get the same image, one after the other, and `ms` is overwritten by
                // each timed call, so it is tallied before the next one.
                const std::optional<std::string> oursText = timed(symbology.ours, img, ms);
                ours.add(oursText, wanted, ms);
                const bool oursOk = oursText == wanted;
                if (symbology.oursFast) {
                    const std::optional<std::string> fastText = timed(symbology.oursFast, img, ms);
                    fast.add(fastText, wanted, ms);
                }
                // Stays false without a reference reader, and a dumped image is then named as
                // missed by both.
                bool refOk = false;
                if (symbology.reference) {
                    const std::optional<std::string> refText = timed(symbology.reference, img, ms);
                    reference.add(refText, wanted, ms);
                    refOk = refText == wanted;
                }
                // Prints only texts that are wrong; an image where nothing was read is not
                // reported here.
                if (verbose && oursText && !oursOk) {
                    std::printf("  misread: %s expected '%s' read '%s'\n", list[d].name.c_str(),
                                wanted ? wanted->c_str() : "", oursText->c_str());
                }
                // Covers misses as well as wrong texts. The suffix tells whether the reference
                // read the image, which singles out those where only this library failed.
                if (!dump.empty() && !oursOk) {
                    const std::string name = dump + "/" + symbology.name + "_" + list[d].name + "_" +
                                             std::to_string(i) + (refOk ? "_reference-read" : "_both-missed") + ".png";
                    cv::imwrite(name, img);
                }
            }
            std::printf("%-10s %-15s | %s | %s | %s | %s\n", symbology.name.c_str(), list[d].name.c_str(),
                        cell(ours).c_str(), cell(fast).c_str(), cell(reference).c_str(),
                        symbology.referenceName.c_str());
            // Shows each row as soon as it is done, even when the output goes to a pipe or a file.
            std::fflush(stdout);
        }
    }
    // `--distortion` applies to the symbol table alone, so naming one leaves out the three tables
    // that follow.
    if ((table == "all" || table == "frames") && onlyDistortion.empty()) printFrameTable(samples, seed, only);
    if ((table == "all" || table == "sweep") && onlyDistortion.empty()) printRotationSweep(seed, only);
    // The damage table uses a fixed symbology, so it takes the dump directory but not the `only`
    // list.
    if ((table == "all" || table == "pdf417damage") && onlyDistortion.empty()) printPdf417DamageTable(seed, dump);
    return 0;
}
