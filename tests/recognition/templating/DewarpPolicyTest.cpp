/*
 * Checks how each scaling policy turns a document's location into a target height in pixels, and
 * how a processor group prepares its list. The height cases share one slanted document and vary
 * only the policy and the region's height. The group cases call initialize, which refuses a group
 * without a usable processor and otherwise drops null entries and sorts the rest.
 */
#include "recognition/templating/DewarpPolicy.h"

#include <gtest/gtest.h>

#include "recognition/templating/ProcessorGroup.h"
#include "tests/recognition/RecognitionFakes.h"

namespace qzx::templating {
namespace {

using namespace dewarpPolicies;

// Left side 300 px, right side 200 px (3-4-5 triangles), 1.5 inch tall.
QuadWithSizeDetectorResult document() {
    QuadWithSizeDetectorResult r;
    // Corners are given as upper left, upper right, lower left, lower right. The left side spans
    // (180, 240) and the right side (120, 160), hence 300 and 200.
    r.detectionLocation_ = Quadrangle({10, 10}, {610, 10}, {190, 250}, {730, 170});
    r.physicalHeightInInches_ = 1.5f;
    return r;
}

struct HeightCase {
    const char* name;
    DewarpPolicy policy;
    // Height of the region as a fraction of the document's height.
    float locH;
    std::int32_t expected;
};

// When the limits of NoUpScaling cross, the minimum wins: 50 is below the maximum of 300 and is
// still raised to 400.
TEST(DewarpPolicy, HeightForEveryPolicy) {
    const HeightCase cases[] = {
        {"none", std::monostate{}, 0.5f, 0},
        {"fixed", Fixed{123}, 0.5f, 123},
        // min(round(300 * 0.25), round(200 * 0.25)) = min(75, 50)
        {"noUpScaling inside", NoUpScaling{400, 10}, 0.25f, 50},
        {"noUpScaling max", NoUpScaling{40, 10}, 0.25f, 40},
        {"noUpScaling min", NoUpScaling{400, 60}, 0.25f, 60},
        {"noUpScaling crossed limits", NoUpScaling{300, 400}, 0.25f, 400},
        // 200 * 0.0125 = 2.5 rounds away from zero
        {"noUpScaling half", NoUpScaling{400, 0}, 0.0125f, 3},
        // 1.5 * 300 * 0.25 = 112.5
        {"dpi", DPIBased{300}, 0.25f, 113},
        // n = min(0.5*300, 0.5*200) = 100; e = round(100*40/(0.5*500)) = 16 in [13, 45]
        {"auto inside", AutomaticScaling{40.0f, 1}, 0.5f, 100},
        // e = round(100*200/250) = 80 > 45: 100*45/80 = 56.25
        {"auto above", AutomaticScaling{200.0f, 1}, 0.5f, 56},
        // e = round(100*10/250) = 4 < 13: 100*13/4 = 325
        {"auto below", AutomaticScaling{10.0f, 1}, 0.5f, 325},
        // network without bounds: unscaled
        {"auto unbounded", AutomaticScaling{200.0f, 0}, 0.5f, 100},
        // e = round(0.4) = 0: unscaled
        {"auto zero e", AutomaticScaling{1.0f, 1}, 0.5f, 100},
        {"auto zero location", AutomaticScaling{40.0f, 1}, 0.0f, 0},
        {"auto bad model", AutomaticScaling{200.0f, 250}, 0.5f, 100},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(computeDewarpHeight(c.policy, document(), cv::Rect_<float>(0.1f, 0.2f, 0.3f, c.locH)), c.expected);
    }
}

TEST(DewarpPolicy, AutomaticScalingGuards) {
    const ocr::DeepOcrInputGeometry bounds{0, 0, 13, 45};
    // A bound of -1 is no bound: a size of 10 gives e = 4 and the height stays 100, while the
    // upper bound still cuts 100 to 56.
    const ocr::DeepOcrInputGeometry onlyMax{0, 0, -1, 45};
    EXPECT_EQ(automaticScalingHeight(-0.5f, 300, 200, 40, bounds), 0);
    // Ordered comparisons with NaN are false, so a plain test for values below zero would not
    // catch this input.
    EXPECT_EQ(automaticScalingHeight(std::nanf(""), 300, 200, 40, bounds), 0);
    EXPECT_EQ(automaticScalingHeight(0.5f, 300, 200, 10, onlyMax), 100);
    EXPECT_EQ(automaticScalingHeight(0.5f, 300, 200, 200, onlyMax), 56);
}

TEST(ProcessorGroup, WithoutProcessorsRefused) {
    ProcessorGroup empty({0, 0, 1, 1}, Fixed{10}, {});
    EXPECT_FALSE(empty.initialize());
    // A list holding nothing but null counts as empty.
    ProcessorGroup onlyNull({0, 0, 1, 1}, Fixed{10}, {nullptr});
    EXPECT_FALSE(onlyNull.initialize());
    EXPECT_EQ(onlyNull.firstProcessor(), nullptr);
}

TEST(ProcessorGroup, SortsParserGroupsFirst) {
    fakes::ScriptedProcessorEntity image, parser;
    image.type = processor::ProcessorType::ImageReturn;
    // The parser is listed last, after a null entry, so both the dropping and the sorting show in
    // the result.
    ProcessorGroup group({0, 0, 1, 1}, Fixed{10}, {&image, nullptr, &parser});
    ASSERT_TRUE(group.initialize());
    ASSERT_EQ(group.processors().size(), 2u);
    EXPECT_EQ(group.processors()[0], &parser);
    EXPECT_EQ(group.processors()[1], &image);
    EXPECT_TRUE(parser.isInUse());
}

}  // namespace
}  // namespace qzx::templating
