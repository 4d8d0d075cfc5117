// The committed Mrz model: it binds, the engine's pass reads the probe line
// as the numpy reference does, and it reads lines rendered by FreeType, clean
// and photographed.

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/MrzReadingVote.h"
#include "ocr/deep/networks/OcrNetworkPass.h"
#include "tests/ocr/deep/networks/ReadingComparison.h"
#include "ocr/deep/ReadingLines.h"
#include "tools/tarvic-models/EditDistance.h"
#include "tools/tarvic-models/TextRendering.h"
#include "tools/tarvic-models/ZoneText.h"

namespace ocr {
namespace {

const std::string kModels = std::string(KELVATRI_SOURCE_DIR) + "/resources/deep";
const std::string kProbe = std::string(KELVATRI_SOURCE_DIR) + "/tests/ocr/deep/networks/data/mrz_probe.pgm";

const DeepOcrNetwork& boundMrz() {
    const DeepOcrNetwork& n = deepOcrNetwork(DeepOcrModel::Mrz);
    EXPECT_TRUE(n.load(kModels.data(), kModels.size()));
    return n;
}

std::vector<std::string> readText(const DeepOcrNetwork& n, const cv::Mat& image) {
    DeepOcrDetections d = n.recognize(image, nullptr);
    std::vector<std::string> lines = readLines(groupLeaders(d));
    releaseTensorList(d);
    return lines;
}

// One line, at most one character wrong: the committed model reads the probe
// and every line below exactly; the one edit is the margin for a retrained
// model.
void expectLineRead(const std::vector<std::string>& got, const std::string& text) {
    ASSERT_EQ(got.size(), 1u) << text;
    EXPECT_LE(rendering::editDistance(got[0], text), 1u) << got[0] << " for " << text;
}

TEST(MrzOcrModel, CommittedModelGivesTheReferenceReadingOfTheProbe) {
    const DeepOcrNetwork& n = boundMrz();
    EXPECT_GE(reading::expectProbeReading(
                  DeepOcrModel::Mrz, "mrz", kModels + "/" + deepModelInfo(DeepModelId::Mrz).fileName + kModelFileExtension, kProbe,
                  std::string(KELVATRI_SOURCE_DIR) + "/tests/ocr/deep/networks/golden/mrz_committed_probe.txt"),
              16);
    const cv::Mat probe = cv::imread(kProbe, cv::IMREAD_GRAYSCALE);
    expectLineRead(readText(n, probe), "<<<<<<YPIFHRC<<D");
    releaseAllOcrNetworks();
}

TEST(MrzOcrModel, ReadsZoneLinesRenderedByAnotherRenderer) {
    const DeepOcrNetwork& n = boundMrz();
    struct Case {
        const char* text;
        int pixelSize;
        double blur;
    };
    const Case cases[] = {
        {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", 34, 0.0},
        {"L898902C36UTO7408122F1204159ZE184226B<<<<<10", 40, 0.8},
        {"I<UTOD231458907<<<<<<<<<<<<<<<", 48, 1.0},
    };
    for (const Case& c : cases) {
        rendering::LineFont font("/usr/share/fonts/opentype/ocr-b/OCRB.otf", c.pixelSize);
        ASSERT_TRUE(font.ok());
        rendering::RenderedLine line = font.render(rendering::utf32(c.text), c.pixelSize / 2);
        cv::Mat image = line.image;
        if (c.blur > 0) cv::GaussianBlur(image, image, cv::Size(), c.blur);
        expectLineRead(readText(n, image), c.text);
    }
    releaseAllOcrNetworks();
}

// Whole zones photographed at the hard end of what a phone gives: contrast
// down to a third, noise, down-scaling, tilt and keystone, JPEG. Each is read
// line for line exactly.
TEST(MrzOcrModel, ReadsPhotographedZones) {
    boundMrz();
    struct Case {
        uint32_t seed;  // of the zone's text and the noise
        int layout, pixelSize;
        double scale, contrast, noise, tilt, keystone, blur;
        int jpeg;
    };
    const Case cases[] = {
        {1000, 1, 30, 1.0, 0.34, 12.0, 1.0, 0.01, 0.5, 80},    // a third of the contrast
        {1001, 2, 26, 0.6, 0.8, 5.0, -1.0, 0.0, 0.6, 75},      // small: 0.6 of 26 pixels
        {1002, 3, 36, 0.8, 0.6, 20.0, 0.5, 0.01, 0.4, 70},     // noise of sigma 20
        {1003, 3, 34, 0.9, 0.9, 6.0, -2.5, 0.03, 1.1, 55},     // tilt, keystone, blur, JPEG 55
        {1004, 2, 30, 0.7, 0.5, 10.0, 2.0, -0.02, 0.8, 65},    // all of them, midway
        {1006, 2, 32, 0.75, 0.5, 12.0, 1.5, -0.02, 0.8, 65},
        {1008, 3, 30, 0.7, 0.45, 12.0, 1.0, 0.02, 0.7, 60},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        const std::vector<std::string> lines = rendering::zoneLines(rng, c.layout);
        rendering::LineFont font("/usr/share/fonts/opentype/ocr-b/OCRB.otf", c.pixelSize);
        ASSERT_TRUE(font.ok());
        rendering::RenderedLine zone = rendering::renderZone(font, c.pixelSize, lines, 1.6);
        rendering::PhotoConditions p;
        p.paper = 215, p.ink = 70, p.lightFalloff = 0.3, p.lightAngle = 0.7 * double(c.seed - 1000);
        p.keystoneX = c.keystone, p.keystoneY = -c.keystone / 2, p.tiltDegrees = c.tilt, p.blurSigma = c.blur;
        p.scale = c.scale, p.contrast = c.contrast, p.noiseSigma = c.noise, p.jpegQuality = c.jpeg;
        rendering::photograph(zone, p, rng);
        EXPECT_EQ(readImageLines(DeepOcrModel::Mrz, zone.image), lines) << "zone " << c.seed;
    }
    releaseAllOcrNetworks();
}

// Zones as the zone benchmark draws them (OCR-B regular or sharp, 22 to 44
// pixels, photographed under random conditions) that the network's pass alone
// misreads by a character or two: the engine's reading is unsure of them,
// reads them again (MrzReadingVote.h) and gets every line right.
TEST(MrzOcrModel, ReadsAgainTheZonesItIsUnsureOf) {
    boundMrz();
    struct Case {
        uint32_t seed;
        int layout;
        size_t passErrors;  // characters the pass alone reads wrong
    };
    for (const auto& [seed, layout, passErrors] : {Case{111, 1, 1}, Case{130, 2, 1}, Case{188, 3, 3}}) {
        std::mt19937 rng(seed * 31u + uint32_t(layout));
        const rendering::ZoneSample sample = rendering::zoneSample(rng, layout, int(seed % 2), false);
        EXPECT_EQ(readImageLines(DeepOcrModel::Mrz, sample.zone.image), sample.lines) << "zone " << seed;
        DeepOcrDetections pass =
            runOcrNetwork(DeepOcrModel::Mrz, extendToPaddedSize(DeepOcrModel::Mrz, sample.zone.image), nullptr);
        // The pass's own reading, before the zone's places settle it.
        const std::vector<std::string> once =
            lineTexts(layOutReading(DeepOcrModel::Mrz, sample.zone.image, pass));
        ASSERT_EQ(once.size(), sample.lines.size()) << "zone " << seed;
        size_t wrong = 0;
        for (size_t i = 0; i < once.size(); ++i) wrong += rendering::editDistance(once[i], sample.lines[i]);
        EXPECT_EQ(wrong, passErrors) << "zone " << seed;
    }
    releaseAllOcrNetworks();
}

// The 0-based `index`th zone of `layout` of zone_readrate's --seed=`seed`.
struct BenchZone {
    uint32_t seed;
    int layout, index;
};

void expectBenchZonesRead(std::initializer_list<BenchZone> zones) {
    for (const BenchZone& c : zones) {
        std::mt19937 rng(c.seed * 7919u + uint32_t(c.layout));
        rendering::ZoneSample sample;
        for (int z = 0; z <= c.index; ++z) sample = rendering::zoneSample(rng, c.layout, z % 2, false);
        EXPECT_EQ(readImageLines(DeepOcrModel::Mrz, sample.zone.image), sample.lines)
            << "seed " << c.seed << " layout " << c.layout << " zone " << c.index;
    }
}

// Zones of zone_readrate that the network reads with a letter at a digit's
// place (an O, at the first and the last place of a line among them, and an
// S at a check digit's): the zone's places make them digits
// (settleZoneLines).
TEST(MrzOcrModel, DigitPlacesReadAsLettersTakeTheDigit) {
    boundMrz();
    expectBenchZonesRead({{2, 3, 63}, {4, 1, 77}, {4, 3, 42}, {4, 2, 28}});
    releaseAllOcrNetworks();
}

// The zone the ocr example's check reads (examples/ocr/TestImages.cpp): the
// engine's voted reading, laid out but not yet settled, has an O at a digit's
// place, which the zone's places make the digit.
TEST(MrzOcrModel, TheExamplesZoneNeedsItsPlacesSettled) {
    boundMrz();
    std::mt19937 rng(2u * 7919u + 3u);
    rendering::ZoneSample sample;
    for (int z = 0; z <= 63; ++z) sample = rendering::zoneSample(rng, 3, z % 2, false);
    DeepOcrDetections voted =
        deepOcrNetwork(DeepOcrModel::Mrz).recognize(extendToPaddedSize(DeepOcrModel::Mrz, sample.zone.image), nullptr);
    const std::vector<std::string> unsettled = lineTexts(layOutReading(DeepOcrModel::Mrz, sample.zone.image, voted));
    ASSERT_EQ(unsettled.size(), sample.lines.size());
    std::string misread;
    for (size_t l = 0; l < unsettled.size(); ++l) {
        ASSERT_EQ(unsettled[l].size(), sample.lines[l].size());
        for (size_t i = 0; i < unsettled[l].size(); ++i)
            if (unsettled[l][i] != sample.lines[l][i]) misread += {unsettled[l][i], sample.lines[l][i], ' '};
    }
    EXPECT_EQ(misread, "O0 ");  // read O where 0 stands
    EXPECT_EQ(readImageLines(DeepOcrModel::Mrz, sample.zone.image), sample.lines);
    releaseAllOcrNetworks();
}

// Zones whose U of a name reads 0, or whose sex M reads H, with the right
// reading scored below the decoder's threshold: kept as a member
// (kMrzMemberScore), the place takes it.
TEST(MrzOcrModel, PlacesTakeMembersScoredBelowTheThreshold) {
    EXPECT_EQ(kMrzMemberScore, 0.01f);
    boundMrz();
    expectBenchZonesRead({{2, 2, 52}, {3, 3, 78}, {4, 3, 20}});
    releaseAllOcrNetworks();
}

}  // namespace
}  // namespace ocr
