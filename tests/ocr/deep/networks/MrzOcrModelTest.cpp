// The committed Mrz model: it binds, the engine's pass reads the probe line
// as the numpy reference does, and it reads lines rendered by FreeType.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "tests/ocr/deep/networks/ReadingComparison.h"
#include "tools/deep-ocr-models/DetectionLines.h"
#include "tools/tarvic-models/EditDistance.h"
#include "tools/tarvic-models/TextRendering.h"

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
    std::vector<std::string> lines = deepmodels::readLines(deepmodels::groupLeaders(d));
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
                  n, "mrz", kModels + "/" + deepModelInfo(DeepModelId::Mrz).fileName + kModelFileExtension, kProbe,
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

}  // namespace
}  // namespace ocr
