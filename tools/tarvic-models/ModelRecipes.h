#pragma once
// What each classic model is made from: its characters, the fonts and sizes
// it is rendered in, and the fonts and sizes held out to measure it. The
// model tool and the engine's tests share these lists.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ocr::rendering {

/// Feature extractor of the class means: 22-pixel normalised characters in
/// 4 × 4 blocks of 8 direction bins.
inline constexpr int kNormalizerDim = 20;
inline constexpr int kNormalizerPadding = 1;
inline constexpr int kBlockDim = 5;
inline constexpr float kCandidateQualityThreshold = 0.15f;
/// Input of the network: the character scaled into 22 pixels with a border
/// of 1, ink 1 and paper 0.
inline constexpr int kNetworkNormalizerDim = 22;
inline constexpr int kNetworkNormalizerPadding = 1;
/// Candidates of the network within this score of the best.
inline constexpr float kNetworkQualityThreshold = 0.3f;

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kLiberation = "/usr/share/fonts/truetype/liberation/";
inline const std::string kUrw = "/usr/share/fonts/opentype/urw-base35/";
inline const std::string kOcrB = "/usr/share/fonts/opentype/ocr-b/";
inline const std::string kOcrA = "/usr/share/fonts/truetype/ocr-a/";

struct ModelRecipe {
    const char* name;
    int documentType;
    /// The resource is model_<resourceSuffix>.
    const char* resourceSuffix;
    std::u32string charset;
    std::vector<std::string> trainingFonts;
    std::vector<int> trainingSizes;
    std::vector<int> heldOutSizes;
    /// Fonts never rendered for the model.
    std::vector<std::string> heldOutFonts;
    int linesPerSize;
    size_t lineLength;
    bool useWords;
    bool spaces;
    /// The certainty threshold also leaves touching pairs uncertain.
    bool calibrateOnTouchingPairs;
    /// A small network on the normalised character image (trained by
    /// train_network.py) classifies: alone for the zone model, in an ensemble
    /// with the class means for the printed ones (`networkBoost`). Alone, the
    /// printed network reads fewer fields exactly through the whole chain
    /// than the means, the zone network more zones (measured.txt).
    bool network;
    /// Lines are segmented and measured without the advanced image
    /// processing, as the zone reader reads them.
    bool unprocessedSamples;
    /// Lines are photographed (paper and ink tones, light falling off,
    /// perspective, tilt, blur, down-scaling, low contrast, strong noise,
    /// JPEG) instead of distorted, as `photoCycle` says.
    bool photographed = false;
    /// Passes of the network's training unless --epochs says otherwise.
    int networkEpochs = 2;
    /// Of every `photoCycle` lines, all but the first are photographed
    /// (2: every other line).
    int photoCycle = 2;
    /// Above 0 the class means stay the classifier and the network only
    /// raises the scores of their candidates that it names as well, by this
    /// share of its own score (an ensemble).
    float networkBoost = 0.0f;
    /// The ensemble asks the network only when no candidate of the means is
    /// certain above this score.
    float networkAskBelow = 1.0f;
    /// Groups of characters (apart by '|') that share one output of the
    /// network, the mean of theirs (tieOutputs in main.cpp).
    std::u32string networkTies;
    /// The share of lines that are lines of machine-readable zones
    /// (ZoneText.h: fillers, digits and letters as the three layouts set
    /// them) instead of random characters of the charset.
    double zoneTextShare = 0;
    /// Zone pages (document type 11) are rewritten with each of the engine's
    /// reading gains in turn (kZoneReadingGains), a block of `photoCycle`
    /// lines per gain, instead of the archive's gain alone: the network then
    /// knows the glyphs as every read of a zone's page smooths them.
    bool readingGainSamples = false;
    /// The last photographed line of every `photoCycle` lines takes its
    /// noise and contrast from the harder half of their ranges (noise sigma
    /// 10 to 20, contrast a third to two thirds), where zones are misread.
    bool hardPhotographs = false;
    /// Seeds of further networks of this recipe (each the network a whole
    /// run with that seed trains) that the archive carries beside its own
    /// (entries network_2, network_3, ...): a character that its own
    /// network reads with no candidate certain above averagedAskBelow takes
    /// the mean of their scores (averaging the seeds' noise out).
    std::vector<uint32_t> averagedSeeds{};
    float averagedAskBelow = 1.0f;
};

/// Glyphs drawn in several pieces (dots, bars, accents). The segmenter cuts
/// them apart and the joiner classifies the union of the pieces' boxes, so
/// their classes are made from that union.
inline const std::u32string kJoinedGlyphs = U"ij!?:;=\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00F7";

/// Letters, digits and the punctuation of printed fields.
inline const std::u32string kPrintedCharset =
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghklmnopqrstuvwxyz0123456789.,-/()@+&#'*<>_$" + kJoinedGlyphs;

inline const std::vector<std::string> kPrintedTrainingFonts = {
    kDejaVu + "DejaVuSans.ttf",           kDejaVu + "DejaVuSans-Bold.ttf",
    kDejaVu + "DejaVuSansMono.ttf",       kDejaVu + "DejaVuSerif.ttf",
    kDejaVu + "DejaVuSansCondensed.ttf",  kLiberation + "LiberationSerif-Regular.ttf",
    kLiberation + "LiberationMono-Regular.ttf", kLiberation + "LiberationSans-Bold.ttf",
    kUrw + "NimbusSans-Regular.otf",      kUrw + "NimbusRoman-Regular.otf",
    kUrw + "NimbusMonoPS-Regular.otf",    kUrw + "URWGothic-Book.otf",
    kOcrB + "OCRB.otf",
    kOcrA + "OCRA.ttf",                   kUrw + "C059-Roman.otf",
    kUrw + "URWBookman-Light.otf",        kDejaVu + "DejaVuSerifCondensed.ttf",
    kLiberation + "LiberationSerif-Bold.ttf",
};

inline const std::vector<ModelRecipe>& modelRecipes() {
    static const std::vector<ModelRecipe> recipes = {
        {"solvane_ocr", 15, "general_solvane_ocr", kPrintedCharset, kPrintedTrainingFonts,
         {12, 14, 16, 20, 24, 28, 32, 40, 48}, {22, 26, 30, 36, 44},
         {kLiberation + "LiberationSans-Regular.ttf", kUrw + "P052-Roman.otf", kUrw + "NimbusSansNarrow-Regular.otf"},
         24, 28, true, true, true, true, false, false, 20, 2, 0.1f, 1.0f, U"IJil1|Oo0"},
        {"general", 14, "general", kPrintedCharset, kPrintedTrainingFonts,
         {12, 14, 16, 20, 24, 28, 32, 40, 48}, {22, 26, 30, 36, 44},
         {kLiberation + "LiberationSans-Regular.ttf", kUrw + "P052-Roman.otf", kUrw + "NimbusSansNarrow-Regular.otf"},
         24, 28, true, true, true, true, false, false, 20, 2, 0.1f, 1.0f, U"IJil1|Oo0"},
        {"mrtd", 11, "mrtd", U"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<",
         {kOcrB + "OCRB.otf", kOcrB + "OCRBL.otf", kOcrB + "OCRBS.otf"},
         {14, 16, 20, 24, 28, 32, 40, 48}, {22, 26, 30, 36, 44}, {kOcrB + "OCRBX.otf"}, 360, 30, false, false, false, true,
         true, true, 20, 3, 0.0f, 1.0f, U"", 2.0 / 3.0, true, true, {2026, 2027}, 0.999f},
    };
    return recipes;
}

inline const ModelRecipe* findRecipe(const std::string& name) {
    for (const ModelRecipe& recipe : modelRecipes()) {
        if (name == recipe.name) return &recipe;
    }
    return nullptr;
}

}  // namespace ocr::rendering
