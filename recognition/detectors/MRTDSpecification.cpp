/*
 * Turns a preset number into a specification that pairs a document height with the zone code it is
 * matched by.
 */
#include "recognition/detectors/MRTDSpecification.h"

namespace qzx {

namespace {

struct PresetRow {
    const char* name;
    std::uint16_t dewarpHeight;
    float height;
    std::int32_t code;
};

// The preset number is the index, so row order matters; 530, 728 and 865 pixels are about 250 per
// inch of height.
constexpr PresetRow kPresets[] = {
    {"MRTD_TD1", 530, 2.12f, MRTDSpecification::kZoneTD1},
    {"MRTD_TD2", 728, 2.91f, MRTDSpecification::kZoneTD2},
    {"MRTD_TD3", 865, 3.46f, MRTDSpecification::kZoneTD3},
};

}  // namespace

MRTDSpecification MRTDSpecification::createFromPreset(int preset) {
    MRTDSpecification s;
    // The default height is -1, so the empty specification needs its 0 set explicitly.
    if (preset < 0 || preset >= int(std::size(kPresets))) {
        s.physicalHeightInInches_ = 0.0f;
        return s;
    }
    const PresetRow& row = kPresets[preset];
    s.physicalHeightInInches_ = row.height;
    s.mrtdDetectionCode_ = row.code;
    s.decodingInfos_.assign(1, DecodingInfo{{0.0f, 0.0f, 1.0f, 1.0f}, row.dewarpHeight, row.name});
    return s;
}

}  // namespace qzx
