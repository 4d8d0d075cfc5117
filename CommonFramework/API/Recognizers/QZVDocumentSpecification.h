#pragma once
// A document the document detector looks for: its proportion and physical
// size, the frame orientations it may appear in, its scale, largest tilt and
// where in the frame it may lie. Made from a preset or from an aspect ratio
// and a height; copies share one native specification, so a change through
// either is seen by both. A detector takes its own copy of the values when
// it is made, so later changes do not reach it.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "recognition/detectors/DocumentSpecification.h"

/// {nominal scale, tolerance}, fractions of the largest rectangle of the
/// document's proportion that fits the frame.
struct QZVScale {
    double scale = 0;
    double tolerance = 0;
    bool operator==(const QZVScale&) const = default;
};

/// {one end, the other end} of where the document may lie, each a fraction of
/// the free margin beside the centred document.
struct QZVRange {
    double from = 0;
    double to = 0;
    bool operator==(const QZVRange&) const = default;
};

/// Public document presets.
enum QZVDocumentSpecificationPreset : int64_t {
    QZVDocumentSpecificationPresetId1Card = 0,
    QZVDocumentSpecificationPresetId2Card = 1,
    QZVDocumentSpecificationPresetCheque = 2,
    QZVDocumentSpecificationPresetA4Portrait = 3,
    QZVDocumentSpecificationPresetA4Landscape = 4,
    QZVDocumentSpecificationPresetId1CardVertical = 5,
    QZVDocumentSpecificationPresetId2CardVertical = 6,
};

/// Public scanning modes.
enum QZVScanningMode : int64_t {
    QZVScanningModeBoth = 0,
    QZVScanningModeLandscape = 1,
    QZVScanningModePortrait = 2,
};

class QZVDocumentSpecification {
public:
    /// A new native specification with the defaults (no regions, both
    /// orientations, scales (1, 0), 25 degrees, ranges (-1, 1)).
    static std::shared_ptr<QZVDocumentSpecification> create(double aspectRatio, double physicalSizeInInches);
    /// A new copy of the native preset of `preset` (the identity card for an
    /// unknown value).
    static std::shared_ptr<QZVDocumentSpecification> createFromPreset(int64_t preset);
    /// Shares `document` (null is taken as a new default specification).
    explicit QZVDocumentSpecification(boost::intrusive_ptr<scanner::DocumentSpecification> document);

    const boost::intrusive_ptr<scanner::DocumentSpecification>& document() const { return document_; }

    double maxAngle() const { return document_->maxAngle_; }
    void setMaxAngle(double value) { document_->maxAngle_ = value; }
    QZVScale portraitScale() const { return {document_->portraitScale_.first, document_->portraitScale_.second}; }
    void setPortraitScale(QZVScale scale) { document_->portraitScale_ = {scale.scale, scale.tolerance}; }
    QZVScale landscapeScale() const {
        return {document_->landscapeScale_.first, document_->landscapeScale_.second};
    }
    void setLandscapeScale(QZVScale scale) { document_->landscapeScale_ = {scale.scale, scale.tolerance}; }
    void setPortraitAndLandscapeScale(QZVScale scale) {
        setPortraitScale(scale);
        setLandscapeScale(scale);
    }
    QZVRange xRange() const { return {document_->xRange_.first, document_->xRange_.second}; }
    void setXRange(QZVRange range) { document_->xRange_ = {range.from, range.to}; }
    QZVRange yRange() const { return {document_->yRange_.first, document_->yRange_.second}; }
    void setYRange(QZVRange range) { document_->yRange_ = {range.from, range.to}; }
    /// 0 when both orientations are searched, else 1 (a portrait-only
    /// specification reads 1 as well).
    int64_t scanningMode() const;
    /// 0 both orientations, 1 landscape only, 2 portrait only; any other value
    /// changes nothing.
    void setScanningMode(int64_t mode);
    double physicalSizeInInches() const { return document_->physicalHeightInInches_; }

    /// A new object sharing the same native specification.
    std::shared_ptr<QZVDocumentSpecification> copy() const {
        return std::make_shared<QZVDocumentSpecification>(document_);
    }

    /// Copies by value, in order, of the native specifications of
    /// `specifications` (null entries left out).
    static std::vector<scanner::DocumentSpecification> documentsArray(
        const std::vector<std::shared_ptr<QZVDocumentSpecification>>& specifications);

private:
    boost::intrusive_ptr<scanner::DocumentSpecification> document_;
};
