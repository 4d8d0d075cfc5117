/*
 * Checks that dewarp parameters can print themselves as C++ statements that rebuild them, and that
 * they share ownership of their colour converter. The printing goes through the log, so a
 * temporary sink gathers the text and headers of one printAsCode call for comparison. The header
 * text is compared too, which makes it part of the expected output.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/imaging/DewarpParams.h"
#include "core/runtime/Log.h"

namespace {

// Collects what printAsCode writes, with the line number of each header.
struct CapturedCode {
    std::string text;
    std::vector<std::string> headers;
};

CapturedCode print(const mv::DewarpParams& params, const char* name) {
    CapturedCode out;
    // The sink writes into a local through a reference, so it has to be removed before this
    // function returns.
    qzx::setLogSink([&out](qzx::LogLevel level, const std::string& header, const std::string& message) {
        EXPECT_EQ(level, 0);
        out.headers.push_back(header);
        out.text += message;
    });
    params.printAsCode(name);
    qzx::setLogSink(nullptr);
    return out;
}

TEST(DewarpParams, DefaultsPrintAsCode) {
    const Ref<mv::AdapContrastDewarpParams> p(new mv::AdapContrastDewarpParams());
    EXPECT_EQ(p->binarizationType(), 2);
    // The half-sizes stay at -1 until a dewarp computes them or the caller sets them.
    EXPECT_EQ(p->avgPatchSize(), cv::Size(-1, -1));
    const CapturedCode code = print(*p, "p");
    EXPECT_EQ(code.text,
              "Ref<mv::PixelConverter> converter(NULL);\n"
              "p->setColorConverter(converter);\n"
              "p->setUseAdaptiveThreshold(false);\n"
              "p->setAvgPercPatchSize(0.040000f);\n"
              "p->setStdPercPatchSize(0.040000f);\n"
              "p->setSubsampleFactor(6);\n"
              "p->setAtanOffset(0.150000f);\n"
              "p->setAtanSlope(11.000000f);\n"
              "p->setCutoffPercOffset(0.500000f);\n"
              "p->setCutoffSlope(0.100000f);\n"
              "p->setMinAllowedStdMax(0.000000f);\n"
              "p->setMaxAllowedStdMax(1.000000f);\n"
              "p->setSauvolaK(0.000000f);\n");
    // Each of the 13 statements is a log call of its own, so there is one header per statement.
    ASSERT_EQ(code.headers.size(), 13u);
    EXPECT_EQ(code.headers[0], "[V] func [line::94]");
    EXPECT_EQ(code.headers[1], "[V] func [line::96]");
    EXPECT_EQ(code.headers[12], "[V] func [line::184]");
}

TEST(DewarpParams, ConverterAndSettingsPrintAsCode) {
    Ref<mv::PixelConverter> converter(new mv::MultiplicativePixelConverter(31, 142, 74, 0, nullptr));
    const Ref<mv::AdapContrastDewarpParams> p(new mv::AdapContrastDewarpParams());
    p->setColorConverter(converter);
    p->setUseAdaptiveThreshold(true);
    p->setSubsampleFactor(4);
    p->setAtanSlope(2.5f);
    const CapturedCode code = print(*p, "mrz");
    const std::string head =
              "\nRef<mv::PixelConverter> converter(new mv::MultiplicativePixelConverter(31, 142, 74, 0, NULL));\n"
              "mrz->setColorConverter(converter);\n"
              "mrz->setUseAdaptiveThreshold(true);\n"
              "mrz->setAvgPercPatchSize(0.040000f);\n"
              "mrz->setStdPercPatchSize(0.040000f);\n";
    EXPECT_EQ(code.text.substr(0, head.size()), head);
    EXPECT_NE(code.text.find("mrz->setSubsampleFactor(4);\nmrz->setAtanOffset(0.150000f);\nmrz->setAtanSlope(2.500000f);\n"),
              std::string::npos);
    // With a converter set, the first two statements carry other header numbers than in the null
    // case above, 70 and 82 instead of 94 and 96.
    EXPECT_EQ(code.headers[0], "[V] func [line::70]");
    EXPECT_EQ(code.headers[1], "[V] func [line::82]");

    // The working factors are printed: a white-balance adjustment shows.
    converter->setFactors(80, 140, 30);
    // setFactors takes the weights in the reverse of the constructor's order: 80, 140, 30 is
    // printed as 30, 140, 80.
    EXPECT_NE(print(*p, "mrz").text.find("MultiplicativePixelConverter(30, 140, 80, 0, NULL)"), std::string::npos);
}

TEST(DewarpParams, SharedConverterOutlivesTheParameters) {
    Ref<mv::PixelConverter> converter(new mv::MultiplicativePixelConverter(31, 142, 74, 0, nullptr));
    {
        Ref<mv::AdapContrastDewarpParams> p(new mv::AdapContrastDewarpParams());
        p->setColorConverter(converter);
        Ref<mv::AdapContrastDewarpParams> second = p;
        EXPECT_EQ(p->useCount(), 2u);
        // One count is the local reference and one is held by the parameters. The second reference
        // to the parameters adds none, because both point to the same object.
        EXPECT_EQ(converter->useCount(), 2u);
    }
    EXPECT_EQ(converter->useCount(), 1u);
}

}  // namespace
