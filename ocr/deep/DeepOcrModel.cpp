/*
 * Holds the constant record of each network, looked up by id.
 */
#include "ocr/deep/DeepOcrModel.h"

namespace ocr {

const DeepModelInfo& deepModelInfo(DeepModelId id) {
    // Rows follow the DeepModelId values, and the class counts match the decoder sizes in the
    // layouts. An id out of range gets the General row.
    static const DeepModelInfo kInfo[kDeepModelCount] = {
        {"Solvane_Ocr_general_6.1.0", 91, 9356224, {-1, -1, -1, -1}},
        {"Dravik_Ocr_general_6.2.0", 149, 2059264, {450, 690, 13, 45}},
        {"Dravik_CreditCardOcr_general_6.2.0", 46, 3953088, {-1, -1, -1, -1}},
        {"Dravik_Ocr_mrz_6.4.0", 43, 2301760, {350, 690, 15, 35}},
        {"Solvane_DocumentDetector_general_6.3.0", 0, 3034368, {-1, -1, -1, -1}},
    };
    const unsigned index = static_cast<unsigned>(id);
    return kInfo[index < kDeepModelCount ? index : 0];
}

}  // namespace ocr
