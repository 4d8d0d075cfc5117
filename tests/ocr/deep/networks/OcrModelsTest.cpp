// The committed General, IdDocument and PaymentCard models: each binds, the
// engine's pass gives the numpy reference's reading of the model's probe
// line (and the recorded one), and it reads lines rendered by FreeType about
// as well as the notes beside the models say.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>


#include "ocr/deep/DeepOcrNetwork.h"
#include "tests/ocr/deep/networks/ReadingComparison.h"
#include "ocr/deep/ReadingLines.h"
#include "tools/tarvic-models/EditDistance.h"
#include "tools/tarvic-models/TextRendering.h"

namespace ocr {
namespace ocr_models_test {

const std::string kSource = KELVATRI_SOURCE_DIR;
const std::string kModels = kSource + "/resources/deep";

struct Model {
    DeepOcrModel model;
    const char* network;  // the reference's and the data files' name
    int probeGroups;      // characters the model reads on its probe, at least
};

// The probes pin the pass against the reference on real weights; the counts
// are the characters the committed models read on them (the golden readings
// pin the rest).
const Model kModelsUnderTest[] = {
    {DeepOcrModel::General, "general", 15},
    {DeepOcrModel::IdDocument, "iddocument", 14},
    {DeepOcrModel::PaymentCard, "paymentcard", 5},
};

std::string readText(const DeepOcrNetwork& n, const cv::Mat& image) {
    DeepOcrDetections d = n.recognize(image, nullptr);
    std::string text;
    for (const std::string& line : readLines(groupLeaders(d))) text += line;
    releaseTensorList(d);
    return text;
}

TEST(OcrModels, CommittedModelsGiveTheReferenceReadingOfTheirProbes) {
    for (const Model& m : kModelsUnderTest) {
        SCOPED_TRACE(m.network);
        const DeepOcrNetwork& n = deepOcrNetwork(m.model);
        ASSERT_TRUE(n.load(kModels.data(), kModels.size()));
        const std::string probe = kSource + "/tests/ocr/deep/networks/data/" + m.network + "_probe.pgm";
        EXPECT_GE(reading::expectProbeReading(
                      m.model, m.network, kModels + "/" + deepModelInfo(m.model).fileName + kModelFileExtension, probe,
                      kSource + "/tests/ocr/deep/networks/golden/" + m.network + "_committed_probe.txt"),
                  m.probeGroups);
    }
    releaseAllOcrNetworks();
}

TEST(OcrModels, ReadLinesRenderedByAnotherRenderer) {
    struct Case {
        DeepOcrModel model;
        const char* text;
        const char* font;
        int pixelSize;
        // Edits allowed against the text without spaces: both models read
        // their lines exactly; the card line keeps one edit of margin for a
        // retrained model.
        size_t edits;
    };
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const Case cases[] = {
        {DeepOcrModel::IdDocument, "MARTIN ANNA 12.03.1985", "DejaVuSans.ttf", 40, 0},
        {DeepOcrModel::PaymentCard, "4532 0151 1283 0366", "DejaVuSansMono-Bold.ttf", 44, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DeepOcrNetwork& n = deepOcrNetwork(c.model);
        ASSERT_TRUE(n.load(kModels.data(), kModels.size()));
        rendering::LineFont font(dejavu + c.font, c.pixelSize);
        ASSERT_TRUE(font.ok());
        rendering::RenderedLine line = font.render(rendering::utf32(c.text), c.pixelSize / 2);
        std::string want = c.text;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        const std::string got = readText(n, line.image);
        EXPECT_FALSE(got.empty());
        EXPECT_LE(rendering::editDistance(got, want), c.edits) << got << " (" << want.size() << " characters)";
    }
    releaseAllOcrNetworks();
}

// A card line whose size is not 16k + 1 is padded; black padding puts a hard
// dark corner right of the last character, which the PaymentCard network read
// as a 'J', '.' or '-' after the text on almost every such line. Extended by
// its own edge pixels the line reads exactly.
TEST(OcrModels, PaymentCardReadsCardLinesExtendedByTheirEdges) {
    struct Case {
        const char* font;
        const char* text;
        int pixelSize;
        int margin;
    };
    const Case cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "4532 0151 1283 0366", 40, 4},
        {"/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf", "5412 7534 0021 9987", 45, 10},
        {"/usr/share/fonts/truetype/ocr-a/OCRA.ttf", "5412 7534 0021 9987", 35, 4},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "12/28", 40, 10},
        {"/usr/share/fonts/truetype/ocr-a/OCRA.ttf", "JOHN SMITH", 45, 4},
    };
    const DeepOcrNetwork& n = deepOcrNetwork(DeepOcrModel::PaymentCard);
    ASSERT_TRUE(n.load(kModels.data(), kModels.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + c.font);
        rendering::LineFont font(c.font, c.pixelSize);
        ASSERT_TRUE(font.ok());
        const rendering::RenderedLine line = font.render(rendering::utf32(c.text), c.margin);
        ASSERT_NE(ocrPaddedSize(DeepOcrModel::PaymentCard, line.image.rows, line.image.cols).rows,
                  uint32_t(line.image.rows));
        std::string want = c.text;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        const std::vector<std::string> got = readImageLines(DeepOcrModel::PaymentCard, line.image);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], want);
    }
    releaseAllOcrNetworks();
}

}  // namespace ocr_models_test
}  // namespace ocr
