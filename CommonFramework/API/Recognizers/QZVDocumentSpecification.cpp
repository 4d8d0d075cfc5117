/*
 * Wraps a reference-counted native document specification and translates public presets and
 * scanning modes to native ones. documentsArray() then copies the native values out for a
 * detector, which cuts their link to these objects.
 */
#include "CommonFramework/API/Recognizers/QZVDocumentSpecification.h"

// Replacing null with a default specification keeps document_ non-null, which the accessors rely
// on when they dereference it unchecked.
QZVDocumentSpecification::QZVDocumentSpecification(boost::intrusive_ptr<scanner::DocumentSpecification> document)
    : document_(document ? std::move(document) : new scanner::DocumentSpecification) {}

std::shared_ptr<QZVDocumentSpecification> QZVDocumentSpecification::create(double aspectRatio,
                                                                           double physicalSizeInInches) {
    // The new object passes straight into an intrusive pointer, which owns it. The size is
    // narrowed to float while the aspect ratio is passed as a double.
    return std::make_shared<QZVDocumentSpecification>(
        new scanner::DocumentSpecification(aspectRatio, static_cast<float>(physicalSizeInInches)));
}

std::shared_ptr<QZVDocumentSpecification> QZVDocumentSpecification::createFromPreset(int64_t preset) {
    using Native = scanner::DocumentSpecification;
    // Stands for preset 0 as well as for unknown values such as 42, since neither has a case
    // below.
    Native::Preset native = Native::kIdCard;
    switch (preset) {
        case QZVDocumentSpecificationPresetId2Card: native = Native::kId2Card; break;
        case QZVDocumentSpecificationPresetCheque: native = Native::kCheque; break;
        case QZVDocumentSpecificationPresetA4Portrait: native = Native::kA4Portrait; break;
        case QZVDocumentSpecificationPresetA4Landscape: native = Native::kA4Landscape; break;
        case QZVDocumentSpecificationPresetId1CardVertical: native = Native::kIdCardVertical; break;
        case QZVDocumentSpecificationPresetId2CardVertical: native = Native::kId2CardVertical; break;
        default: break;
    }
    // Each call allocates its own copy of the preset, so setters on one specification don't alter
    // another made from the same preset.
    return std::make_shared<QZVDocumentSpecification>(new Native(Native::createFromPreset(native)));
}

int64_t QZVDocumentSpecification::scanningMode() const {
    const uint8_t mode = document_->scanningMode_;
    return mode == 2 || mode == 3 ? QZVScanningModeBoth : QZVScanningModeLandscape;
}

void QZVDocumentSpecification::setScanningMode(int64_t mode) {
    using Native = scanner::DocumentSpecification;
    // Translated case by case because the numbering differs: both orientations is 0 in public but
    // 2 or 3 in the native field, as scanningMode() reads it.
    switch (mode) {
        case QZVScanningModeBoth: document_->scanningMode_ = Native::kBothOrientations; break;
        case QZVScanningModeLandscape: document_->scanningMode_ = Native::kLandscapeOnly; break;
        case QZVScanningModePortrait: document_->scanningMode_ = Native::kPortraitOnly; break;
        default: break;
    }
}

std::vector<scanner::DocumentSpecification> QZVDocumentSpecification::documentsArray(
    const std::vector<std::shared_ptr<QZVDocumentSpecification>>& specifications) {
    std::vector<scanner::DocumentSpecification> documents;
    for (const auto& specification : specifications) {
        // Skipping null entries shifts later positions: {a, null, b} gives {a, b}, so an index
        // here need not match one in the input.
        if (specification) documents.push_back(*specification->document());
    }
    return documents;
}
