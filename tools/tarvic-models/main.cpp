// tarvic-models: makes the classic engine's model archives from fonts.
//
// Renders lines of text with Debian fonts at several sizes, distorts them
// (rotation, blur, noise, erosion or dilation, JPEG), runs each through the
// engine's own image processing and segmenter, labels the characters it cuts
// by the glyphs they cover, and extracts their features with the model's own
// feature extractor. For the printed types the classifier is a small
// network on the normalised character image, trained by train_network.py
// (python3 with torch) on twice the lines and on touching pairs, which it
// learns to give no class; types made from the same renders share it. For
// the others a class is the mean of one character in one font at small (up
// to 22 px) or larger sizes. The character metrics are the medians of the
// labelled boxes (per typeface where typefaces draw a character too
// differently for one width-to-height ratio). The score scale
// and the certainty threshold are calibrated on renders in sizes the model is
// not made from, so that a certain candidate is right at least 95 % of the
// time, counting characters cut across touching glyphs (lines drawn tighter
// than the font spaces them) as wrong. Glyphs drawn in several pieces are
// classes of the union of their pieces, as the joiner classifies them; their
// means that read more held-out samples of other characters than of their
// own are dropped. Everything is seeded: the same seed gives the same archives.
//
//   tarvic-models [--seed N] [--threads N] [--type NAME]... [--epochs N] [--network FILE]
//                 [--averaged-network FILE]... [--words FILE] OUT_DIR
//
// Writes OUT_DIR/model_<name>.zzip for each type and prints what it measured.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"
#include "ocr/result/NameTables.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/TarvicSegmenter.h"
#include "ocr/tarvic/engine/ZonePage.h"
#include "ocr/tarvic/models/CharNormalizer.h"
#include "ocr/tarvic/models/FeatureExtractor.h"
#include "ocr/tarvic/models/ModelArchive.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"
#include "ocr/tarvic/postprocessing/RatioPostProcessor.h"
#include "ocr/vexnet/TorchStage.h"
#include "ocr/vexnet/WordStream.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"
#include "tools/tarvic-models/ZoneText.h"

namespace fs = std::filesystem;
using namespace ocr;
using namespace ocr::rendering;

namespace {

const char* const kUsage =
    "usage: tarvic-models [--seed N] [--threads N] [--type NAME]... [--epochs N] [--network FILE]\n"
    "                     [--averaged-network FILE]... [--words FILE] OUT_DIR\n"
    "  OUT_DIR       folder that receives model_<name>.zzip for each type\n"
    "  --seed N      seed of every random choice (default 2024)\n"
    "  --threads N   worker threads (default 2; the archives do not depend on it)\n"
    "  --type NAME   a document type to make (solvane_ocr, general, mrtd; default all three)\n"
    "  --epochs N    passes of the network training (default: the type's, 2 or 20)\n"
    "  --network FILE  use this network stream instead of training one (it is checked and calibrated)\n"
    "  --averaged-network FILE  use this stream for the next of the recipe's averaged seeds instead of\n"
    "                training it (the network that --seed S alone makes for seed S)\n"
    "  --words FILE  word list for the dictionary and the training text (default /usr/share/dict/american-english)\n"
    "  -h, --help    print this help\n";

/// A font file's samples fall into this many classes per character: sizes
/// up to 22 pixels and larger ones, each distorted or photographed.
constexpr int kClassesPerFile = 4;

struct Sample {
    char32_t code;
    /// Font file index × kClassesPerFile + 2 when photographed + 1 above 22
    /// pixels: each such group is a class of its own.
    int font;
    std::vector<float> features;
    /// The network's input, for models with a network.
    std::vector<float> pixels;
    float ratio;
    float heightShare;
};

/// The normaliser of the processed image into a square of `dim` plus a
/// border of `padding`, keeping the aspect ratio.
std::unique_ptr<CharNormalizer> makeNormalizer(int dim, int padding) {
    auto normalizer = std::make_unique<CharNormalizer>();
    normalizer->dim = dim;
    normalizer->padding = padding;
    normalizer->margin = 0.0f;
    normalizer->useSquaring = false;
    normalizer->useProcessed = true;
    return normalizer;
}

std::unique_ptr<DirectionHistogramFeatures> makeExtractor() {
    auto extractor = std::make_unique<DirectionHistogramFeatures>();
    extractor->normalizer = makeNormalizer(kNormalizerDim, kNormalizerPadding);
    extractor->blockDim = kBlockDim;
    extractor->setDirections(1);
    return extractor;
}

/// The network's input: the normalised character, ink 1 and paper 0.
std::unique_ptr<MinMaxFeatures> makePixelExtractor() {
    auto extractor = std::make_unique<MinMaxFeatures>();
    extractor->normalizer = makeNormalizer(kNetworkNormalizerDim, kNetworkNormalizerPadding);
    extractor->min = 1.0f;
    extractor->max = 0.0f;
    return extractor;
}

/// A line of training text: words of the word list and random characters of
/// the charset, or, for the recipe's share of lines, a line of a zone.
std::u32string trainingText(const ModelRecipe& recipe, const std::vector<std::string>& words, std::mt19937& rng) {
    std::uniform_int_distribution<size_t> pick(0, recipe.charset.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    if (recipe.zoneTextShare > 0 && unit(rng) < recipe.zoneTextShare) {
        const std::vector<std::string> lines = zoneLines(rng, std::uniform_int_distribution<int>(1, 3)(rng));
        return utf32(lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(rng)]);
    }
    std::u32string text;
    const size_t length = recipe.lineLength;
    while (text.size() < length) {
        if (!text.empty() && recipe.spaces) text.push_back(U' ');
        if (recipe.useWords && !words.empty() && unit(rng) < 0.4) {
            std::string w = words[std::uniform_int_distribution<size_t>(0, words.size() - 1)(rng)];
            const double c = unit(rng);
            if (c < 0.3) std::transform(w.begin(), w.end(), w.begin(), ::toupper);
            else if (c < 0.5) w[0] = char(::toupper(w[0]));
            text += utf32(w);
        } else {
            const int n = 2 + int(unit(rng) * 6);
            for (int i = 0; i < n; ++i) text.push_back(recipe.charset[pick(rng)]);
        }
    }
    return text;
}

bool isJoinedGlyph(char32_t code) { return kJoinedGlyphs.find(code) != std::u32string::npos; }

/// Code of the samples cut across two touching glyphs: no class is right
/// for them, and the certainty threshold is calibrated to leave them
/// uncertain.
constexpr char32_t kTouchingPair = 0;
/// Code of the samples cut from inside one glyph of a single piece.
constexpr char32_t kFragment = 1;

double overlapShare(const cv::Rect& a, const cv::Rect& of) {
    return of.area() > 0 ? double((a & of).area()) / double(of.area()) : 0.0;
}

double iou(const cv::Rect& a, const cv::Rect& b) {
    const double inter = (a & b).area();
    return inter / double(a.area() + b.area() - inter);
}

/// Segments the rendered line as the engine does and labels each character
/// by the glyph whose ink box it matches. A glyph of several pieces is taken
/// as the union of the pieces' boxes, as the joiner presents it to the
/// classifier; its single pieces are no samples. With `touching`, a
/// character spanning most of two glyphs is kept as a touching-pair sample.
/// Without `processed` the line is segmented and measured as it is, as the
/// engine does with its advanced image processing off. A line of a zone
/// (`zoneGain` above 0) is first rewritten as the engine rewrites the zone
/// model's pages, smoothed with that gain.
void collectSamples(const RenderedLine& line, int font, const std::u32string& charset, const FeatureExtractor& extractor,
                    const FeatureExtractor* pixelExtractor, bool touching, bool processed, double zoneGain,
                    std::vector<Sample>& out) {
    const cv::Mat page = zoneGain > 0 ? zonePage(line.image, nullptr, zoneGain) : line.image;
    TarvicImageSet images(page, page, page);
    TarvicEngineOptions options;
    options.advancedImageProcessingEnabled_ = processed;
    OcrEngineDelegate delegate;
    if (processed && !AdvancedImageProcessor::process(images, options, &delegate)) return;
    TarvicResult result;
    TarvicSegmenter segmenter;
    segmenter.run(result, images, options, delegate);
    const std::vector<TarvicChar*> chars = collectChars(result);
    std::vector<bool> used(chars.size(), false);
    const auto add = [&](char32_t code, const cv::Rect& box) {
        Sample s;
        s.code = code;
        s.font = font;
        extractor.extract(s.features, images, box, false);
        if (s.features.empty()) return;
        if (pixelExtractor) {
            pixelExtractor->extract(s.pixels, images, box, false);
            if (s.pixels.empty()) return;
        }
        s.ratio = float(box.width) / float(box.height);
        s.heightShare = float(box.height) / float(line.pixelSize);
        out.push_back(std::move(s));
    };
    for (const PlacedGlyph& g : line.glyphs) {
        if (g.ink.empty() || !isJoinedGlyph(g.code) || charset.find(g.code) == std::u32string::npos) {
            continue;
        }
        const cv::Rect around(g.ink.x - 2, g.ink.y - 2, g.ink.width + 4, g.ink.height + 4);
        cv::Rect whole;
        std::vector<size_t> pieces;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (used[i] || overlapShare(around, chars[i]->box_) < 0.8) continue;
            whole = pieces.empty() ? chars[i]->box_ : (whole | chars[i]->box_);
            pieces.push_back(i);
        }
        if (pieces.empty()) continue;
        for (size_t i : pieces) used[i] = true;
        if (iou(whole, g.ink) >= 0.6) add(g.code, whole);
    }
    for (size_t k = 0; k < chars.size(); ++k) {
        if (used[k]) continue;
        const TarvicChar* c = chars[k];
        const PlacedGlyph* best = nullptr;
        double bestIou = 0;
        int covered = 0;
        for (const PlacedGlyph& g : line.glyphs) {
            if (g.ink.empty()) continue;
            covered += overlapShare(c->box_, g.ink) >= 0.6;
            const double v = iou(g.ink, c->box_);
            if (v > bestIou) bestIou = v, best = &g;
        }
        if (touching && covered >= 2 && bestIou < 0.6) {
            add(kTouchingPair, c->box_);
            continue;
        }
        // A piece of a glyph of one part that the segmenter cut apart (a
        // distorted Q's tail, the inside of an @) is no class either; the
        // pruning of the joined glyphs' means is judged on them too.
        if (best && bestIou < 0.6 && covered == 0 && overlapShare(best->ink, c->box_) >= 0.8 &&
            !isJoinedGlyph(best->code)) {
            add(kFragment, c->box_);
            continue;
        }
        // Pieces of glyphs drawn in several parts are not classes of their own.
        if (!best || bestIou < 0.6 || charset.find(best->code) == std::u32string::npos || isJoinedGlyph(best->code)) {
            continue;
        }
        add(best->code, c->box_);
    }
}

/// The far ends of randomPhotoConditions' noise and contrast.
constexpr double kHardestNoise = 20.0;
constexpr double kHardestContrast = 1.0 / 3.0;

std::vector<Sample> renderSamples(const ModelRecipe& recipe, const std::vector<std::string>& fonts,
                                  const std::vector<int>& sizes, int linesPerSize,
                                  const std::vector<std::string>& words, uint32_t seed, bool tight = false,
                                  std::vector<Sample>* fragments = nullptr) {
    const FeatureExtractor& extractor = *makeExtractor().release();
    const std::unique_ptr<MinMaxFeatures> pixelExtractor = recipe.network ? makePixelExtractor() : nullptr;
    std::vector<std::vector<Sample>> perFont(fonts.size()), fragmentsPerFont(fonts.size());
    qzx::parallelForBlocks(fonts.size(), [&](unsigned, size_t begin, size_t end) {
        for (size_t f = begin; f < end; ++f) {
            std::mt19937 rng(seed + uint32_t(f) * 7919u);
            for (int size : sizes) {
                LineFont font(fonts[f], size);
                if (!font.ok()) continue;
                for (int i = 0; i < linesPerSize; ++i) {
                    std::u32string text = trainingText(recipe, words, rng);
                    std::u32string drawable;
                    for (char32_t ch : text) drawable.push_back(font.has(ch) || ch == U' ' ? ch : U' ');
                    RenderedLine line = font.render(drawable, size / 2 + 4, tight ? -(size / 10 + 1) : 0);
                    // Photographed lines are mixed with distorted ones, and
                    // make classes of their own: the features follow the
                    // contrast, and sharp black print keeps its own means.
                    const bool photographed = recipe.photographed && i % recipe.photoCycle != 0;
                    if (photographed) {
                        PhotoConditions conditions = randomPhotoConditions(rng);
                        if (recipe.hardPhotographs && i % recipe.photoCycle == recipe.photoCycle - 1) {
                            conditions.noiseSigma = 0.5 * (conditions.noiseSigma + kHardestNoise);
                            conditions.contrast = 0.5 * (conditions.contrast + kHardestContrast);
                        }
                        photograph(line, conditions, rng);
                    } else {
                        distort(line, randomDistortion(rng, 3.0, size / 24.0, 10.0, true, 40), rng);
                    }
                    std::vector<Sample> samples;
                    // A photographed line is sorted by the size it ends at.
                    const int sampleFont =
                        int(f) * kClassesPerFile + (photographed ? 2 : 0) + (line.pixelSize > 22 ? 1 : 0);
                    double zoneGain = 0;
                    if (recipe.documentType == kZoneDocumentType) {
                        const size_t block = size_t(i / recipe.photoCycle) % std::size(kZoneReadingGains);
                        zoneGain = recipe.readingGainSamples ? kZoneReadingGains[block] : kZoneSmoothingGain;
                    }
                    collectSamples(line, sampleFont, recipe.charset, extractor, pixelExtractor.get(), tight,
                                   !recipe.unprocessedSamples, zoneGain, samples);
                    for (Sample& sample : samples) {
                        if (sample.code == kFragment) {
                            if (fragments) fragmentsPerFont[f].push_back(std::move(sample));
                        } else if (!tight || sample.code == kTouchingPair) {
                            perFont[f].push_back(std::move(sample));
                        }
                    }
                }
            }
        }
    });
    delete &extractor;
    std::vector<Sample> all;
    for (auto& v : perFont) std::move(v.begin(), v.end(), std::back_inserter(all));
    for (auto& v : fragmentsPerFont) {
        if (fragments) std::move(v.begin(), v.end(), std::back_inserter(*fragments));
    }
    return all;
}

/// The lowest score above which at least 95 % of the (score, right) tops
/// are right, counted over at least 20 tops; never below 0.
float certainThreshold(std::vector<std::pair<float, bool>> tops) {
    std::sort(tops.begin(), tops.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    float certain = 1.0f;
    size_t seen = 0, good = 0;
    for (const auto& [score, ok] : tops) {
        ++seen;
        good += ok;
        if (seen >= 20 && double(good) / double(seen) >= 0.95) certain = score;
    }
    return std::max(certain, 0.0f);
}

float median(std::vector<float> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

float squaredDistance(const std::vector<float>& a, const std::vector<float>& b) {
    float s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

std::string jsonEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string utf8(char32_t code) {
    std::string out;
    if (code < 0x80) out.push_back(char(code));
    else if (code < 0x800) out += {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
    else out += {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
    return out;
}

/// Letters whose capital and small forms differ only in size: the
/// classifier cannot tell them apart, the line context does.
bool sameShape(char32_t a, char32_t b) {
    static const std::u32string pairs = U"CcOoSsVvWwXxZz";
    const size_t i = pairs.find(a), j = pairs.find(b);
    return i != std::u32string::npos && j != std::u32string::npos && i / 2 == j / 2;
}

/// The id in the engine's font table of the typeface a font file draws: the
/// table's typeface of the same design and metrics; 0 ("unknown") for files
/// whose typeface the table lacks. Candidates carry it, and per-font rules
/// (the spacer's margins of '1', the split's 'I') key on it.
uint8_t tableFontOf(const std::string& path) {
    static const std::pair<const char*, const char*> files[] = {
        {"DejaVuSansMono.ttf", "dejavu_sans_mono"},
        {"LiberationSans-Bold.ttf", "arial"},
        {"LiberationSerif-Regular.ttf", "times_new_roman"},
        {"LiberationSerif-Bold.ttf", "times_new_roman"},
        {"LiberationMono-Regular.ttf", "courier"},
        {"NimbusSans-Regular.otf", "helvetica"},
        {"NimbusRoman-Regular.otf", "tex_gyre_termes"},
        {"NimbusMonoPS-Regular.otf", "courier"},
        {"URWGothic-Book.otf", "avant_garde"},
        {"OCRA.ttf", "ocra"},
        {"OCRB.otf", "ocrb"},
        {"OCRBL.otf", "ocrb"},
        {"OCRBS.otf", "ocrb"},
    };
    const std::string file = fs::path(path).filename().string();
    for (const auto& [name, typeface] : files) {
        if (file == name) return fontNames().idOf(typeface).value_or(0);
    }
    return 0;
}

/// Width over height of a character may stray this far from its metrics
/// before the ratio post-processor rejects the reading.
constexpr float kRatioBand = ocr::RatioPostProcessor::kRejectDistance;

/// The character metrics of the model, as CharData elements: per character
/// the medians of the labelled boxes' width over height and height over the
/// point size, for any font (255). A character whose typefaces' medians lie
/// a band or more apart (a hyphen is 2 times as wide as high in one and 4 in
/// another, an 'm' 0.9 in a monospaced face and 1.44 in a wide one, a serif
/// 'I' 0.64 and a sans one 0.14) gets one entry per typeface of the font table
/// (0 standing for the typefaces the table lacks) instead: one ratio for all
/// would leave the glyphs of the extreme typefaces, which stray from their
/// own median too, outside the band. The height share stays the median over
/// every font.
std::string charMetricsJson(const ModelRecipe& recipe, const std::vector<Sample>& training) {
    std::map<char32_t, std::vector<float>> ratios, shares;
    // Boxes per character, table typeface and font file.
    std::map<char32_t, std::map<uint8_t, std::map<size_t, std::vector<float>>>> perTypeface;
    for (const Sample& s : training) {
        ratios[s.code].push_back(s.ratio);
        shares[s.code].push_back(s.heightShare);
        const size_t file = size_t(s.font / kClassesPerFile);
        perTypeface[s.code][tableFontOf(recipe.trainingFonts[file])][file].push_back(s.ratio);
    }
    std::string json;
    const auto add = [&](char32_t code, unsigned font, float ratio, float share) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, R"({"code":%u,"font":%u,"ratio":%.4f,"pointSizePct":%.4f})",
                      unsigned(code), font, double(ratio), double(share));
        json += (json.empty() ? "" : ",") + std::string(buffer);
    };
    std::printf("ratios per typeface:");
    for (const auto& [code, list] : ratios) {
        const float share = median(shares[code]);
        std::map<uint8_t, float> medians;
        float lo = INFINITY, hi = -INFINITY;
        for (const auto& [font, files] : perTypeface[code]) {
            // One table typeface can stand for several designs (0 for every
            // typeface the table lacks: sans and serif faces alike): its
            // ratio is the middle of their medians, so that each lies as
            // near to it as the others allow.
            float fileLo = INFINITY, fileHi = -INFINITY;
            for (const auto& [file, values] : files) {
                const float m = median(values);
                fileLo = std::min(fileLo, m);
                fileHi = std::max(fileHi, m);
            }
            const float m = (fileLo + fileHi) / 2;
            medians[font] = m;
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
        if (hi - lo < kRatioBand) {
            add(code, 255, median(list), share);
            continue;
        }
        std::printf(" %s %.2f..%.2f", utf8(code).c_str(), double(lo), double(hi));
        for (const auto& [font, m] : medians) add(code, font, m, share);
    }
    std::printf("\n");
    return json;
}

struct Classes {
    std::vector<std::pair<char32_t, int>> keys;  // (code, Sample::font)
    std::vector<std::vector<float>> means;
};

Classes classMeans(const std::vector<Sample>& samples) {
    std::map<std::pair<char32_t, int>, std::pair<std::vector<double>, int>> sums;
    for (const Sample& s : samples) {
        auto& [sum, n] = sums[{s.code, s.font}];
        if (sum.empty()) sum.assign(s.features.size(), 0.0);
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += s.features[i];
        ++n;
    }
    Classes classes;
    for (const auto& [key, value] : sums) {
        if (value.second < 3) continue;
        classes.keys.push_back(key);
        std::vector<float> mean(value.first.size());
        for (size_t i = 0; i < mean.size(); ++i) mean[i] = float(value.first[i] / value.second);
        classes.means.push_back(std::move(mean));
    }
    return classes;
}

/// The nearest class of a sample and the squared distance.
std::pair<size_t, float> nearest(const Classes& classes, const std::vector<float>& f) {
    size_t best = 0;
    float bestD = INFINITY;
    for (size_t i = 0; i < classes.means.size(); ++i) {
        const float d = squaredDistance(classes.means[i], f);
        if (d < bestD) bestD = d, best = i;
    }
    return {best, bestD};
}

/// Drops the means of glyphs drawn in several pieces that, on held-out
/// renders, are the nearest class of samples of other characters, or of
/// `fragments` cut from inside glyphs of one piece, more often than of their
/// own: a '!' whose dot has run into the stem would read every thin stem as
/// '!', a ';' every broken-off tail of a Q. Only readings count: a mean that merely comes close to
/// other characters' samples takes none of them, and a rare glyph's means
/// (a few '!' against thousands of stems) are judged by what they read.
Classes pruneJoinedGlyphs(const Classes& classes, const std::vector<Sample>& heldOut,
                          const std::vector<Sample>& fragments) {
    std::vector<const Sample*> samples;
    for (const Sample& s : heldOut) samples.push_back(&s);
    for (const Sample& s : fragments) samples.push_back(&s);
    std::vector<size_t> nearestOf(samples.size(), 0);
    qzx::parallelForBlocks(samples.size(), [&](unsigned, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) nearestOf[k] = nearest(classes, samples[k]->features).first;
    });
    std::vector<int> wins(classes.keys.size(), 0), steals(classes.keys.size(), 0);
    std::map<char32_t, std::map<char32_t, int>> stolen;  // joined code: (truth: count)
    for (size_t k = 0; k < samples.size(); ++k) {
        const char32_t read = classes.keys[nearestOf[k]].first;
        if (read == samples[k]->code) {
            ++wins[nearestOf[k]];
        } else if (isJoinedGlyph(read)) {
            ++steals[nearestOf[k]];
            ++stolen[read][samples[k]->code == kFragment ? U'~' : samples[k]->code];
        }
    }
    Classes kept;
    std::map<char32_t, std::array<int, 4>> report;  // code: kept, dropped, right reads, wrong reads
    for (size_t i = 0; i < classes.keys.size(); ++i) {
        const char32_t code = classes.keys[i].first;
        const bool joined = isJoinedGlyph(code);
        if (joined) report[code][2] += wins[i], report[code][3] += steals[i];
        if (joined && steals[i] > wins[i]) {
            ++report[code][1];
            continue;
        }
        if (joined) ++report[code][0];
        kept.keys.push_back(classes.keys[i]);
        kept.means.push_back(classes.means[i]);
    }
    std::printf("means of glyphs in several pieces kept/dropped (held-out reads right/wrong: truths, ~ for pieces of one-piece glyphs; %zu such pieces):", fragments.size());
    for (const auto& [code, counts] : report) {
        std::printf(" %s %d/%d (%d/%d", utf8(code).c_str(), counts[0], counts[1], counts[2], counts[3]);
        const char* separator = ": ";
        for (const auto& [truth, n] : stolen[code]) std::printf("%s%s%d", separator, utf8(truth).c_str(), n), separator = " ";
        std::printf(")");
    }
    std::printf("\n");
    return kept;
}

/// The squared distance `d` of the nearest class `best` over the distance of
/// the nearest class of another character (letters of one shape in both
/// cases count as one).
float distanceRatio(const Classes& classes, const std::vector<float>& f, size_t best, float d) {
    const char32_t code = classes.keys[best].first;
    float other = INFINITY;
    for (size_t i = 0; i < classes.means.size(); ++i) {
        const char32_t c = classes.keys[i].first;
        if (c == code || sameShape(c, code)) continue;
        other = std::min(other, squaredDistance(classes.means[i], f));
    }
    return other > 0 ? d / other : 1.0f;
}

std::string utf8String(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) out += utf8(c);
    return out;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

/// Runs `argv` (a program and its arguments, no shell) and waits for it;
/// true when it exits with status 0.
bool runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The network's scores of one normalised character, as the engine's
/// network classifier computes them; empty when the run fails.
std::vector<float> networkScores(const vexnet::Sequential& network, const std::vector<float>& pixels) {
    const uint32_t side = uint32_t(kNetworkNormalizerDim + 2 * kNetworkNormalizerPadding);
    std::unique_ptr<vexnet::Tensor> input = vexnet::Tensor::create({side, side, 1});
    if (!input || pixels.size() != input->count()) return {};
    input->setData(pixels.data());
    std::unique_ptr<vexnet::Tensor> output;
    if (!network.run(std::move(input), output).ok() || !output) return {};
    std::vector<float> scores(output->data(), output->data() + output->count());
    for (float& v : scores) v = std::max(0.0f, std::fma(0.5f, v, 0.5f));
    return scores;
}

constexpr uint32_t kSampleFileMagic = 0x54564D53;

/// Writes the samples for train_network.py: magic, side, class count,
/// sample count, the class codes, then per sample the class index, the index
/// of the letter of the same shape in the other case (-1: none; both -1 for
/// a touching pair), the split (0 training, 1 held out) and the pixels
/// (255 for ink).
bool writeNetworkSamples(const fs::path& path, const std::u32string& charset,
                         const std::vector<std::pair<const std::vector<Sample>*, int32_t>>& parts) {
    std::vector<uint8_t> bytes;
    size_t count = 0;
    for (const auto& part : parts) count += part.first->size();
    const uint32_t side = uint32_t(kNetworkNormalizerDim + 2 * kNetworkNormalizerPadding);
    for (uint32_t w : {kSampleFileMagic, side, uint32_t(charset.size()), uint32_t(count)}) vexnet::appendWord(bytes, w);
    for (char32_t code : charset) vexnet::appendWord(bytes, uint32_t(code));
    for (const auto& [samples, split] : parts) {
        for (const Sample& s : *samples) {
            int32_t a = -1, b = -1;
            if (s.code != kTouchingPair) {
                a = int32_t(charset.find(s.code));
                for (size_t k = 0; k < charset.size(); ++k) {
                    if (charset[k] != s.code && sameShape(charset[k], s.code)) b = int32_t(k);
                }
            }
            for (int32_t w : {a, b, split}) vexnet::appendWord(bytes, uint32_t(w));
            if (s.pixels.size() != size_t(side) * side) return false;
            // Ink 1 and paper 0 in steps of 1/255, written as bytes.
            for (float v : s.pixels) bytes.push_back(uint8_t(std::clamp(std::lround(v * 255.0f), 0l, 255l)));
        }
    }
    return writeFile(path, std::string(bytes.begin(), bytes.end()));
}

struct TrainedNetwork {
    std::vector<uint8_t> stream;
    float certain = 1.0f;
};

/// Trains the network on the samples (and touching pairs as no class).
/// False on any failure.
bool trainNetwork(const ModelRecipe& recipe, const std::vector<Sample>& training,
                  const std::vector<Sample>& trainingTouching, const std::vector<Sample>& heldOut, uint32_t seed,
                  int epochs, const fs::path& work, std::vector<uint8_t>& stream) {
    const fs::path samplesPath = work / "network_samples";
    const fs::path streamPath = work / "network";
    if (!writeNetworkSamples(samplesPath, recipe.charset, {{&training, 0}, {&trainingTouching, 0}, {&heldOut, 1}})) {
        std::fprintf(stderr, "tarvic-models: %s: cannot be written\n", samplesPath.string().c_str());
        return false;
    }
    if (!runProgram({"/usr/bin/python3", TARVIC_MODELS_TRAINER, "--seed", std::to_string(seed), "--epochs",
                     std::to_string(epochs), samplesPath.string(), streamPath.string()})) {
        std::fprintf(stderr, "tarvic-models: %s failed\n", TARVIC_MODELS_TRAINER);
        return false;
    }
    std::ifstream in(streamPath, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(samplesPath);
    fs::remove(streamPath);
    return true;
}

/// Gives the classes of each group of `ties` (groups of characters apart by
/// '|') one output: the mean of their rows of the last linear layer, which
/// train_network.py writes as the stream's last node but the tanh (words 5,
/// classes, hidden; the weights with the output index fastest; the biases).
/// In an ensemble the network then raises every class of a group alike and
/// leaves the choice among them to the class means, their fonts and the
/// rules after them: trained to tell I, l and 1 (and O, o and 0) apart, it
/// reads the I of a sans face 'l' and a serif one '1' in faces it has not
/// seen. False when the stream does not end so.
bool tieOutputs(std::vector<uint8_t>& stream, const std::u32string& charset, const std::u32string& ties) {
    if (ties.empty()) return true;
    const size_t classes = charset.size();
    const auto wordAt = [&](size_t at) {
        uint32_t w = 0;
        std::memcpy(&w, stream.data() + at, 4);
        return w;
    };
    if (stream.size() < 4 || wordAt(stream.size() - 4) != 3) return false;
    const size_t biasAt = stream.size() - 4 - 4 * classes;
    if (biasAt < 12 + 4 * classes) return false;
    uint32_t hidden = 0;
    size_t headerAt = 0;
    for (uint32_t h = 1; h <= 4096 && headerAt == 0; ++h) {
        const size_t at = biasAt - 4 * classes * size_t(h) - 12;
        if (4 * classes * size_t(h) + 12 > biasAt) break;
        if (wordAt(at) == 5 && wordAt(at + 4) == classes && wordAt(at + 8) == h) hidden = h, headerAt = at;
    }
    if (headerAt == 0) return false;
    const size_t weightsAt = headerAt + 12;
    const auto floatAt = [&](size_t at) -> float* { return reinterpret_cast<float*>(stream.data() + at); };
    size_t start = 0;
    while (start <= ties.size()) {
        size_t end = ties.find(U'|', start);
        if (end == std::u32string::npos) end = ties.size();
        std::vector<size_t> members;
        for (size_t k = start; k < end; ++k) {
            const size_t index = charset.find(ties[k]);
            if (index == std::u32string::npos) return false;
            members.push_back(index);
        }
        start = end + 1;
        if (members.size() < 2) continue;
        for (size_t row = 0; row <= hidden; ++row) {
            // Row `hidden` stands for the biases.
            const auto at = [&](size_t c) {
                return row == hidden ? biasAt + 4 * c : weightsAt + 4 * (row * classes + c);
            };
            float sum = 0.0f;
            for (size_t c : members) sum += *floatAt(at(c));
            const float mean = sum / float(members.size());
            for (size_t c : members) *floatAt(at(c)) = mean;
        }
    }
    return true;
}

/// Checks the network stream through the engine's network runtime on the
/// held-out samples and calibrates its certainty threshold there, counting
/// touching pairs as wrong. False when the stream cannot be read or does not
/// fit the recipe.
bool checkNetwork(const ModelRecipe& recipe, const std::vector<Sample>& heldOut,
                  const std::vector<Sample>& heldOutTouching, TrainedNetwork& trained) {
    vexnet::WordStream words(std::span<const uint8_t>(trained.stream.data(), trained.stream.size()));
    const std::unique_ptr<vexnet::Sequential> network = vexnet::TorchStage::loadFromStream(words);
    if (!network || network->labels().size() != recipe.charset.size()) {
        std::fprintf(stderr, "tarvic-models: the trained network cannot be read\n");
        return false;
    }
    const std::vector<uint32_t>& labels = network->labels();
    // Per held-out sample: the best score and whether its class is right.
    const auto tops = [&](const std::vector<Sample>& samples) {
        std::vector<std::pair<float, int>> out(samples.size(), {0.0f, -1});
        qzx::parallelForBlocks(samples.size(), [&](unsigned, size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                const std::vector<float> scores = networkScores(*network, samples[k].pixels);
                if (scores.empty()) continue;
                const size_t best = size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
                out[k] = {scores[best], int(best)};
            }
        });
        return out;
    };
    const std::vector<std::pair<float, int>> held = tops(heldOut);
    std::vector<std::pair<float, bool>> list;
    size_t right = 0, shapeRight = 0;
    std::map<std::pair<char32_t, char32_t>, int> confusions;
    for (size_t k = 0; k < held.size(); ++k) {
        const char32_t read = held[k].second < 0 ? U'?' : char32_t(labels[size_t(held[k].second)]);
        const bool ok = read == heldOut[k].code;
        const bool shapeOk = ok || sameShape(read, heldOut[k].code);
        right += ok;
        shapeRight += shapeOk;
        if (!shapeOk) ++confusions[{heldOut[k].code, read}];
        list.push_back({held[k].first, shapeOk});
    }
    std::vector<std::pair<int, std::pair<char32_t, char32_t>>> worst;
    for (const auto& [pair, n] : confusions) worst.push_back({n, pair});
    std::sort(worst.rbegin(), worst.rend());
    std::printf("network: most confused apart from case (truth>read:count):");
    for (size_t i = 0; i < worst.size() && i < 16; ++i) {
        std::printf(" %s>%s:%d", utf8(worst[i].second.first).c_str(), utf8(worst[i].second.second).c_str(),
                    worst[i].first);
    }
    std::printf("\n");
    const float cleanCertain = certainThreshold(list);
    std::vector<std::pair<float, bool>> touchingList;
    for (const auto& [score, index] : tops(heldOutTouching)) touchingList.push_back({score, false});
    std::vector<std::pair<float, bool>> all = list;
    all.insert(all.end(), touchingList.begin(), touchingList.end());
    trained.certain = certainThreshold(all);
    size_t rightCertain = 0, rightAll = 0, certainAll = 0, certainRight = 0, touchingCertain = 0;
    for (const auto& [score, ok] : list) {
        rightAll += ok;
        rightCertain += ok && score > trained.certain;
        certainAll += score > trained.certain;
        certainRight += ok && score > trained.certain;
    }
    for (const auto& [score, ok] : touchingList) touchingCertain += score > trained.certain;
    std::printf("network: held-out accuracy %.4f (%.4f counting the case of one-shape letters as right); "
                "certain above %.4f (%.4f without touching pairs)\n",
                held.empty() ? 0.0 : double(right) / double(held.size()),
                held.empty() ? 0.0 : double(shapeRight) / double(held.size()), double(trained.certain),
                double(cleanCertain));
    std::printf("network: certain tops right %.4f; right tops certain %.4f; touching pairs certain %.4f of %zu\n",
                certainAll == 0 ? 0.0 : double(certainRight) / double(certainAll),
                rightAll == 0 ? 0.0 : double(rightCertain) / double(rightAll),
                touchingList.empty() ? 0.0 : double(touchingCertain) / double(touchingList.size()),
                touchingList.size());
    return true;
}

/// A network stream given on the command line, used instead of training.
std::vector<uint8_t> givenNetwork;
/// Streams given for the recipe's averagedSeeds, in their order.
std::vector<std::vector<uint8_t>> givenAveragedNetworks;

/// Trains the network of `seed` from its samples (`training` and `heldOut`
/// rendered with that seed and seed + 1): more lines than the means need,
/// and touching pairs in the training sizes, which the network learns to
/// give no class.
bool trainSeedNetwork(const ModelRecipe& recipe, const std::vector<std::string>& words, uint32_t seed, int epochs,
                      const std::vector<Sample>& training, const std::vector<Sample>& heldOut, const fs::path& folder,
                      std::vector<uint8_t>& stream) {
    std::vector<Sample> more =
        renderSamples(recipe, recipe.trainingFonts, recipe.trainingSizes, recipe.linesPerSize, words, seed + 3);
    more.insert(more.begin(), training.begin(), training.end());
    const std::vector<Sample> trainingTouching = renderSamples(
        recipe, recipe.trainingFonts, recipe.trainingSizes, recipe.linesPerSize / 4, words, seed + 4, true);
    std::printf("network: training samples %zu, touching pairs %zu\n", more.size(), trainingTouching.size());
    return trainNetwork(recipe, more, trainingTouching, heldOut, seed, epochs > 0 ? epochs : recipe.networkEpochs,
                        folder, stream);
}

std::string utf8String(const std::u32string& text);

int makeModel(const ModelRecipe& recipe, const std::vector<std::string>& words, uint32_t seed, int epochs,
              const fs::path& outDir) {
    std::printf("== %s (document type %d)\n", recipe.name, recipe.documentType);
    const std::vector<Sample> training =
        renderSamples(recipe, recipe.trainingFonts, recipe.trainingSizes, recipe.linesPerSize, words, seed);
    std::vector<Sample> heldOutFragments;
    const std::vector<Sample> heldOut = renderSamples(recipe, recipe.trainingFonts, recipe.heldOutSizes,
                                                      recipe.linesPerSize / 2, words, seed + 1, false, &heldOutFragments);
    const Classes allClasses = classMeans(training);
    // Score scale: all but the farthest percent of right matches score above
    // 0.4.
    std::vector<float> own;
    for (const Sample& s : training) {
        for (size_t i = 0; i < allClasses.keys.size(); ++i) {
            if (allClasses.keys[i] == std::make_pair(s.code, s.font)) own.push_back(squaredDistance(allClasses.means[i], s.features));
        }
    }
    std::sort(own.begin(), own.end());
    const auto quantile = [&](double q) { return own.empty() ? 1.0f : own[size_t(double(own.size() - 1) * q)]; };
    std::printf("own-class squared distances: median %.0f, 90 %% %.0f, 99 %% %.0f, 99.9 %% %.0f\n", double(quantile(0.5)),
                double(quantile(0.9)), double(quantile(0.99)), double(quantile(0.999)));
    const float maxError = quantile(0.99) / 0.6f;
    const Classes classes = pruneJoinedGlyphs(allClasses, heldOut, heldOutFragments);
    std::printf("training samples %zu, held-out samples %zu, classes %zu\n", training.size(), heldOut.size(),
                classes.keys.size());

    // Certainty: the lowest score above which held-out tops are right 95 %.
    std::vector<std::pair<float, bool>> tops;
    size_t right = 0, singleSamples = 0, singleRight = 0;
    std::vector<float> rightRatios, touchingRatios;
    std::map<std::pair<char32_t, char32_t>, int> confusions;
    for (const Sample& s : heldOut) {
        const auto [i, d] = nearest(classes, s.features);
        const bool ok = classes.keys[i].first == s.code;
        right += ok;
        if (!isJoinedGlyph(s.code)) ++singleSamples, singleRight += ok;
        const bool shapeOk = ok || sameShape(classes.keys[i].first, s.code);
        if (!ok) ++confusions[{s.code, classes.keys[i].first}];
        tops.push_back({1.0f - d / maxError, shapeOk});
        if (ok) rightRatios.push_back(distanceRatio(classes, s.features, i, d));
    }
    std::vector<std::pair<int, std::pair<char32_t, char32_t>>> worst;
    for (const auto& [pair, n] : confusions) worst.push_back({n, pair});
    std::sort(worst.rbegin(), worst.rend());
    std::printf("most confused (truth>read:count):");
    for (size_t i = 0; i < worst.size() && i < 16; ++i) {
        std::printf(" %s>%s:%d", utf8(worst[i].second.first).c_str(), utf8(worst[i].second.second).c_str(), worst[i].first);
    }
    std::printf("\n");
    // Touching pairs rendered closer than the fonts space them: whatever
    // class they come nearest, the reading is wrong, and a certain reading
    // is never split again.
    std::vector<std::pair<float, bool>> touchingTops;
    std::vector<Sample> touching;
    if (recipe.calibrateOnTouchingPairs) {
        touching = renderSamples(recipe, recipe.trainingFonts, recipe.heldOutSizes, recipe.linesPerSize / 4, words,
                                 seed + 2, true);
        for (const Sample& s : touching) {
            const auto [i, d] = nearest(classes, s.features);
            touchingTops.push_back({1.0f - d / maxError, false});
            touchingRatios.push_back(distanceRatio(classes, s.features, i, d));
        }
    }
    const float cleanCertain = certainThreshold(tops);
    std::vector<std::pair<float, bool>> all = tops;
    all.insert(all.end(), touchingTops.begin(), touchingTops.end());
    const float certain = certainThreshold(all);
    const auto certainShare = [](const std::vector<std::pair<float, bool>>& list, float threshold, bool onlyRight) {
        size_t n = 0, above = 0;
        for (const auto& [score, ok] : list) {
            if (onlyRight && !ok) continue;
            ++n;
            above += score > threshold;
        }
        return n == 0 ? 0.0 : double(above) / double(n);
    };
    std::printf("touching-pair samples %zu; certain above %.4f without them, above %.4f with them\n",
                touchingTops.size(), double(cleanCertain), double(certain));
    // A margin the classifier does not use, measured for comparison: the
    // ratio of the nearest distance to the nearest of another character.
    if (!touchingRatios.empty() && !rightRatios.empty()) {
        std::sort(rightRatios.begin(), rightRatios.end());
        std::printf("distance ratio to the nearest other character, right tops: median %.3f, 95 %% %.3f, 99 %% %.3f;",
                    double(rightRatios[rightRatios.size() / 2]), double(rightRatios[rightRatios.size() * 95 / 100]),
                    double(rightRatios[rightRatios.size() * 99 / 100]));
        std::printf(" touching pairs above those: %.4f, %.4f\n",
                    double(std::count_if(touchingRatios.begin(), touchingRatios.end(),
                                         [&](float r) { return r > rightRatios[rightRatios.size() * 95 / 100]; })) /
                        double(touchingRatios.size()),
                    double(std::count_if(touchingRatios.begin(), touchingRatios.end(),
                                         [&](float r) { return r > rightRatios[rightRatios.size() * 99 / 100]; })) /
                        double(touchingRatios.size()));
    }
    std::printf("certain share of right held-out tops %.4f (%.4f without touching pairs); of touching pairs %.4f (%.4f)\n",
                certainShare(tops, certain, true), certainShare(tops, cleanCertain, true),
                certainShare(touchingTops, certain, false), certainShare(touchingTops, cleanCertain, false));
    std::printf("held-out accuracy of the nearest class %.4f; maxError %.3f; certain above %.4f\n",
                heldOut.empty() ? 0.0 : double(right) / double(heldOut.size()), maxError, certain);
    std::printf("held-out accuracy on glyphs of one piece %.4f\n",
                singleSamples == 0 ? 0.0 : double(singleRight) / double(singleSamples));

    const fs::path folder = outDir / (std::string("model_") + recipe.resourceSuffix + ".folder");
    fs::create_directories(folder);
    TrainedNetwork trained;
    std::vector<std::vector<uint8_t>> averaged;
    if (recipe.network) {
        // Types made from the same renders share one network, trained once.
        static std::map<std::string, std::vector<uint8_t>> made;
        std::string key = utf8String(recipe.charset) + "|" + std::to_string(seed) + "|" +
                          std::to_string(recipe.linesPerSize) + "|" + std::to_string(recipe.lineLength);
        for (const std::string& font : recipe.trainingFonts) key += "|" + font;
        for (int size : recipe.trainingSizes) key += "|" + std::to_string(size);
        if (!givenNetwork.empty()) {
            trained.stream = givenNetwork;
        } else if (made.count(key)) {
            trained.stream = made[key];
        } else {
            if (!trainSeedNetwork(recipe, words, seed, epochs, training, heldOut, folder, trained.stream)) return 1;
            made[key] = trained.stream;
        }
        if (!tieOutputs(trained.stream, recipe.charset, recipe.networkTies)) {
            std::fprintf(stderr, "tarvic-models: the network's last layer is not where it should be\n");
            return 1;
        }
        if (!checkNetwork(recipe, heldOut, touching, trained)) return 1;
        // The networks of the recipe's other seeds, each as a whole run with
        // that seed trains it, unless given.
        for (size_t k = 0; k < recipe.averagedSeeds.size(); ++k) {
            TrainedNetwork other;
            if (k < givenAveragedNetworks.size()) {
                other.stream = givenAveragedNetworks[k];
            } else {
                const uint32_t otherSeed = recipe.averagedSeeds[k];
                const std::vector<Sample> otherTraining = renderSamples(
                    recipe, recipe.trainingFonts, recipe.trainingSizes, recipe.linesPerSize, words, otherSeed);
                const std::vector<Sample> otherHeldOut = renderSamples(recipe, recipe.trainingFonts, recipe.heldOutSizes,
                                                                       recipe.linesPerSize / 2, words, otherSeed + 1);
                if (!trainSeedNetwork(recipe, words, otherSeed, epochs, otherTraining, otherHeldOut, folder,
                                      other.stream)) {
                    return 1;
                }
            }
            std::printf("network of seed %u:\n", recipe.averagedSeeds[k]);
            if (!tieOutputs(other.stream, recipe.charset, recipe.networkTies) ||
                !checkNetwork(recipe, heldOut, touching, other)) {
                return 1;
            }
            averaged.push_back(std::move(other.stream));
        }
    }
    const std::string charData = charMetricsJson(recipe, training);
    std::string wordJson;
    if (recipe.useWords) {
        for (const std::string& w : words) wordJson += (wordJson.empty() ? "\"" : ",\"") + jsonEscape(w) + "\"";
    }
    writeFile(folder / "TarvicSharedData.json",
              std::string(R"({"type":16,"charData":{"data":[{"obj":{"type":6,"id":"metrics_)") + recipe.name +
                  R"(","data":[)" + charData + R"(]}}]},"dicts":{"data":[{"obj":{"type":5,"id":"words_)" +
                  recipe.name + R"(","words":[)" + wordJson + "]}}]}}");
    std::string classJson;
    std::string means;
    std::vector<uint8_t> meanBytes;
    for (size_t i = 0; i < classes.keys.size(); ++i) {
        if (!classJson.empty()) classJson += ",";
        const uint8_t font = tableFontOf(recipe.trainingFonts[size_t(classes.keys[i].second / kClassesPerFile)]);
        classJson += "{\"code\":" + std::to_string(unsigned(classes.keys[i].first)) + ",\"font\":" +
                     std::to_string(unsigned(font)) + "}";
        for (float v : classes.means[i]) vexnet::appendFloat(meanBytes, v);
    }
    const size_t featureCount = classes.means.empty() ? 0 : classes.means[0].size();
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  R"("maxError":%.9g,"certainThreshold":%.9g,"candidateQualityThreshold":%.9g,"classNmr":%zu)",
                  double(maxError), double(certain), double(kCandidateQualityThreshold), classes.keys.size());
    std::string classifier =
        std::string(R"({"type":0,"id":"ncm_)") + recipe.name + R"(","path":"means","classesNmr":)" +
        std::to_string(classes.keys.size()) + R"(,"featuresNmr":)" + std::to_string(featureCount) +
        R"(,"classes":[)" + classJson + R"(],"featureExtractor":{"type":1,"id":"dh","normalizer":{"type":14,)" +
        R"("id":"norm","dim":)" + std::to_string(kNormalizerDim) + R"(,"padding":)" +
        std::to_string(kNormalizerPadding) + R"(,"margin":0.0,"useSquaring":false,"useProcessed":true},)" +
        R"("blockDim":)" + std::to_string(kBlockDim) + R"(,"directions":1},)" + numbers + "}";
    if (recipe.network) {
        std::snprintf(numbers, sizeof numbers, R"("certain_threshold":%.9g,"quality_threshold":%.9g)",
                      double(trained.certain), double(kNetworkQualityThreshold));
        const std::string means = classifier;
        classifier = std::string(R"({"type":10,"id":"net_)") + recipe.name +
                     R"(","model_path":"network","feature_extractor":{"type":11,"id":"pixels","normalizer":{)" +
                     R"("type":14,"id":"norm","dim":)" + std::to_string(kNetworkNormalizerDim) + R"(,"padding":)" +
                     std::to_string(kNetworkNormalizerPadding) +
                     R"(,"margin":0.0,"useSquaring":false,"useProcessed":true},"min":1.0,"max":0.0},)" + numbers +
                     "}";
        if (recipe.networkBoost > 0.0f) {
            // The means classify; the network, asked when no candidate of
            // theirs is certain above askBelow, raises the scores of the
            // classes it names too.
            std::snprintf(numbers, sizeof numbers, R"("qualityBoost":%.9g,"certaintyUpdate":%.9g)", double(recipe.networkBoost), double(certain));
            char voter[96];
            std::snprintf(voter, sizeof voter, R"({"type":21,"id":"vote_%s","qualityThreshold":%.6f})", recipe.name,
                          double(recipe.networkAskBelow));
            classifier = std::string(R"({"type":3,"id":"ens_)") + recipe.name + R"(","classifiers":[)" + means +
                         "," + classifier + R"(],"voter":)" + voter + "," + numbers + "}";
        } else if (!averaged.empty()) {
            // The networks of the other seeds, asked when no candidate of
            // the own one is certain above averagedAskBelow, give every
            // class a score (their candidate window the whole scale); each
            // candidate of the own network takes the mean of their scores.
            std::string members = classifier;
            for (size_t k = 0; k < averaged.size(); ++k) {
                std::string member = classifier;
                const std::string name = "network_" + std::to_string(k + 2);
                member.replace(member.find(R"("model_path":"network")"), 22, R"("model_path":")" + name + "\"");
                member.replace(member.find(R"("id":"net_)"), 10, R"("id":"net)" + std::to_string(k + 2) + "_");
                char quality[64];
                std::snprintf(quality, sizeof quality, R"("quality_threshold":%.9g)", 1.0);
                member.replace(member.find(R"("quality_threshold":)"), std::string::npos, std::string(quality) + "}");
                members += "," + member;
            }
            std::snprintf(numbers, sizeof numbers, R"("qualityBoost":1,"certaintyUpdate":%.9g,"averaged":true)",
                          double(trained.certain));
            char voter[96];
            std::snprintf(voter, sizeof voter, R"({"type":21,"id":"vote_%s","qualityThreshold":%.6f})", recipe.name,
                          double(recipe.averagedAskBelow));
            classifier = std::string(R"({"type":3,"id":"ens_)") + recipe.name + R"(","classifiers":[)" + members +
                         R"(],"voter":)" + voter + "," + numbers + "}";
        }
    }
    const std::string model =
        std::string(R"({"type":7,"id":")") + recipe.name + R"(","processor":{"type":22,"id":"proc_)" + recipe.name +
        R"(","classifier":)" + classifier + "}," +
        R"("dictionary":{"type":17,"id":"dict_)" + recipe.name + R"(","language":1,"dict":"words_)" + recipe.name +
        R"("},"charData":"metrics_)" + recipe.name + "\"}";
    writeFile(folder / "TarvicModel.json", model);
    if (recipe.network) writeFile(folder / "network", std::string(trained.stream.begin(), trained.stream.end()));
    for (size_t k = 0; k < averaged.size(); ++k) {
        writeFile(folder / ("network_" + std::to_string(k + 2)), std::string(averaged[k].begin(), averaged[k].end()));
    }
    if (!recipe.network || recipe.networkBoost > 0.0f)
        writeFile(folder / "means", std::string(meanBytes.begin(), meanBytes.end()));

    std::vector<uint8_t> blob;
    std::string error;
    if (!packModelFolder(folder.string(), blob, error)) {
        std::fprintf(stderr, "tarvic-models: %s\n", error.c_str());
        return 1;
    }
    fs::remove_all(folder);
    const fs::path out = outDir / (std::string("model_") + recipe.resourceSuffix + ".zzip");
    if (!writeFile(out, std::string(blob.begin(), blob.end()))) {
        std::fprintf(stderr, "tarvic-models: %s: cannot be written\n", out.string().c_str());
        return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", out.string().c_str(), blob.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seed = 2024;
    unsigned threads = 2;
    int epochs = 0;  // the recipe's
    std::vector<std::string> types;
    std::string wordsPath = "/usr/share/dict/american-english";
    std::string outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if ((arg == "--seed" || arg == "--threads" || arg == "--type" || arg == "--words" ||
                    arg == "--epochs" || arg == "--network" || arg == "--averaged-network") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--averaged-network") {
                std::ifstream stream(value, std::ios::binary);
                givenAveragedNetworks.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
                if (!stream || givenAveragedNetworks.back().empty()) {
                    std::fprintf(stderr, "tarvic-models: %s: cannot be read\n", value.c_str());
                    return 1;
                }
            } else if (arg == "--epochs") {
                epochs = int(std::clamp(std::strtol(value.c_str(), nullptr, 10), 1l, 1000l));
            } else if (arg == "--network") {
                std::ifstream stream(value, std::ios::binary);
                givenNetwork.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
                if (!stream || givenNetwork.empty()) {
                    std::fprintf(stderr, "tarvic-models: %s: cannot be read\n", value.c_str());
                    return 1;
                }
            } else if (arg == "--seed") {
                seed = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
            } else if (arg == "--threads") {
                threads = unsigned(std::max(1ul, std::strtoul(value.c_str(), nullptr, 10)));
            } else if (arg == "--type") {
                types.push_back(value);
            } else {
                wordsPath = value;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "tarvic-models: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else if (outDir.empty()) {
            outDir = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (outDir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (types.empty()) types = {"solvane_ocr", "general", "mrtd"};
    std::vector<std::string> words;
    std::ifstream in(wordsPath);
    if (!in) {
        std::fprintf(stderr, "tarvic-models: %s: cannot be read\n", wordsPath.c_str());
        return 1;
    }
    for (std::string w; std::getline(in, w);) {
        if (w.size() >= 2 && w.size() <= 12 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            words.push_back(w);
        }
    }
    qzx::setParallelWorkerCount(threads);
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    for (const std::string& type : types) {
        const ModelRecipe* recipe = findRecipe(type);
        if (!recipe) {
            std::fprintf(stderr, "tarvic-models: unknown document type %s\n", type.c_str());
            return 1;
        }
        // A font that does not open would drop out of the model unnoticed.
        for (const std::vector<std::string>* fonts : {&recipe->trainingFonts, &recipe->heldOutFonts}) {
            for (const std::string& file : *fonts) {
                if (!LineFont(file, 20).ok()) {
                    std::fprintf(stderr, "tarvic-models: cannot open the font %s of %s\n", file.c_str(), recipe->name);
                    return 1;
                }
            }
        }
        if (makeModel(*recipe, words, seed, epochs, outDir) != 0) return 1;
    }
    return 0;
}
