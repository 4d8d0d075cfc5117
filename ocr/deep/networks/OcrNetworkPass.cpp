/*
 * Runs an image through one of four OCR networks in the arena, and computes how much scratch
 * memory such a run takes. An entry function empties the result, checks the sizes, then drives a
 * Pass, whose stages hand tensors to each other through its members, x_ being the current one.
 * Stages find their weights and records by block number in the model's layout. A failure or
 * cancellation frees the tensors and turns later stages into no-ops, so the reading stays empty;
 * only decode fills it. ScratchReplay repeats the allocations and releases on sizes alone, so a
 * change to one needs the other changed too.
 */
#include "ocr/deep/networks/OcrNetworkPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>

#include "core/runtime/Log.h"
#include "ocr/deep/CharDetectionDecoder.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/kernels/Activations.h"
#include "ocr/deep/kernels/FullyConnected.h"
#include "ocr/deep/kernels/InputNormalization.h"
#include "ocr/deep/kernels/Pooling.h"
#include "ocr/deep/kernels/RegionProposals.h"
#include "ocr/deep/kernels/RoiPooling.h"
#include "ocr/deep/kernels/WinogradConvolution.h"
#include "ocr/deep/networks/DirectConvolution.h"

namespace ocr {

namespace alloc = qzx::allocator;

namespace {

// Shared by the passes of the whole process and not atomic, so the probe has to be set while no
// pass runs on another thread.
CancelPointProbe gProbe = nullptr;
void* gProbeContext = nullptr;

// Smallest value of the form k * 2^lowBits + 1 that is not below v. With lowBits 4, 97 stays 97,
// while 98 goes up to 112 and then 113. Enlarging h to 2h - 1 keeps sizes in this family (9
// becomes 17), which lets enlarged maps meet the skip maps.
uint32_t padTo(uint32_t v, uint32_t lowBits) {
    const uint32_t mask = (1u << lowBits) - 1;
    if ((v & mask) == 1) return v;
    return ((v + mask) & ~mask) | 1u;
}

// One run of a network: the tensors it holds and the stages it composes.
// Every stage runs with the arena pinned by the pass (nothing moves while
// it runs), so data addresses read after an allocation stay valid.
class Pass {
public:
    // The layout and the weight area are looked up once here; the tensors start empty and are
    // filled stage by stage.
    Pass(DeepModelId id, const std::atomic<bool>* cancel)
        : layout_(deepModelLayout(id)), area_(deepModelBinding(id).area), cancel_(cancel) {
        alloc::beginRun();
    }
    // Tensors are given back before the run is closed. The entry functions rely on this for their
    // early returns, which do no cleanup of their own.
    ~Pass() {
        releaseAll();
        alloc::endRun();
    }

    // True (after one log line and the release of everything held) when the
    // caller asked to stop; also when an earlier stage failed.
    bool stopHere() {
        // A failed pass leaves before the probe, so it reports no further cancel points and logs
        // nothing more.
        if (failed_) return true;
        if (gProbe) gProbe(point_++, gProbeContext);
        // A null flag means the run cannot be cancelled, though the probe is still called. Relaxed
        // order is enough, as no other data is handed over through the flag.
        if (cancel_ == nullptr || !cancel_->load(std::memory_order_relaxed)) return false;
        checkCancelled();
        failed_ = true;
        releaseAll();
        return true;
    }
    bool failed() const { return failed_; }

    // Remembers the padded size, not the image's own: proposals and decode later take it as the
    // image size. The 16-bit casts of rows and cols hold because the padded sides are at least as
    // large and were limited to 0xFFFF.
    void normalise(const uint8_t* pixels, uint32_t rows, uint32_t cols, uint32_t step, PaddedSize padded) {
        rows_ = padded.rows;
        cols_ = padded.cols;
        x_ = allocateTensor(padded.rows, padded.cols, 1);
        if (!check(x_)) return;
        const NormalizationParams norm = record<NormalizationParams>(17);
        normalizeInput(pixels, x_.data, padded.cols, padded.rows * padded.cols, uint16_t(rows), uint16_t(cols),
                       uint16_t(step), norm);
    }

    // The input is released only after the convolution has read it, so both tensors are alive at
    // once; ocrScratchSize counts them that way.
    void firstConvolution(uint8_t block) {
        if (failed_) return;
        DeepTensor input = x_;
        x_ = directConvolutionStride2(floats(block), input);
        consumeTensor(input);
        check(x_);
    }

    void convolution(uint8_t block) { winograd(block, Input::Plain); }
    void upsamplingConvolution(uint8_t block) { winograd(block, Input::Upsampled); }
    // S2 + x, enlarged and convolved.
    void summedUpsamplingConvolution(uint8_t block) {
        if (failed_) return;
        if (!sameShape(s2_, x_)) return fail();
        // The block was marked by keepAs; the mark has to go before the input stage takes the
        // tensor over, or the block would outlive its last use.
        s2_.block->keep = 0;
        winograd(block, Input::UpsampledSum);
    }
    // x := S1 + x in x's block.
    void addSkip() {
        if (failed_) return;
        // The sum runs over x_.elements() values of both tensors, so differing shapes would read
        // outside one of them; a mismatch fails the pass instead.
        if (!sameShape(s1_, x_)) return fail();
        s1_.block->keep = 0;
        runAddTensors(s1_.data, x_.data, x_.elements());
        consumeTensor(s1_);
    }
    // Marks x_'s block so that the next pool leaves it alive, and holds it as skip tensor 1 or 2.
    // Until pool replaces x_, two members refer to the same block, so pool has to follow directly:
    // a releaseAll in between would meet that block twice.
    void keepAs(int skip) {
        if (failed_) return;
        DeepTensor& s = skip == 1 ? s1_ : s2_;
        s = x_;
        s.block->keep = 1;
    }

    void pool(uint8_t block) {
        if (failed_) return;
        DeepTensor pooled;
        maxPool2x2(pooled, record<PoolingLayerRecord>(block), x_);
        consumeTensor(x_);  // a kept skip tensor stays
        x_ = pooled;
        check(x_);
    }

    // The score and delta maps of the feature map (kept for the ROI stage).
    void proposalHeads(uint8_t scoreBlock, uint8_t deltaBlock) {
        if (failed_) return;
        // The feature map moves to its own member and x_ is emptied, so that one member alone
        // answers for the block. Both heads and the ROI stage read it.
        features_ = x_;
        x_ = DeepTensor{};
        scoreMap_ = oneByOne(scoreBlock);
        deltaMap_ = oneByOne(deltaBlock);
    }

    void proposals(uint8_t block, bool gatherUnsnapped) {
        if (failed_) return;
        const RegionProposalParams params = record<RegionProposalParams>(block);
        const uint32_t packed = packImageSize(rows_, cols_);
        // Only the fixed part of the shape is set: one row of four values per region. The height
        // is the number of regions, which roiStage reads afterwards.
        proposals_ = DeepTensor{};
        proposals_.batch = 1;
        proposals_.width = 4;
        proposals_.channels = 1;
        if (gatherUnsnapped)
            gatherRegionProposals(proposals_, params, scoreMap_, deltaMap_, packed);
        else
            decodeRegionProposals(proposals_, params, scoreMap_, deltaMap_, packed);
    }

    void roiStage(uint8_t block, bool bilinear) {
        if (failed_) return;
        const RoiPoolingRecord r = record<RoiPoolingRecord>(block);
        const uint32_t n = proposals_.height;
        // Each region becomes one row holding its whole pooled grid, the form the dense layers
        // expect. A grid of 2 x 3 over 4 channels gives 24 columns.
        x_ = rowsTensor(n, uint32_t{r.rows} * r.cols * features_.channels);
        if (!check(x_)) return;
        runRoiPooling({&features_, proposals_.data, x_.data, r}, n, bilinear);
        // Last use of the feature map. The proposals stay, because decode needs them beside the
        // box output.
        consumeTensor(features_);
    }

    void dense(uint8_t block, bool relu) { x_ = denseOf(x_, block, relu, true); }

    // The class head, then the box head from the same hidden layer, de-normalised.
    void classHead(uint8_t block) {
        if (failed_) return;
        // Leaves x_ alive, since boxHead reads the same hidden layer and is the one to release it;
        // classHead therefore has to run first.
        classes_ = denseOf(x_, block, false, false);
    }
    void boxHead(uint8_t block, uint8_t boxDeltaBlock) {
        if (failed_) return;
        boxes_ = denseOf(x_, block, false, true);
        if (failed_) return;
        const uint32_t k = boxes_.width;
        const float* scales = floats(boxDeltaBlock);
        // The block holds k scales followed directly by k offsets, one of each per output column.
        // A raw value of 0.5 with scale 0.1 and offset 0.02 becomes 0.07.
        const float* offsets = scales + k;
        for (uint32_t i = 0; i < boxes_.height; ++i)
            for (uint32_t j = 0; j < k; ++j) {
                float& v = boxes_.data[size_t{i} * k + j];
                v = std::fma(v, scales[j], offsets[j]);
            }
    }

    // Joins the class scores, the de-normalised boxes and the proposals into the reading. The
    // decoder's block has two parts: its parameters and, at the second offset, the table of 16-bit
    // codes.
    void decode(uint8_t decoderBlock, DeepOcrDetections& result, float memberScore) {
        if (failed_) return;
        const ModelItem& item = *layout_.find(decoderBlock);
        CharDecoderParams params;
        std::memcpy(&params, area_ + item.offset, sizeof params);
        const auto* codes = reinterpret_cast<const uint16_t*>(area_ + item.secondOffset);
        DeepOcrDetections list;
        decodeCharDetections(list, params,
                             {classes_.data, boxes_.data, proposals_.data, proposals_.height, classes_.width, codes,
                              packImageSize(rows_, cols_), 1.0f, 1.0f, memberScore});
        // The old reading is released only once the new one exists. The new list belongs to no
        // member of the pass, so releaseAll does not touch it and the caller becomes its owner.
        releaseTensorList(result);
        result = list;
    }

private:
    enum class Input { Plain, Upsampled, UpsampledSum };

    // Copies the record out of the weight area, so its offset there need not suit T's alignment.
    // The block must be present in the model's layout, as the result of find is used directly.
    template <typename T>
    T record(uint8_t block) const {
        T r;
        std::memcpy(&r, area_ + layout_.find(block)->offset, sizeof r);
        return r;
    }
    // Points into the bound weights without copying, so the pointer is good only as long as the
    // binding is.
    const float* floats(uint8_t block) const {
        return reinterpret_cast<const float*>(area_ + layout_.find(block)->offset);
    }
    static bool sameShape(const DeepTensor& a, const DeepTensor& b) {
        return a.height == b.height && a.width == b.width && a.channels == b.channels;
    }
    bool check(const DeepTensor& t) {
        if (t.batch == 0) fail();  // not allocated (too large) or an empty shape
        return !failed_;
    }
    // Frees the tensors at once rather than in the destructor; the stages that follow see failed_
    // and return.
    void fail() {
        failed_ = true;
        releaseAll();
    }

    // Convolution in two steps: the input stage turns x_ into transformed tiles, and the multiply
    // stage turns those into the output, which becomes x_.
    void winograd(uint8_t block, Input kind) {
        if (failed_) return;
        const ModelItem& item = *layout_.find(block);
        const bool up = kind != Input::Plain;
        // Enlarging puts one new row between each two neighbours, so 9 rows become 17, not 18;
        // columns likewise.
        const uint32_t h = up ? 2 * x_.height - 1 : x_.height;
        const uint32_t w = up ? 2 * x_.width - 1 : x_.width;
        // The geometry takes 16-bit sides; a larger enlarged map would be cut off by the casts
        // below.
        if (h > 0xFFFF || w > 0xFFFF) return fail();
        const WinogradGeometry geometry = winogradGeometry(uint16_t(h), uint16_t(w));
        alloc::Block* v = nullptr;
        switch (kind) {
            case Input::Plain: v = winogradInputStage(x_, geometry); break;
            case Input::Upsampled: v = winogradInputStageUpsampled(x_, geometry); break;
            case Input::UpsampledSum:
                v = winogradInputStageUpsampledSum(s2_, x_, geometry);
                // The input stage has taken over both summands. Their members are just cleared,
                // here and after the switch, since consuming them again would release the blocks a
                // second time.
                s2_ = DeepTensor{};
                break;
        }
        x_ = DeepTensor{};
        x_ = winogradGemmStage(v, geometry, floats(block), item.block.in, item.block.out, 0.0f);
        check(x_);
    }

    // A (rows, columns) matrix as a tensor of `rows` rows.
    static DeepTensor rowsTensor(uint32_t rows, uint32_t columns) {
        DeepTensor t = allocateTensor(rows, 1, columns);
        t.width = columns;
        t.channels = 1;
        return t;
    }

    // A 1 x 1 convolution done as a matrix product: each map position is a row and its channels
    // are the columns, so a 20 x 30 map gives 600 rows. The weights lie at the block's first
    // offset, the bias row at its second.
    DeepTensor oneByOne(uint8_t block) {
        if (failed_) return {};
        const ModelItem& item = *layout_.find(block);
        const uint32_t positions = features_.height * features_.width;
        DeepTensor out = allocateTensor(features_.height, features_.width, item.block.out);
        if (!check(out)) return {};
        const FullyConnectedParams p{
            {reinterpret_cast<float*>(area_ + item.secondOffset), 1, item.block.out},
            {features_.data, positions, features_.channels},
            {reinterpret_cast<float*>(area_ + item.offset), item.block.in, item.block.out},
            {out.data, positions, item.block.out}};
        runFullyConnected(p, false);
        return out;
    }

    // in (n x K) -> n x out; `consume` releases the input.
    DeepTensor denseOf(DeepTensor& in, uint8_t block, bool relu, bool consume) {
        if (failed_) return {};
        const ModelItem& item = *layout_.find(block);
        // The row count comes from the input but the column count from the block, so the previous
        // stage's output width has to equal this block's input width.
        const uint32_t n = in.height;
        DeepTensor out = rowsTensor(n, item.block.out);
        if (!check(out)) return {};
        // With no rows there is nothing to multiply, and the empty output is passed on.
        if (n > 0) {
            const FullyConnectedParams p{{reinterpret_cast<float*>(area_ + item.secondOffset), 1, item.block.out},
                                         {in.data, n, item.block.in},
                                         {reinterpret_cast<float*>(area_ + item.offset), item.block.in, item.block.out},
                                         {out.data, n, item.block.out}};
            runFullyConnected(p, relu);
        }
        if (consume) consumeTensor(in);
        return out;
    }

    // Runs on failure or cancellation and once more from the destructor, so it also meets tensors
    // that were given up earlier.
    void releaseAll() {
        for (DeepTensor* t : {&x_, &s1_, &s2_, &features_, &scoreMap_, &deltaMap_, &proposals_, &classes_, &boxes_}) {
            // Clears the keep mark, without which consumeTensor would leave skip tensors alive.
            // The null block stands for "no block" in any tensor, so it must not be written to.
            if (t->block != &alloc::nullBlock) t->block->keep = 0;
            consumeTensor(*t);
        }
    }

    const DeepModelLayout& layout_;
    uint8_t* area_;
    const std::atomic<bool>* cancel_;
    // Goes from false to true once and is not reset; a Pass serves a single run.
    bool failed_ = false;
    unsigned point_ = 0;
    uint32_t rows_ = 0, cols_ = 0;
    DeepTensor x_, s1_, s2_, features_, scoreMap_, deltaMap_, proposals_, classes_, boxes_;
};

struct ImageArgs {
    const uint8_t* pixels;
    uint32_t rows, cols, step;
    PaddedSize padded;
};

// The image's sizes, or false when it cannot be run.
bool imageArgs(DeepOcrModel model, const uint8_t* pixels, uint64_t image, ImageArgs& args) {
    args.pixels = pixels;
    const PackedImage sizes = unpackImage(image);
    args.rows = sizes.rows;
    args.cols = sizes.cols;
    args.step = sizes.step;
    args.padded = ocrPaddedSize(model, args.rows, args.cols);
    // A step below the column count would make rows overlap. The size product is formed in 64 bits
    // because it can exceed 32: 5000 x 5000 padded pixels already give 6,400,000,000.
    return pixels != nullptr && args.step >= args.cols && args.padded.rows > 0 && args.padded.cols > 0 &&
           fitsArena(uint64_t{args.padded.rows} * args.padded.cols * 4 * 64);
}

}  // namespace

namespace {

// The buffers of a run replayed on shapes: what is alive and the largest total.
class ScratchReplay {
public:
    ScratchReplay(DeepModelId id) : layout_(deepModelLayout(id)), area_(deepModelBinding(id).area) {}

    struct Shape {
        uint64_t h = 0, w = 0, c = 0;
        uint64_t bytes() const { return h * w * c * 4; }
    };
    void add(uint64_t bytes) {
        live_ += alloc::round64(bytes);
        peak_ = std::max(peak_, live_);
    }
    // Must get the same byte count as the matching add. The rounding then cancels out; a larger
    // value could take the unsigned total below zero, where it wraps.
    void drop(uint64_t bytes) { live_ -= alloc::round64(bytes); }

    // A 3x3 convolution of `in` (consumed unless kept), plain or enlarged first.
    Shape convolution(const Shape& in, uint8_t block, bool upsampled, bool keepInput = false, uint64_t sumBytes = 0) {
        const ModelItem& item = *layout_.find(block);
        const uint64_t h = upsampled ? 2 * in.h - 1 : in.h, w = upsampled ? 2 * in.w - 1 : in.w;
        // Tiles of 6 x 6 output pixels, handled four at a time, both counts rounded up. A 17 x 17
        // map has 3 x 3 = 9 tiles and so 3 groups.
        const uint64_t groups = ((h + 5) / 6 * ((w + 5) / 6) + 3) / 4;
        // A group takes 1024 bytes per channel: 4 tiles of 8 x 8 transformed values of 4 bytes. v
        // is the transformed input, m the transformed output.
        const uint64_t v = groups * item.block.in * 1024, m = groups * item.block.out * 1024;
        // Each buffer is added before the one it is made from is dropped, so input and v, then v
        // and m, then m and output overlap in the total.
        add(v);
        if (!keepInput) drop(in.bytes());
        drop(sumBytes);
        add(m);
        drop(v);
        const Shape out{h, w, item.block.out};
        add(out.bytes());
        drop(m);
        return out;
    }
    // With keepInput the input stays in the live total as a skip map, and the caller has to drop
    // it where the pass would release it.
    Shape pool(const Shape& in, uint8_t block, bool keepInput) {
        PoolingLayerRecord r;
        std::memcpy(&r, area_ + layout_.find(block)->offset, sizeof r);
        const PoolingShape p = poolingOutputShape(r.kernel, r.samePadding, uint16_t(in.c), uint16_t(in.h), uint16_t(in.w));
        const Shape out{p.outHeight, p.outWidth, in.c};
        add(out.bytes());
        if (!keepInput) drop(in.bytes());
        return out;
    }
    // Heads, proposals, region pooling, dense layers and decoding from the feature map.
    void tail(const Shape& f, uint8_t headBlock, uint64_t rows, uint64_t cols, uint32_t classes) {
        const uint32_t anchorsX2 = layout_.find(headBlock)->block.out;
        // The score head has two outputs per anchor and the delta head four, hence twice as many:
        // 18 scores mean 9 anchors and 36 deltas.
        const Shape scores{f.h, f.w, anchorsX2}, deltas{f.h, f.w, 2ull * anchorsX2};
        add(scores.bytes());
        add(deltas.bytes());
        RegionProposalParams rp;
        std::memcpy(&rp, area_ + layout_.find(headBlock + 2)->offset, sizeof rp);
        // Cells of 32 x 32 pixels over the padded image, partial ones counted: 100 rows make 4
        // cell rows.
        const uint64_t cells = ((rows + 31) / 32) * ((cols + 31) / 32);
        // The real number of regions is known only after the proposals ran, so the largest one
        // allowed is used and the result covers the worst case.
        const uint64_t n = rp.maxProposals;
        const uint64_t candidates = f.h * f.w * (anchorsX2 / 2) * 8;
        const uint64_t boxList = uint64_t{rp.maxCandidates} * 16;
        // The n indices spread over at most min(n, cells) occupied cells, and rounding adds less
        // than 64 bytes to each cell's block. For 300 regions in 4 cells the bound is 4 * 64 + 600
        // = 856 bytes.
        const uint64_t cellBlocks = std::min(n, cells) * 64 + n * 2;  // u16 indices, 64-byte rounded
        add(candidates);
        add(boxList);
        drop(candidates);
        drop(scores.bytes());
        drop(deltas.bytes());
        add(cells * 8);
        add(cellBlocks);
        add(n * 16);  // the proposals
        drop(boxList);
        drop(cells * 8);
        drop(cellBlocks);
        RoiPoolingRecord roi;
        std::memcpy(&roi, area_ + layout_.find(headBlock + 3)->offset, sizeof roi);
        uint64_t width = uint64_t{roi.rows} * roi.cols * f.c;
        add(n * width * 4);
        drop(f.bytes());
        // width carries the column count from one dense layer to the next, so each input is
        // dropped at the size it was added with.
        for (uint8_t block = headBlock + 4; block <= headBlock + 6; ++block) {
            const uint64_t out = layout_.find(block)->block.out;
            add(n * out * 4);
            drop(n * width * 4);
            width = out;
        }
        add(n * classes * 4);
        add(n * classes * 16);
        // The last hidden layer goes only after both heads have been added, as classHead leaves it
        // for boxHead.
        drop(n * width * 4);
        CharDecoderParams decoder;
        std::memcpy(&decoder, area_ + layout_.find(headBlock + 10)->offset, sizeof decoder);
        // Classes below the first scored one yield no candidates. The comparison keeps the
        // unsigned difference from wrapping when none is left.
        const uint64_t scored = classes > decoder.firstScoredClass ? classes - decoder.firstScoredClass : 0;
        add(n * scored * 64);
        add(cells * 16);
    }
    // Limits the 64-bit total to the largest 32-bit value, so a huge need is not reported as a
    // small one.
    uint32_t peak() const { return static_cast<uint32_t>(std::min<uint64_t>(peak_, 0xFFFFFFFFu)); }

private:
    const DeepModelLayout& layout_;
    const uint8_t* area_;
    uint64_t live_ = 0, peak_ = 0;
};

}  // namespace

// Each case lists the blocks of the matching run function in the same order; a block added there
// has to be added here. The default case serves PaymentCard and Mrz, which share one backbone.
uint32_t ocrScratchSize(DeepOcrModel model, uint32_t rows, uint32_t cols) {
    const PaddedSize padded = ocrPaddedSize(model, rows, cols);
    if (padded.rows == 0 || padded.cols == 0) return 0;
    const DeepModelId id = toModelId(model);
    ScratchReplay r(id);
    using Shape = ScratchReplay::Shape;
    Shape x{padded.rows, padded.cols, 1};
    r.add(x.bytes());
    const uint32_t classes = deepModelInfo(id).classes;
    switch (model) {
        case DeepOcrModel::General: {
            const uint32_t packed = packImageSize(padded.rows, padded.cols);
            const FirstStageShape first = firstStageLayout(nullptr, &packed);
            r.add(first.peakBytes);  // the output and the patches of the jobs
            // Leaves only the stage's output in the total; the rest of its peak was working
            // memory. The padded input is dropped after that, as it is alive throughout the stage.
            r.drop(first.peakBytes - first.outputBytes);
            r.drop(x.bytes());
            x = {first.height, first.width, first.channels};
            x = r.pool(r.convolution(x, 21, false), 22, false);
            x = r.pool(r.convolution(r.convolution(x, 23, false), 24, false), 25, false);
            for (uint8_t block = 26; block <= 32; ++block) x = r.convolution(x, block, false);
            r.tail(x, 33, padded.rows, padded.cols, classes);
            break;
        }
        case DeepOcrModel::IdDocument:
            x = r.pool(r.convolution(x, 20, false), 21, false);
            for (uint8_t block = 22; block <= 29; ++block) x = r.convolution(x, block, false);
            r.tail(x, 30, padded.rows, padded.cols, classes);
            break;
        default: {
            x = r.pool(r.convolution(r.convolution(x, 20, false), 21, false), 22, false);
            const Shape s1 = r.convolution(r.convolution(x, 23, false), 24, false);
            // s1 remains in the total until the addition after block 37, just as the pass keeps
            // its skip tensor.
            x = r.pool(s1, 25, true);
            const Shape s2 = r.convolution(r.convolution(x, 26, false), 27, false);
            x = r.pool(s2, 28, true);
            x = r.convolution(r.convolution(x, 29, false), 30, false);
            x = r.convolution(r.convolution(x, 32, true), 33, false);
            // Both summands go while the transformed input is alive: x as the normal input and s2
            // through sumBytes.
            x = r.convolution(x, 36, true, false, s2.bytes());
            x = r.convolution(x, 37, false);
            r.drop(s1.bytes());
            x = r.convolution(x, 39, false);
            r.tail(x, 40, padded.rows, padded.cols, classes);
            break;
        }
    }
    return r.peak();
}

void setCancelPointProbe(CancelPointProbe probe, void* context) {
    gProbe = probe;
    gProbeContext = context;
}

// The limit is tested after padding, because padding can cross it: a PaymentCard side of 65530
// becomes 65537 and is refused. A side of 70 becomes 81 for PaymentCard and 73 for Mrz.
PaddedSize ocrPaddedSize(DeepOcrModel model, uint32_t rows, uint32_t cols) {
    if (rows == 0 || cols == 0) return {};
    PaddedSize p{rows, cols};
    if (model == DeepOcrModel::PaymentCard) p = {padTo(rows, 4), padTo(cols, 4)};
    if (model == DeepOcrModel::Mrz) p = {padTo(rows, 3), padTo(cols, 3)};
    if (p.rows > 0xFFFF || p.cols > 0xFFFF) return {};
    return p;
}

cv::Mat extendToPaddedSize(DeepOcrModel model, const cv::Mat& image) {
    // When the image is returned as it is, the Mat shares its pixels with the caller's, so writing
    // to the result would change the input too.
    if (image.empty() || image.type() != CV_8UC1) return image;
    const PaddedSize p = ocrPaddedSize(model, uint32_t(image.rows), uint32_t(image.cols));
    if (p.rows == 0 || (p.rows == uint32_t(image.rows) && p.cols == uint32_t(image.cols))) return image;
    // A card's digits are embossed to its edge: the PaymentCard pass repeats
    // the last row and column, as black padding reads as one more character
    // there. The Mrz pass pads with black rows and columns.
    cv::Mat out;
    const int border = model == DeepOcrModel::Mrz ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE;
    cv::copyMakeBorder(image, out, 0, int(p.rows) - image.rows, 0, int(p.cols) - image.cols, border, cv::Scalar(0));
    return out;
}

// The result is emptied first, so each early return gives an empty reading. stopHere marks the
// cancel points only; stages called without it still check for failure themselves. Adding or
// removing one shifts the numbers the probe sees.
void runGeneralOcrNetwork(DeepOcrDetections& result, const uint8_t* pixels, uint64_t image,
                          const std::atomic<bool>* cancel, float memberScore) {
    releaseTensorList(result);
    ImageArgs a;
    if (!imageArgs(DeepOcrModel::General, pixels, image, a)) return;
    Pass p(DeepModelId::General, cancel);
    p.normalise(a.pixels, a.rows, a.cols, a.step, a.padded);
    p.firstConvolution(20);
    if (p.stopHere()) return;
    p.convolution(21);
    p.pool(22);
    for (uint8_t block : {23, 24}) {
        if (p.stopHere()) return;
        p.convolution(block);
    }
    p.pool(25);
    for (uint8_t block = 26; block <= 32; ++block) {
        if (p.stopHere()) return;
        p.convolution(block);
    }
    p.proposalHeads(33, 34);
    if (p.stopHere()) return;
    p.proposals(35, false);
    p.roiStage(36, false);
    for (uint8_t block : {37, 38, 39}) {
        if (p.stopHere()) return;
        p.dense(block, true);
    }
    p.classHead(40);
    // Last cancel point: a flag set after it no longer stops the run, and the reading is
    // delivered.
    if (p.stopHere()) return;
    p.boxHead(41, 42);
    p.decode(43, result, memberScore);
}

void runIdDocumentOcrNetwork(DeepOcrDetections& result, const cv::Mat& image, const std::atomic<bool>* cancel,
                             float memberScore) {
    releaseTensorList(result);
    // Pixels are read as one byte each, hence the type check. The step may exceed the columns, so
    // a region of a larger image works as well.
    if (image.empty() || image.type() != CV_8UC1 || image.rows > 0xFFFF || image.cols > 0xFFFF ||
        image.step[0] > 0xFFFF)
        return;
    ImageArgs a;
    if (!imageArgs(DeepOcrModel::IdDocument, image.data, packImage(image.rows, image.cols, uint32_t(image.step[0])), a))
        return;
    Pass p(DeepModelId::IdDocument, cancel);
    p.normalise(a.pixels, a.rows, a.cols, a.step, a.padded);
    if (p.stopHere()) return;
    p.convolution(20);
    p.pool(21);
    for (uint8_t block = 22; block <= 29; ++block) {
        if (p.stopHere()) return;
        p.convolution(block);
    }
    p.proposalHeads(30, 31);
    if (p.stopHere()) return;
    p.proposals(32, false);
    p.roiStage(33, false);
    for (uint8_t block : {34, 35, 36}) {
        if (p.stopHere()) return;
        p.dense(block, true);
    }
    p.classHead(37);
    if (p.stopHere()) return;
    p.boxHead(38, 39);
    p.decode(40, result, memberScore);
}

namespace {

// The encoder-decoder backbone of PaymentCard and Mrz up to the feature map
// (blocks 20 to 39), with a cancel point before every convolution.
bool runEncoderDecoder(Pass& p) {
    static constexpr uint8_t kEncoder[3][2] = {{20, 21}, {23, 24}, {26, 27}};
    static constexpr uint8_t kPools[3] = {22, 25, 28};
    for (int level = 0; level < 3; ++level) {
        for (uint8_t block : kEncoder[level]) {
            if (p.stopHere()) return false;
            p.convolution(block);
        }
        // The first level keeps nothing; levels 1 and 2 become the skip tensors of the same
        // number.
        if (level > 0) p.keepAs(level);
        p.pool(kPools[level]);
    }
    for (uint8_t block : {29, 30}) {
        if (p.stopHere()) return false;
        p.convolution(block);
    }
    if (p.stopHere()) return false;
    p.upsamplingConvolution(32);
    if (p.stopHere()) return false;
    p.convolution(33);
    if (p.stopHere()) return false;
    p.summedUpsamplingConvolution(36);
    if (p.stopHere()) return false;
    p.convolution(37);
    p.addSkip();
    if (p.stopHere()) return false;
    p.convolution(39);
    // No stopHere follows the last convolution, so its failure has to be reported here.
    return !p.failed();
}

}  // namespace

void runPaymentCardOcrNetwork(DeepOcrDetections& result, const uint8_t* pixels, uint64_t image,
                              const std::atomic<bool>* cancel, float memberScore) {
    releaseTensorList(result);
    ImageArgs a;
    if (!imageArgs(DeepOcrModel::PaymentCard, pixels, image, a)) return;
    Pass p(DeepModelId::PaymentCard, cancel);
    p.normalise(a.pixels, a.rows, a.cols, a.step, a.padded);
    if (!runEncoderDecoder(p)) return;
    p.proposalHeads(40, 41);
    if (p.stopHere()) return;
    p.proposals(42, false);
    p.roiStage(43, false);
    for (uint8_t block : {44, 45, 46}) {
        if (p.stopHere()) return;
        p.dense(block, true);
    }
    // Unlike the General pass, there is no cancel point between the two heads.
    p.classHead(47);
    p.boxHead(48, 49);
    p.decode(50, result, memberScore);
}

void runMrzOcrNetwork(DeepOcrDetections& result, const uint8_t* pixels, uint64_t image,
                      const std::atomic<bool>* cancel, float memberScore) {
    releaseTensorList(result);
    ImageArgs a;
    if (!imageArgs(DeepOcrModel::Mrz, pixels, image, a)) return;
    Pass p(DeepModelId::Mrz, cancel);
    p.normalise(a.pixels, a.rows, a.cols, a.step, a.padded);
    if (!runEncoderDecoder(p)) return;
    p.proposalHeads(40, 41);
    if (p.stopHere()) return;
    // This network alone gathers its proposals unsnapped and pools them bilinearly; the other
    // three pass false for both.
    p.proposals(42, true);
    p.roiStage(43, true);
    if (p.stopHere()) return;
    for (uint8_t block : {44, 45, 46}) p.dense(block, true);
    p.classHead(47);
    p.boxHead(48, 49);
    p.decode(50, result, memberScore);
}

// Checks type and sizes for the three passes that take a bare pixel pointer. IdDocument is sent
// off first, since its pass takes the Mat and makes the same checks itself. A model without a case
// gives the empty reading.
DeepOcrDetections runOcrNetwork(DeepOcrModel model, const cv::Mat& image, const std::atomic<bool>* cancel,
                                float memberScore) {
    DeepOcrDetections result;
    if (model == DeepOcrModel::IdDocument) {
        runIdDocumentOcrNetwork(result, image, cancel, memberScore);
        return result;
    }
    if (image.empty() || image.type() != CV_8UC1 || image.rows > 0xFFFF || image.cols > 0xFFFF ||
        image.step[0] > 0xFFFF)
        return result;
    const uint64_t packed = packImage(image.rows, image.cols, uint32_t(image.step[0]));
    switch (model) {
        case DeepOcrModel::General: runGeneralOcrNetwork(result, image.data, packed, cancel, memberScore); break;
        case DeepOcrModel::PaymentCard: runPaymentCardOcrNetwork(result, image.data, packed, cancel, memberScore); break;
        case DeepOcrModel::Mrz: runMrzOcrNetwork(result, image.data, packed, cancel, memberScore); break;
        default: break;
    }
    return result;
}

// Reads no flag and stops nothing, despite its name: it only logs. stopHere calls it once it has
// seen the flag set.
void checkCancelled() {
    qzx::log(qzx::kLogWarning, "func", "line", 64, "Aborting because the user has cancelled the process");
}

}  // namespace ocr
