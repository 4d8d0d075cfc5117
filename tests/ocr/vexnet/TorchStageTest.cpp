#include "ocr/vexnet/TorchStage.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/runtime/Log.h"
#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/Reshape.h"
#include "ocr/vexnet/SpatialConvolution.h"
#include "ocr/vexnet/SpatialDropout.h"
#include "ocr/vexnet/SpatialMaxPooling.h"
#include "ocr/vexnet/Tanh.h"
#include "ocr/vexnet/Threshold.h"

namespace vexnet {
namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words) appendWord(bytes, w);
    return bytes;
}

// Collects log lines while alive.
class LogCapture {
public:
    struct Line {
        qzx::LogLevel level;
        std::string header;
        std::string message;
    };
    LogCapture() {
        qzx::setLogSink([this](qzx::LogLevel level, const std::string& header, const std::string& message) {
            lines.push_back({level, header, message});
        });
    }
    ~LogCapture() { qzx::setLogSink({}); }
    std::vector<Line> lines;
};

TEST(TorchStageTest, FiveWordStreamGivesOneTanh) {
    const std::vector<std::uint8_t> bytes = bytesOf({0, 1, 0, 1, 3});
    WordStream stream(bytes);
    const std::unique_ptr<Sequential> net = TorchStage::loadFromStream(stream);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->kind(), 1);
    EXPECT_TRUE(net->labels().empty());
    ASSERT_EQ(net->layers().size(), 1u);
    EXPECT_EQ(net->layers()[0]->typeCode(), 3);
    EXPECT_STREQ(net->layers()[0]->name(), "Tanh");
    EXPECT_EQ(stream.position(), 20u);
}

}  // namespace
}  // namespace vexnet
