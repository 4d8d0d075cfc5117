/*
 * Fills one table of function pointers per OCR network by instantiating the same small templates
 * for each model value. The functions keep no state of their own: they pass the model's id to the
 * binding code, which holds the weights, and to the network pass. Load must come before
 * recognition, threshold changes and scratch queries, which check the binding first and otherwise
 * log and return an empty result or do nothing.
 */
#include "ocr/deep/DeepOcrNetwork.h"

#include <cstring>

#include "core/runtime/Log.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/MrzReadingVote.h"
#include "ocr/deep/networks/OcrNetworkPass.h"

namespace ocr {

namespace {

template <DeepOcrModel M>
bool load(const char* directory, size_t length) {
    return bindDeepModel(toModelId(M), directory, length);
}

template <DeepOcrModel M>
bool isLoaded() {
    return isDeepModelBound(toModelId(M));
}

template <DeepOcrModel M>
void release() {
    unbindDeepModel(toModelId(M));
}

template <DeepOcrModel M>
bool checkBound() {
    if (isDeepModelBound(toModelId(M))) return true;
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "OCR network %s is not loaded", deepModelInfo(M).fileName);
    return false;
}

template <DeepOcrModel M>
DeepOcrDetections recognize(const cv::Mat& image, const std::atomic<bool>* cancel) {
    // The empty record points at the shared empty block throughout, so releaseTensorList may be
    // called on it and frees nothing.
    if (!checkBound<M>()) return {};
    if constexpr (M == DeepOcrModel::Mrz) return readMrzZone(image, cancel);
    return runOcrNetwork(M, image, cancel);
}

template <DeepOcrModel M>
DeepOcrInputGeometry inputGeometry() {
    return deepModelInfo(M).geometry;
}

template <DeepOcrModel M>
void setPostprocessorThresholds(float nmsThreshold, float scoreThreshold) {
    if (!checkBound<M>()) return;
    // A threshold of 0 (or NaN) would make the grouping window infinite.
    if (!(nmsThreshold > 0.0f)) {
        // Returns before either value is written, so this call's score threshold is dropped too
        // and the earlier pair stays in force.
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Refused the suppression threshold %f", double(nmsThreshold));
        return;
    }
    // The layout gives the decoder's offset within the area; the binding check above has to come
    // first, because the write goes into the bound weights.
    const DeepModelLayout& layout = deepModelLayout(toModelId(M));
    for (const ModelItem& item : layout.items) {
        if (item.block.kind != ModelBlockKind::Decoder) continue;
        // The decoder's parameters lie in the area's last, writable page.
        uint8_t* params = deepModelBinding(toModelId(M)).area + item.offset;
        std::memcpy(params + offsetof(CharDecoderParams, nmsThreshold), &nmsThreshold, 4);
        std::memcpy(params + offsetof(CharDecoderParams, scoreThreshold), &scoreThreshold, 4);
    }
}

template <DeepOcrModel M>
uint32_t scratchSize(uint32_t rows, uint32_t cols) {
    if (!checkBound<M>()) return 0;
    if constexpr (M == DeepOcrModel::Mrz) return mrzZoneScratchSize(rows, cols);
    return ocrScratchSize(M, rows, cols);
}

template <DeepOcrModel M>
constexpr DeepOcrNetwork entry() {
    return {load<M>, isLoaded<M>, release<M>, recognize<M>, inputGeometry<M>, setPostprocessorThresholds<M>,
            scratchSize<M>};
}

// Must follow the DeepOcrModel values, since the model is the index.
constexpr DeepOcrNetwork kNetworks[kDeepOcrModelCount] = {
    entry<DeepOcrModel::General>(), entry<DeepOcrModel::IdDocument>(), entry<DeepOcrModel::PaymentCard>(),
    entry<DeepOcrModel::Mrz>()};

}  // namespace

const DeepOcrNetwork& deepOcrNetwork(DeepOcrModel model) {
    const unsigned index = static_cast<unsigned>(model);
    // A value out of range gets the General network.
    return kNetworks[index < kDeepOcrModelCount ? index : 0];
}

void releaseAllOcrNetworks() {
    // Drops a single use per network, so one that was loaded twice stays bound.
    for (DeepOcrModel m : {DeepOcrModel::IdDocument, DeepOcrModel::Mrz, DeepOcrModel::General, DeepOcrModel::PaymentCard})
        deepOcrNetwork(m).release();
}

}  // namespace ocr
