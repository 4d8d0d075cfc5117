// tarvic-models: makes the classic engine's model archives from fonts.
//
// Renders lines of text with Debian fonts at several sizes, distorts them
// (rotation, blur, noise, erosion or dilation, JPEG), runs each through the
// engine's own image processing and segmenter, labels the characters it cuts
// by the glyphs they cover, and extracts their features with the model's own
// feature extractor. A class is the mean of one character in one font at
// small (up to 22 px) or larger sizes; the character metrics are the medians
// of the labelled boxes. The score scale
// and the certainty threshold are calibrated on renders in sizes the model is
// not made from, so that a certain candidate is right at least 95 % of the
// time, counting characters cut across touching glyphs (lines drawn tighter
// than the font spaces them) as wrong. Glyphs drawn in several pieces are
// classes of the union of their pieces, as the joiner classifies them; their
// means that come too close to other characters on the held-out renders are
// dropped. Everything is seeded: the same seed gives the same archives.
//
//   tarvic-models [--seed N] [--threads N] [--type NAME]... [--words FILE] OUT_DIR
//
// Writes OUT_DIR/model_<name>.zzip for each type and prints what it measured.

#include <algorithm>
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

#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"
#include "ocr/result/NameTables.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/TarvicSegmenter.h"
#include "ocr/tarvic/models/CharNormalizer.h"
#include "ocr/tarvic/models/FeatureExtractor.h"
#include "ocr/tarvic/models/ModelArchive.h"
#include "ocr/vexnet/WordStream.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"

namespace fs = std::filesystem;
using namespace ocr;
using namespace ocr::rendering;

namespace {

const char* const kUsage =
    "usage: tarvic-models [--seed N] [--threads N] [--type NAME]... [--words FILE] OUT_DIR\n"
    "  OUT_DIR       folder that receives model_<name>.zzip for each type\n"
    "  --seed N      seed of every random choice (default 2024)\n"
    "  --threads N   worker threads (default 2; the archives do not depend on it)\n"
    "  --type NAME   a document type to make (solvane_ocr, general, mrtd; default all three)\n"
    "  --words FILE  word list for the dictionary and the training text (default /usr/share/dict/american-english)\n"
    "  -h, --help    print this help\n";

struct Sample {
    char32_t code;
    int font;
    std::vector<float> features;
    float ratio;
    float heightShare;
};

std::unique_ptr<DirectionHistogramFeatures> makeExtractor() {
    auto normalizer = std::make_unique<CharNormalizer>();
    normalizer->dim = kNormalizerDim;
    normalizer->padding = kNormalizerPadding;
    normalizer->margin = 0.0f;
    normalizer->useSquaring = false;
    normalizer->useProcessed = true;
    auto extractor = std::make_unique<DirectionHistogramFeatures>();
    extractor->normalizer = std::move(normalizer);
    extractor->blockDim = kBlockDim;
    extractor->setDirections(1);
    return extractor;
}

/// A line of training text: words of the word list and random characters of
/// the charset.
std::u32string trainingText(const ModelRecipe& recipe, const std::vector<std::string>& words, std::mt19937& rng) {
    std::uniform_int_distribution<size_t> pick(0, recipe.charset.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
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
void collectSamples(const RenderedLine& line, int font, const std::u32string& charset, const FeatureExtractor& extractor,
                    bool touching, std::vector<Sample>& out) {
    TarvicImageSet images(line.image, line.image, line.image);
    TarvicEngineOptions options;
    OcrEngineDelegate delegate;
    if (!AdvancedImageProcessor::process(images, options, &delegate)) return;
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
        // Pieces of glyphs drawn in several parts are not classes of their own.
        if (!best || bestIou < 0.6 || charset.find(best->code) == std::u32string::npos || isJoinedGlyph(best->code)) {
            continue;
        }
        add(best->code, c->box_);
    }
}

std::vector<Sample> renderSamples(const ModelRecipe& recipe, const std::vector<std::string>& fonts,
                                  const std::vector<int>& sizes, int linesPerSize,
                                  const std::vector<std::string>& words, uint32_t seed, bool tight = false) {
    const FeatureExtractor& extractor = *makeExtractor().release();
    std::vector<std::vector<Sample>> perFont(fonts.size());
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
                    distort(line, randomDistortion(rng, 3.0, size / 24.0, 10.0, true, 40), rng);
                    std::vector<Sample> samples;
                    collectSamples(line, int(f) * 2 + (size > 22 ? 1 : 0), recipe.charset, extractor, tight, samples);
                    for (Sample& sample : samples) {
                        if (!tight || sample.code == kTouchingPair) perFont[f].push_back(std::move(sample));
                    }
                }
            }
        }
    });
    delete &extractor;
    std::vector<Sample> all;
    for (auto& v : perFont) std::move(v.begin(), v.end(), std::back_inserter(all));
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

struct Classes {
    std::vector<std::pair<char32_t, int>> keys;  // (code, training font × 2 + large size)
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

/// Drops the means of glyphs drawn in several pieces that, on held-out
/// renders, come within `margin` of samples of other characters (closer than
/// `margin` beyond those samples' own nearest class) more often than they are
/// the nearest class of their own samples: a '!' whose dot has run into the
/// stem reads like an 'I', and every thin stem would be offered as '!'.
Classes pruneJoinedGlyphs(const Classes& classes, const std::vector<Sample>& heldOut, float margin) {
    std::vector<int> wins(classes.keys.size(), 0), steals(classes.keys.size(), 0);
    std::vector<std::vector<int>> perSample(heldOut.size());
    qzx::parallelForBlocks(heldOut.size(), [&](unsigned, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const Sample& s = heldOut[k];
            size_t best = 0;
            float bestD = INFINITY, ownD = INFINITY;
            std::vector<std::pair<float, size_t>> joined;
            for (size_t i = 0; i < classes.means.size(); ++i) {
                const float d = squaredDistance(classes.means[i], s.features);
                const char32_t code = classes.keys[i].first;
                if (d < bestD) bestD = d, best = i;
                if (code == s.code) ownD = std::min(ownD, d);
                else if (isJoinedGlyph(code)) joined.push_back({d, i});
            }
            // Encoded: the nearest class when right, else -1; then the near joined classes.
            perSample[k].push_back(classes.keys[best].first == s.code ? int(best) : -1);
            for (const auto& [d, i] : joined) {
                if (d <= ownD + margin) perSample[k].push_back(int(i));
            }
        }
    });
    for (const std::vector<int>& list : perSample) {
        if (list[0] >= 0) ++wins[size_t(list[0])];
        for (size_t j = 1; j < list.size(); ++j) ++steals[size_t(list[j])];
    }
    Classes kept;
    std::map<char32_t, std::pair<int, int>> report;  // code: (kept, dropped)
    for (size_t i = 0; i < classes.keys.size(); ++i) {
        const char32_t code = classes.keys[i].first;
        if (isJoinedGlyph(code) && steals[i] > wins[i]) {
            ++report[code].second;
            continue;
        }
        if (isJoinedGlyph(code)) ++report[code].first;
        kept.keys.push_back(classes.keys[i]);
        kept.means.push_back(classes.means[i]);
    }
    std::printf("means of glyphs in several pieces kept/dropped:");
    for (const auto& [code, counts] : report) std::printf(" %s %d/%d", utf8(code).c_str(), counts.first, counts.second);
    std::printf("\n");
    return kept;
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

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

int makeModel(const ModelRecipe& recipe, const std::vector<std::string>& words, uint32_t seed,
              const fs::path& outDir) {
    std::printf("== %s (document type %d)\n", recipe.name, recipe.documentType);
    const std::vector<Sample> training =
        renderSamples(recipe, recipe.trainingFonts, recipe.trainingSizes, recipe.linesPerSize, words, seed);
    const std::vector<Sample> heldOut =
        renderSamples(recipe, recipe.trainingFonts, recipe.heldOutSizes, recipe.linesPerSize / 2, words, seed + 1);
    const Classes allClasses = classMeans(training);
    // Score scale: all but the farthest percent of right matches score above
    // 0.2.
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
    const float maxError = quantile(0.99) / 0.8f;
    const Classes classes = pruneJoinedGlyphs(allClasses, heldOut, 0.01f * maxError);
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
    if (recipe.calibrateOnTouchingPairs) {
        const std::vector<Sample> touching = renderSamples(recipe, recipe.trainingFonts, recipe.heldOutSizes,
                                                           recipe.linesPerSize / 4, words, seed + 2, true);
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

    // Character metrics: medians per character.
    std::map<char32_t, std::vector<float>> ratios, shares;
    for (const Sample& s : training) ratios[s.code].push_back(s.ratio), shares[s.code].push_back(s.heightShare);

    const fs::path folder = outDir / (std::string("model_") + recipe.resourceSuffix + ".folder");
    fs::create_directories(folder);
    std::string charData;
    for (const auto& [code, list] : ratios) {
        if (!charData.empty()) charData += ",";
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, R"({"code":%u,"font":255,"ratio":%.4f,"pointSizePct":%.4f})",
                      unsigned(code), double(median(list)), double(median(shares[code])));
        charData += buffer;
    }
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
        classJson += "{\"code\":" + std::to_string(unsigned(classes.keys[i].first)) + ",\"font\":0}";
        for (float v : classes.means[i]) vexnet::appendFloat(meanBytes, v);
    }
    const size_t featureCount = classes.means.empty() ? 0 : classes.means[0].size();
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  R"("maxError":%.9g,"certainThreshold":%.9g,"candidateQualityThreshold":%.9g,"classNmr":%zu)",
                  double(maxError), double(certain), double(kCandidateQualityThreshold), classes.keys.size());
    const std::string model =
        std::string(R"({"type":7,"id":")") + recipe.name + R"(","processor":{"type":22,"id":"proc_)" + recipe.name +
        R"(","classifier":{"type":0,"id":"ncm_)" + recipe.name + R"(","path":"means","classesNmr":)" +
        std::to_string(classes.keys.size()) + R"(,"featuresNmr":)" + std::to_string(featureCount) +
        R"(,"classes":[)" + classJson + R"(],"featureExtractor":{"type":1,"id":"dh","normalizer":{"type":14,)" +
        R"("id":"norm","dim":)" + std::to_string(kNormalizerDim) + R"(,"padding":)" +
        std::to_string(kNormalizerPadding) + R"(,"margin":0.0,"useSquaring":false,"useProcessed":true},)" +
        R"("blockDim":)" + std::to_string(kBlockDim) + R"(,"directions":1},)" + numbers + "}}," +
        R"("dictionary":{"type":17,"id":"dict_)" + recipe.name + R"(","language":1,"dict":"words_)" + recipe.name +
        R"("},"charData":"metrics_)" + recipe.name + "\"}";
    writeFile(folder / "TarvicModel.json", model);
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
    std::vector<std::string> types;
    std::string wordsPath = "/usr/share/dict/american-english";
    std::string outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if ((arg == "--seed" || arg == "--threads" || arg == "--type" || arg == "--words") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--seed") seed = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
            else if (arg == "--threads") threads = unsigned(std::max(1ul, std::strtoul(value.c_str(), nullptr, 10)));
            else if (arg == "--type") types.push_back(value);
            else wordsPath = value;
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
        if (makeModel(*recipe, words, seed, outDir) != 0) return 1;
    }
    return 0;
}
