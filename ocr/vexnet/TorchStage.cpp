/*
 * Turns the flat word stream into a tree of layers and back. Reader works by mutual recursion:
 * network reads a record's head and calls node for each layer, and node calls network again for a
 * nested record. Counts and sizes that lead to allocations are checked against the words left
 * first. A failure travels up as null through every level, and loadFromStream then rewinds the
 * stream. Writer mirrors the walk, emitting each layer's code and words in the order Reader takes
 * them, and gives up on a layer type it does not know.
 */
#include "ocr/vexnet/TorchStage.h"

#include <array>
#include <bit>
#include <initializer_list>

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

// Logged in place of __LINE__ for an unknown node code, so the number stays the same when the code
// around it moves.
constexpr int kUnknownNodeLine = 87;

class Reader {
public:
    explicit Reader(WordStream& stream) : stream_(stream) {}

    std::unique_ptr<Sequential> network(std::uint32_t depth) {
        // The outermost record has depth 0, so depth 64 is still read and depth 65 fails, before
        // any of its words are taken.
        if (depth > TorchStage::kMaxNesting) return fail(__LINE__, "Networks nested too deeply");
        auto net = std::make_unique<Sequential>();
        std::uint32_t unused = 0;
        std::uint32_t kind = 0;
        std::uint32_t labelCount = 0;
        if (!word(unused) || !word(kind) || !count(labelCount, 1)) return nullptr;
        net->setKind(static_cast<std::int32_t>(kind));
        std::vector<std::uint32_t> labels(labelCount);
        // The result can be ignored: count has already shown that this many words are left.
        for (std::uint32_t& label : labels) word(label);
        net->setLabels(std::move(labels));

        std::uint32_t nodes = 0;
        // Each node takes at least its code word (a Tanh is nothing more), so one word per node is
        // the tightest bound that holds for all types.
        if (!count(nodes, 1)) return nullptr;
        for (std::uint32_t i = 0; i < nodes; ++i) {
            std::unique_ptr<Layer> layer = node(depth);
            // One bad node discards the whole network, including the layers already added.
            if (!layer) return nullptr;
            net->add(std::move(layer));
        }
        return net;
    }

private:
    std::unique_ptr<Layer> node(std::uint32_t depth) {
        std::uint32_t code = 0;
        if (!word(code)) return nullptr;
        switch (code) {
            case TorchStage::kSequentialCode:
                return network(depth + 1);
            case TorchStage::kTanhCode:
                return std::make_unique<Tanh>();
            case TorchStage::kThresholdCode: {
                std::uint32_t ignored = 0;
                // The two words must still be consumed, or the next node's code would be read from
                // the wrong place.
                if (!word(ignored) || !word(ignored)) return nullptr;
                return std::make_unique<Threshold>(Threshold::kStreamThreshold, Threshold::kStreamValue);
            }
            case TorchStage::kLinearCode:
                return linear();
            case TorchStage::kReshapeCode: {
                std::uint32_t dims = 0;
                if (!count(dims, 1)) return nullptr;
                std::vector<std::uint32_t> shape(dims);
                for (std::uint32_t& s : shape) word(s);
                return std::make_unique<Reshape>(std::move(shape));
            }
            case TorchStage::kSpatialConvolutionCode:
            case TorchStage::kSpatialConvolutionAltCode:
                return convolution();
            case TorchStage::kSpatialMaxPoolingCode: {
                std::uint32_t kW = 0;
                std::uint32_t kH = 0;
                std::array<std::uint32_t, 4> unused{};
                if (!word(kW) || !word(kH) || !word(unused[0]) || !word(unused[1]) || !word(unused[2]) ||
                    !word(unused[3])) {
                    return nullptr;
                }
                return std::make_unique<SpatialMaxPooling>(kW, kH, unused);
            }
            case TorchStage::kSpatialDropoutCode: {
                std::uint32_t p = 0;
                if (!word(p)) return nullptr;
                // The word carries the bits of a float, so it is reinterpreted, not converted:
                // 0x3F000000 gives 0.5.
                return std::make_unique<SpatialDropout>(std::bit_cast<float>(p));
            }
            default:
                qzx::log(qzx::kLogWtf, "func", "line", kUnknownNodeLine, "%s",
                         "TorchStage::loadFromStream() - ERROR: Node type not recognized!");
                return nullptr;
        }
    }

    std::unique_ptr<Layer> linear() {
        std::uint32_t outputSize = 0;
        std::uint32_t inputSize = 0;
        if (!word(outputSize) || !word(inputSize)) return nullptr;
        // One weight per output and input pair plus one bias per output: 3 outputs and 4 inputs
        // need 12 + 3 = 15 words. This comes before create, so a forged size cannot cause a large
        // allocation.
        if (!fits({outputSize, inputSize}, outputSize)) return nullptr;
        std::unique_ptr<Linear> layer = Linear::create(inputSize, outputSize);
        if (!layer) return fail(__LINE__, "Layer too large");
        // Weights precede biases in the stream, and fits has counted the words of both.
        layer->weight().readData(stream_);
        layer->bias().readData(stream_);
        return layer;
    }

    std::unique_ptr<Layer> convolution() {
        std::uint32_t v[6] = {};
        for (std::uint32_t& w : v) {
            if (!word(w)) return nullptr;
        }
        // Kernel width, kernel height, input planes and output planes multiply to the weight
        // count, with one bias per output plane; the two paddings take no part. A 3 by 3 kernel
        // from 1 plane to 8 needs 72 + 8 = 80 words.
        if (!fits({v[0], v[1], v[2], v[3]}, v[3])) return nullptr;
        std::unique_ptr<SpatialConvolution> layer = SpatialConvolution::create(v[0], v[1], v[2], v[3], v[4], v[5]);
        if (!layer) return fail(__LINE__, "Layer too large");
        layer->readWeight(stream_);
        layer->readBias(stream_);
        return layer;
    }

    // Whether the product of `sizes` plus `extra` floats are left in the stream.
    bool fits(std::initializer_list<std::uint32_t> sizes, std::uint32_t extra) {
        // A zero size makes the product 0 from the start. Otherwise large sizes standing before
        // the zero could overflow and be refused although no weights are needed.
        std::uint64_t need = 1;
        for (std::uint32_t s : sizes) {
            if (s == 0) need = 0;
        }
        for (std::uint32_t s : sizes) {
            if (__builtin_mul_overflow(need, std::uint64_t{s}, &need)) return tooMany();
        }
        const std::uint64_t left = stream_.wordsLeft();
        // Subtracting after the first test cannot wrap, whereas need + extra could. With 15 words
        // left, need 12 and extra 3 pass, and extra 4 fails.
        if (need > left || extra > left - need) return tooMany();
        return true;
    }

    // Every single word of a record goes through here, so the end of the stream is logged once, at
    // the point where it is met; callers just return null.
    bool word(std::uint32_t& w) {
        if (stream_.readWord(w)) return true;
        fail(__LINE__, "Stream ends inside the network");
        return false;
    }

    // A count of items that take at least `wordsEach` words each.
    bool count(std::uint32_t& n, std::size_t wordsEach) {
        if (!word(n)) return false;
        // Dividing the words left avoids multiplying n, which could overflow. Callers size vectors
        // by n right afterwards, so this test must come first; wordsEach must not be 0.
        if (n > stream_.wordsLeft() / wordsEach) return tooMany();
        return true;
    }

    bool tooMany() {
        fail(__LINE__, "Count larger than the words left");
        return false;
    }

    // Returning nullptr_t lets callers of any unique_ptr type log and return in one statement. The
    // position logged is that after the last word read, so for a bad count it lies just past the
    // count.
    std::nullptr_t fail(int line, const char* what) {
        qzx::log(qzx::kLogError, "func", "line", line, "TorchStage::loadFromStream() - ERROR: %s at byte %zu!", what,
                 stream_.position());
        return nullptr;
    }

    // The caller's own stream, not a copy: the reads here are what leave its position after the
    // record.
    WordStream& stream_;
};

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool network(const Sequential& net) {
        appendWord(bytes_, 0);
        appendWord(bytes_, static_cast<std::uint32_t>(net.kind()));
        appendWord(bytes_, static_cast<std::uint32_t>(net.labels().size()));
        for (std::uint32_t label : net.labels()) appendWord(bytes_, label);
        appendWord(bytes_, static_cast<std::uint32_t>(net.layers().size()));
        for (const std::unique_ptr<Layer>& layer : net.layers()) {
            if (!node(*layer)) return false;
        }
        return true;
    }

private:
    // Appends the code first and then the layer's words. On false, the words of earlier layers are
    // already in the buffer; writeToStream removes them.
    bool node(const Layer& layer) {
        if (const auto* net = dynamic_cast<const Sequential*>(&layer)) {
            appendWord(bytes_, TorchStage::kSequentialCode);
            return network(*net);
        }
        if (dynamic_cast<const Tanh*>(&layer) != nullptr) {
            appendWord(bytes_, TorchStage::kTanhCode);
        } else if (const auto* t = dynamic_cast<const Threshold*>(&layer)) {
            appendWord(bytes_, TorchStage::kThresholdCode);
            appendFloat(bytes_, t->threshold());
            appendFloat(bytes_, t->value());
        } else if (const auto* l = dynamic_cast<const Linear*>(&layer)) {
            appendWord(bytes_, TorchStage::kLinearCode);
            appendWord(bytes_, l->outputSize());
            appendWord(bytes_, l->inputSize());
            appendFloats(bytes_, l->weight().values());
            appendFloats(bytes_, l->bias().values());
        } else if (const auto* r = dynamic_cast<const Reshape*>(&layer)) {
            appendWord(bytes_, TorchStage::kReshapeCode);
            appendWord(bytes_, static_cast<std::uint32_t>(r->shape().size()));
            for (std::uint32_t s : r->shape()) appendWord(bytes_, s);
        } else if (const auto* c = dynamic_cast<const SpatialConvolution*>(&layer)) {
            // Reader treats both convolution codes alike and the layer does not keep which one it
            // had, so a layer read under code 20 is written under 7.
            appendWord(bytes_, TorchStage::kSpatialConvolutionCode);
            for (std::uint32_t w : {c->kW(), c->kH(), c->nInputPlane(), c->nOutputPlane(), c->padW(), c->padH()}) {
                appendWord(bytes_, w);
            }
            appendFloats(bytes_, c->weight().values());
            appendFloats(bytes_, c->bias().values());
        } else if (const auto* m = dynamic_cast<const SpatialMaxPooling*>(&layer)) {
            appendWord(bytes_, TorchStage::kSpatialMaxPoolingCode);
            appendWord(bytes_, m->kW());
            appendWord(bytes_, m->kH());
            for (std::uint32_t w : m->unused()) appendWord(bytes_, w);
        } else if (const auto* d = dynamic_cast<const SpatialDropout*>(&layer)) {
            appendWord(bytes_, TorchStage::kSpatialDropoutCode);
            appendFloat(bytes_, d->p());
        } else {
            return false;
        }
        return true;
    }

    std::vector<std::uint8_t>& bytes_;
};

}  // namespace

std::unique_ptr<Sequential> TorchStage::loadFromStream(WordStream& stream) {
    const std::size_t start = stream.position();
    // Depth counts from 0 at the outermost record; node adds 1 for each nested one.
    std::unique_ptr<Sequential> net = Reader(stream).network(0);
    if (!net) stream.seek(start);
    return net;
}

bool TorchStage::writeToStream(const Sequential& network, std::vector<std::uint8_t>& bytes) {
    const std::size_t size = bytes.size();
    if (Writer(bytes).network(network)) return true;
    // Shrinking drops just what this call appended and keeps the bytes the caller had before.
    bytes.resize(size);
    return false;
}

}  // namespace vexnet
