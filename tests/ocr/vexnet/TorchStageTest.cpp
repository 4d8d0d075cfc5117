/*
 * Checks that networks load from a stream of 32-bit words, run, and are written back as bytes.
 * Tests spell out a word list, turn it into bytes with bytesOf and give a WordStream over them to
 * loadFromStream, which reads on from the stream's position. A record is a leading word, the kind,
 * a label count with its labels, then a node count with its nodes; a nested network repeats that
 * layout behind its own code. A refused record gives null and one log line, so a LogCapture has to
 * be alive before a load whose log is checked.
 */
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
#include "tests/ocr/vexnet/Reference.h"

namespace vexnet {
namespace {

// Float parameters travel as raw bits, so the word lists need the bit pattern and not a numeric
// conversion: 0.5f must become 0x3F000000, where a cast to an integer would give 0.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A word takes four bytes, which the position and size checks rest on: five words end at position
// 20.
std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words) appendWord(bytes, w);
    return bytes;
}

// Collects log lines while alive.
class LogCapture {
public:
    // Keeps copies of the strings, since the sink receives references that need not outlive the
    // logging call.
    struct Line {
        qzx::LogLevel level;
        std::string header;
        std::string message;
    };
    // The sink captures this, so the object has to stay at one address until its destructor runs;
    // a copy would collect nothing, because the sink keeps writing into the first object's lines.
    LogCapture() {
        qzx::setLogSink([this](qzx::LogLevel level, const std::string& header, const std::string& message) {
            lines.push_back({level, header, message});
        });
    }
    // Runs before the member lines is destroyed, so the sink is replaced while its target still
    // exists. It sets an empty sink and does not put an earlier one back, so captures cannot be
    // nested: the end of the inner one would also end the outer one.
    ~LogCapture() { qzx::setLogSink({}); }
    std::vector<Line> lines;
};

// Leading word 0, kind 1, no labels, one node, code 3. Tanh has no parameters, so its code is the
// whole node.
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


// A network with every node type: labels, a nested network and all layers.
std::vector<std::uint32_t> everyNodeWords() {
    // The write-back test patches index 36 of this list, so a word added or removed ahead of the
    // nested network's kind moves that index. Six header words, the node count, 5 words of
    // Reshape, 13 of convolution, 7 of pooling and 2 of dropout make 34; the nested network's
    // code, leading word and kind follow at 34, 35 and 36.
    return {
        0, 0, 3, 65, 66, 0x20AC,  // kind 0, three labels
        7,                        // seven nodes
        6, 3, 2, 2, 1,            // Reshape (2, 2, 1)
        7, 2, 1, 1, 2, 1, 0,      // SpatialConvolution kW 2, kH 1, 1 -> 2 planes, padW 1
        bits(1), bits(2), bits(3), bits(4), bits(0.5f), bits(-0.5f),
        10, 1, 2, 9, 8, 7, 6,     // SpatialMaxPooling 1 x 2 and its four unused words
        21, bits(0.125f),         // SpatialDropout
        1, 0, 7, 1, 99, 2,        // nested network of kind -1 (7), label 99, two nodes
        3,                        //   Tanh
        4, bits(1e-6f), 0,        //   Threshold
        6, 1, 6,                  // Reshape (6)
        5, 2, 6,                  // Linear 6 -> 2
        bits(1), bits(2), bits(3), bits(4), bits(5), bits(6), bits(7), bits(8), bits(9), bits(10), bits(11), bits(12),
        bits(0.25f), bits(-0.25f),
    };
}

// One record is read, run and written back. The weight and bias checks look at the last element of
// their arrays, because a wrong count or order earlier in the stream would shift exactly those.
TEST(TorchStageTest, ReadsEveryNodeAndWritesItBack) {
    const std::vector<std::uint8_t> bytes = bytesOf(everyNodeWords());
    WordStream stream(bytes);
    const std::unique_ptr<Sequential> net = TorchStage::loadFromStream(stream);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(stream.position(), bytes.size());
    EXPECT_EQ(net->kind(), 0);
    EXPECT_EQ(net->labels(), (std::vector<std::uint32_t>{65, 66, 0x20AC}));
    const auto& layers = net->layers();
    ASSERT_EQ(layers.size(), 7u);
    // The static_casts below pick layers by index and rest on this order of codes; a cast to the
    // wrong type would be undefined behaviour.
    std::vector<std::int32_t> codes;
    for (const auto& layer : layers) codes.push_back(layer->typeCode());
    EXPECT_EQ(codes, (std::vector<std::int32_t>{6, 7, 10, 21, 1, 6, 5}));

    EXPECT_EQ(static_cast<const Reshape&>(*layers[0]).shape(), (std::vector<std::uint32_t>{2, 2, 1}));
    // Weights come before biases: 2 x 1 x 1 x 2 gives 4 weights, so weight 3 is the fourth float
    // of the node and bias 1 the sixth.
    const auto& conv = static_cast<const SpatialConvolution&>(*layers[1]);
    EXPECT_EQ((std::vector<std::uint32_t>{conv.kW(), conv.kH(), conv.nInputPlane(), conv.nOutputPlane(), conv.padW(),
                                          conv.padH()}),
              (std::vector<std::uint32_t>{2, 1, 1, 2, 1, 0}));
    EXPECT_EQ(conv.weight().data()[3], 4.0f);
    EXPECT_EQ(conv.bias().data()[1], -0.5f);
    const auto& pool = static_cast<const SpatialMaxPooling&>(*layers[2]);
    EXPECT_EQ(pool.kW(), 1u);
    EXPECT_EQ(pool.kH(), 2u);
    // The layer keeps these words, which lets the written stream match the one that was read.
    EXPECT_EQ(pool.unused(), (std::array<std::uint32_t, 4>{9, 8, 7, 6}));
    EXPECT_EQ(static_cast<const SpatialDropout&>(*layers[3]).p(), 0.125f);
    const auto& inner = static_cast<const Sequential&>(*layers[4]);
    EXPECT_EQ(inner.kind(), -1);
    EXPECT_EQ(inner.labels(), (std::vector<std::uint32_t>{99}));
    ASSERT_EQ(inner.layers().size(), 2u);
    EXPECT_EQ(inner.layers()[1]->typeCode(), 4);
    const auto& linear = static_cast<const Linear&>(*layers[6]);
    EXPECT_EQ(linear.outputSize(), 2u);
    EXPECT_EQ(linear.inputSize(), 6u);
    EXPECT_EQ(linear.weight().data()[11], 12.0f);
    EXPECT_EQ(linear.bias().data()[1], -0.25f);

    // The whole network runs: (2, 2, 1) -> conv (3, 2, 2) -> pool (3, 1, 2) -> ... -> 2 values.
    std::unique_ptr<Tensor> out;
    // Four flat values fit the Reshape to 2 x 2 x 1. Padding of 1 on both sides makes the
    // convolution 2 + 2 - 2 + 1 = 3 wide, the pool brings the height from 2 to 1, and 3 x 1 x 2 =
    // 6 values fit the later Reshape and the Linear input.
    const Status status = net->run(reference::randomTensor({4}, 8), out);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(out->count(), 2u);

    // Written back word for word, except the nested kind 7, which is written as its value -1.
    std::vector<std::uint32_t> words = everyNodeWords();
    // Stops the test if the hand-counted index no longer points at the nested kind.
    ASSERT_EQ(words[36], 7u);
    words[36] = 0xFFFFFFFF;
    // A byte is already in the buffer, so the comparison from begin() + 1 shows that the writer
    // appends.
    std::vector<std::uint8_t> written{0xAB};
    ASSERT_TRUE(TorchStage::writeToStream(*net, written));
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 1, written.end()), bytesOf(words));
}

// Two records lie back to back in one byte array. The first opens with 5 where the other records
// here have 0, and loads all the same.
TEST(TorchStageTest, NodeVariants) {
    // A Threshold ignores its two words; code 20 is the convolution; an empty network loads and fails to run.
    const std::vector<std::uint8_t> bytes = bytesOf({5, 1, 0, 2, 4, bits(5.0f), bits(3.0f), 20, 1, 1, 1, 1, 0, 0,
                                                     bits(2.0f), bits(1.0f), 0, 7, 0, 0});
    WordStream stream(bytes);
    const std::unique_ptr<Sequential> net = TorchStage::loadFromStream(stream);
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(net->layers().size(), 2u);
    const auto& threshold = static_cast<const Threshold&>(*net->layers()[0]);
    // The stream offers 5.0 and 3.0, yet the layer holds 1e-6 and 0. Those are the values
    // everyNodeWords spells out, which is why its Threshold survives the word-for-word comparison.
    EXPECT_EQ(threshold.threshold(), 1e-6f);
    EXPECT_EQ(threshold.value(), 0.0f);
    EXPECT_EQ(net->layers()[1]->typeCode(), 7);
    EXPECT_EQ(static_cast<const SpatialConvolution&>(*net->layers()[1]).weight().data()[0], 2.0f);

    // The next record starts where the first ended.
    const std::unique_ptr<Sequential> empty = TorchStage::loadFromStream(stream);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->kind(), -1);
    EXPECT_TRUE(empty->layers().empty());
    std::unique_ptr<Tensor> out;
    EXPECT_STREQ(empty->forward(*Tensor::create({1}), out).message(),
                 "Sequential::forwardProp() - ERROR: Network is empty!");
}

// The codes lie in the gaps around the known ones (1, 3 to 7, 10, 20, 21), plus the largest word.
// A valid Tanh comes first, so the failure strikes a partly read network, and the position must
// still return to the start.
TEST(TorchStageTest, UnknownNodeCodeIsLoggedNotFatal) {
    for (std::uint32_t code : {0u, 2u, 8u, 9u, 11u, 19u, 22u, 0xFFFFFFFFu}) {
        const std::vector<std::uint8_t> bytes = bytesOf({0, 1, 0, 2, 3, code});
        WordStream stream(bytes);
        LogCapture log;
        EXPECT_EQ(TorchStage::loadFromStream(stream), nullptr) << code;
        EXPECT_EQ(stream.position(), 0u);
        ASSERT_EQ(log.lines.size(), 1u);
        // Level, header and message are compared exactly, down to the number in the header. Level
        // 5 sets an unknown code apart from truncated input, which logs at level 4.
        EXPECT_EQ(log.lines[0].level, 5);
        EXPECT_EQ(log.lines[0].header, "[WTF] func [line::87]");
        EXPECT_EQ(log.lines[0].message, "TorchStage::loadFromStream() - ERROR: Node type not recognized!");
    }
}

// First the full record is cut at each byte length from zero up, lengths in the middle of a word
// included. Then come streams whose counts claim more words than are left.
TEST(TorchStageTest, TruncatedStreamsAndLargeCountsAreRefused) {
    const std::vector<std::uint8_t> whole = bytesOf(everyNodeWords());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + size);
        WordStream stream(part);
        LogCapture log;
        EXPECT_EQ(TorchStage::loadFromStream(stream), nullptr) << size;
        EXPECT_EQ(stream.position(), 0u);
        ASSERT_EQ(log.lines.size(), 1u) << size;
        EXPECT_EQ(log.lines[0].level, 4);
    }
    // The sizes are picked so that narrow arithmetic would hide them: 0x40000000 dimensions of 4
    // bytes are 2^32 bytes, and 0x10000 x 0x10000 is 2^32 weights, both 0 in 32 bits; 65536 to the
    // fourth power is 2^64, which is 0 even in 64 bits.
    const std::vector<std::uint32_t> cases[] = {
        {0, 1, 3, 1, 2},                                          // three labels, two words left
        {0, 1, 0, 0xFFFFFFFF, 3, 3},                               // nodes
        {0, 1, 0, 1, 6, 0x40000000, 1, 1},                         // Reshape dimensions
        {0, 1, 0, 1, 5, 2, 2, 0, 0, 0, 0, 0},                      // Linear: 4 weights and 2 biases, 5 words
        {0, 1, 0, 1, 5, 0x10000, 0x10000, 0},                      // Linear: 2^32 weights
        {0, 1, 0, 1, 7, 65536, 65536, 65536, 65536, 0, 0, 0, 0},  // convolution weights overflow 64 bits
        {0, 1, 0, 1, 7, 1, 1, 1, 2, 0, 0, 0, 0, 0},                // 2 weights and 2 biases, 3 words
    };
    // A node takes at least one word, its code, so 0xFFFFFFFF nodes can be refused by comparing
    // the count with the two words left.
    for (const auto& words : cases) {
        const std::vector<std::uint8_t> bytes = bytesOf(words);
        WordStream stream(bytes);
        LogCapture log;
        // The fifth word merely tags a failure message; both Linear lists show 5 and both
        // convolutions 7.
        EXPECT_EQ(TorchStage::loadFromStream(stream), nullptr) << words[4];
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].message.find("Count larger than the words left"), std::string::npos);
    }
}

TEST(TorchStageTest, NestingIsBounded) {
    // A level is six words: node count 1, code 1, leading word 0, kind 0, one label, and the label
    // 0. The header has no node count of its own, because the first word of the next level, or of
    // the closing {1, 3}, supplies it.
    const auto nested = [](std::uint32_t depth) {
        std::vector<std::uint32_t> words{0, 1, 0};
        for (std::uint32_t i = 0; i < depth; ++i) words.insert(words.end(), {1, 1, 0, 0, 1, 0});
        words.insert(words.end(), {1, 3});
        return bytesOf(words);
    };
    // The root is not counted: kMaxNesting networks below it load, and one more is refused.
    const std::vector<std::uint8_t> deepest = nested(TorchStage::kMaxNesting);
    WordStream ok(deepest);
    const std::unique_ptr<Sequential> net = TorchStage::loadFromStream(ok);
    ASSERT_NE(net, nullptr);
    std::unique_ptr<Tensor> out;
    ASSERT_TRUE(net->forward(*reference::randomTensor({2}, 1), out).ok());
    // The nested networks pass the value through, so one Tanh is the whole effect. The check
    // relies on randomTensor giving the same values again for the same seed.
    EXPECT_EQ(out->data()[0], tanhf(reference::randomTensor({2}, 1)->data()[0]));

    const std::vector<std::uint8_t> tooDeep = nested(TorchStage::kMaxNesting + 1);
    WordStream refused(tooDeep);
    LogCapture log;
    EXPECT_EQ(TorchStage::loadFromStream(refused), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].message.find("nested too deeply"), std::string::npos);
}

// The network is built in code here, so the writer works on layers that the loader did not make.
TEST(TorchStageTest, WrittenNetworkReadsBackToTheSameOutput) {
    // Reshape (4, 4) -> 16, Linear 16 -> 8, Tanh, Linear 8 -> 3.
    Sequential net;
    net.setKind(1);
    net.setLabels({'a', 'b', 'c'});
    net.add(std::make_unique<Reshape>(std::vector<std::uint32_t>{16}));
    auto first = Linear::create(16, 8);
    auto second = Linear::create(8, 3);
    reference::randomize(first->weight(), 31);
    reference::randomize(first->bias(), 32);
    reference::randomize(second->weight(), 33);
    reference::randomize(second->bias(), 34);
    // Moving a unique_ptr does not relocate its object, so these references stay valid after the
    // moves below, for as long as net owns the layers.
    const Linear& l1 = *first;
    const Linear& l2 = *second;
    net.add(std::move(first));
    net.add(std::make_unique<Tanh>());
    net.add(std::move(second));

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(TorchStage::writeToStream(net, bytes));
    // In words: header 3, labels 3, node count 1, Reshape 3 (code, dimension count, 16), then each
    // Linear as code and two sizes with its weights and biases, and one word for Tanh between
    // them. That is 180 words, or 720 bytes.
    EXPECT_EQ(bytes.size(), 4u * (3 + 3 + 1 + 3 + (3 + 16 * 8 + 8) + 1 + (3 + 8 * 3 + 3)));
    WordStream stream(bytes);
    const std::unique_ptr<Sequential> read = TorchStage::loadFromStream(stream);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kind(), 1);
    EXPECT_EQ(read->labels(), net.labels());

    const auto input = reference::randomTensor({4, 4}, 35);
    // The expected values use the parameters of the network that was written, while the output
    // comes from the one read back, so a parameter lost on the way shows up.
    std::vector<float> hidden = reference::linear({input->values().begin(), input->values().end()},
                                                  l1.weight().data(), l1.bias().data(), 8);
    for (float& v : hidden) v = tanhf(v);
    const std::vector<float> expected = reference::linear(hidden, l2.weight().data(), l2.bias().data(), 3);
    std::unique_ptr<Tensor> out;
    ASSERT_TRUE(read->forward(*input, out).ok());
    ASSERT_EQ(out->count(), 3u);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(out->data()[j], expected[j], 1e-5f);
}

// The foreign layer sits in a nested network behind a Tanh, so the writer meets writable nodes
// before it fails. The caller's three bytes must still be untouched, with no partial record behind
// them.
TEST(TorchStageTest, WriterRefusesForeignLayers) {
    struct Foreign final : Layer {
        std::int32_t typeCode() const override { return 99; }
        const char* name() const override { return "Foreign"; }
        Status forward(const Tensor&, std::unique_ptr<Tensor>&) const override { return {}; }
    };
    Sequential net;
    net.add(std::make_unique<Tanh>());
    auto inner = std::make_unique<Sequential>();
    inner->add(std::make_unique<Foreign>());
    net.add(std::move(inner));
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(TorchStage::writeToStream(net, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace vexnet
