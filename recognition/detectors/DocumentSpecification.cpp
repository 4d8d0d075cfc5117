/*
 * Builds document specifications from a constant table and copies them without sharing ownership.
 * createFromPreset starts from the ratio and height constructor, then fills in one region covering
 * the whole document and the row's two scales; mode, angle and ranges keep their defaults. A ratio
 * that is not positive is kept as the mark for "not set".
 */
#include "recognition/detectors/DocumentSpecification.h"

#include <cmath>

namespace scanner {

namespace {

struct PresetRow {
    const char* name;
    float height;
    double aspectRatio;
    std::uint16_t dewarpHeight;
    std::pair<double, double> landscapeScale;
    std::pair<double, double> portraitScale;
};

// Rows stand in the order of the Preset enum, since the preset number is the index. Each dewarp
// height is close to 250 pixels per inch of physical height: 2.12 gives 530, 2.91 gives 727.5 and
// so 728.
constexpr PresetRow kPresets[DocumentSpecification::kPresetCount] = {
    {"IDCard", 2.12f, 85.6 / 53.98, 530, {1.0, 0.6}, {1.0, 0.4}},
    {"ID2Card", 2.91f, 105.0 / 74.0, 728, {1.0, 0.6}, {1.0, 0.4}},
    {"IDCardVertical", 3.37f, 53.98 / 85.6, 840, {1.0, 0.4}, {1.0, 0.6}},
    {"ID2CardVertical", 4.134f, 74.0 / 105.0, 1030, {1.0, 0.4}, {1.0, 0.6}},
    {"Cheque", 3.67f, 1.0 / 0.434, 918, {1.0, 0.6}, {1.0, 0.6}},
    {"A4Portrait", 11.69f, 70.0 / 99.0, 2920, {1.0, 0.6}, {1.0, 0.6}},
    {"A4Landscape", 8.27f, 99.0 / 70.0, 2068, {1.0, 0.6}, {1.0, 0.6}},
};

}  // namespace

DocumentSpecification::DocumentSpecification(double aspectRatio, float physicalHeightInInches)
    : physicalHeightInInches_(physicalHeightInInches), aspectRatio_(aspectRatio) {}

// The count keeps its initial zero; the other members get their defaults first and are then
// overwritten by the assignment.
DocumentSpecification::DocumentSpecification(const DocumentSpecification& other) { *this = other; }

DocumentSpecification& DocumentSpecification::operator=(const DocumentSpecification& other) {
    if (this == &other) return *this;
    decodingInfos_ = other.decodingInfos_;
    physicalHeightInInches_ = other.physicalHeightInInches_;
    aspectRatio_ = other.aspectRatio_;
    scanningMode_ = other.scanningMode_;
    landscapeScale_ = other.landscapeScale_;
    portraitScale_ = other.portraitScale_;
    maxAngle_ = other.maxAngle_;
    xRange_ = other.xRange_;
    yRange_ = other.yRange_;
    return *this;
}

DocumentSpecification DocumentSpecification::createFromPreset(int preset) {
    if (preset < 0 || preset >= kPresetCount) return DocumentSpecification(-1.0, -1.0f);
    const PresetRow& row = kPresets[preset];
    DocumentSpecification document(row.aspectRatio, row.height);
    document.decodingInfos_ = {qzx::DecodingInfo{{0.0f, 0.0f, 1.0f, 1.0f}, row.dewarpHeight, row.name}};
    document.landscapeScale_ = row.landscapeScale;
    document.portraitScale_ = row.portraitScale;
    return document;
}

// Infinity would pass the comparison with zero, so finiteness is tested as well.
bool DocumentSpecification::hasAspectRatio() const { return std::isfinite(aspectRatio_) && aspectRatio_ > 0.0; }

}  // namespace scanner
