#include "barcode/pdf417/Pdf417Engine.h"

#include <gtest/gtest.h>

#include "../scanline/QuietAdapter.h"
#include "Pdf417Symbols.h"

using namespace qzx::barcode;

namespace {

std::string payload(size_t n, unsigned seed) {
    std::string s;
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>(32 + (x >> 16) % 95));
    }
    return s;
}

}  // namespace

TEST(Pdf417Engine, ReadsACleanSymbol) {
    const std::string text = "PDF417 engine test 0123456789";
    const auto m = pdf417_test::encode(text, 2, 4);
    ASSERT_GT(m.width, 0);
    const cv::Mat image = pdf417_test::render(m, 3, 4);
    Pdf417Engine engine;
    scanlinetest::QuietAdapter adapter;
    qzx::BarcodeData data;
    EXPECT_EQ(engine.detect(image, data, adapter, true), 0);
    EXPECT_EQ(data.stringData, text);
    EXPECT_FALSE(data.dataIsUncertain);
    EXPECT_EQ(engine.assembler().layout.columns, 4);
}
