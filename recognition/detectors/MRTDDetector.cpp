/*
 * Locates a machine-readable zone in a frame, reads its text and reports the zone or the document
 * extended from it. detect takes the zone from the frame's cache or searches and stores it,
 * matches its code against the accepted specifications, takes or makes the text, and only then
 * works out the outline, because the text tells whether the zone is upside down. The cache holds
 * pointers into the Impl of the detector that did the work, so that Impl must outlive their use.
 * Without an Impl, which initialize builds, detect reports nothing.
 */
#include "recognition/detectors/MRTDDetector.h"

#include <algorithm>
#include <cmath>

#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"
#include "parsing/SharedTarvicEngine.h"
#include "recognition/detectors/DocumentGeometry.h"

namespace qzx {

namespace detector::Detectors {

namespace {

// Indexed by zone code minus kZoneTD1, like kExtensions, so both tables must keep the order TD1,
// TD2, TD3.
constexpr float kZonePhysicalHeights[3] = {0.55f, 0.4f, 0.4f};

// Fractions of the zone's width and height, measured from its left and upper edges: 0 and 1 are
// the zone's own edges, negative values lie left of or above it, values over 1 right of or below
// it.
struct Extension {
    double left, right, top, bottom;
};

// Relative bounds of the document around its zone, TD1 to TD3. Across, the
// zone is centred on the document and printed at ten characters to the
// inch: the zone quadrangle (the centres' span, 29, 35 or 43 characters,
// widened by 3 % at each end) reaches (85.6 mm, 105 mm or 125 mm over
// 2.54 mm per character, less its own width) / 2 further on either side.
constexpr Extension kExtensions[3] = {
    {-0.048, 1.048, -2.57, 1.3},
    {-0.057, 1.057, -5.0, 1.27},
    {-0.040, 1.040, -6.6, 1.27},
};

double cornerDistance(const cv::Point_<short>& a, const cv::Point_<short>& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The inside test is given 16-bit sides, so a larger frame side is capped rather than wrapped to a
// negative number.
std::int16_t clampedSideOf(int v) { return std::int16_t(std::min(v, 32767)); }

Ref<mv::AdapContrastDewarper> makeDewarper(const Ref<mv::AdapContrastDewarpParams>& params) {
    return Ref<mv::AdapContrastDewarper>(new mv::AdapContrastDewarper(params));
}

}  // namespace

MRTDDetector::Settings::Settings() {
    for (int preset : {MRTDSpecification::kTD1, MRTDSpecification::kTD2, MRTDSpecification::kTD3})
        specifications.push_back(MRTDSpecification::createFromPreset(preset));
}

ocr::TarvicEngineOptions MRTDDetector::defaultZoneOptions() { return ocr::zoneReaderOptions(); }

MRTDDetector::Impl::Impl(const Settings& settings)
    : zoneDewarper(makeDewarper(settings.advancedParams && settings.advancedParams->params
                                    ? settings.advancedParams->params
                                    : makeMrzDewarpParams(0))),
      zoneOptions(settings.advancedParams ? settings.advancedParams->options : defaultZoneOptions()),
      finder(makeDewarper(makeMrzDewarpParams(0))) {
    // Whether this second finder exists is the only thing detect checks before it repeats a failed
    // search.
    if (settings.optimizeForBlackBackgrounds) darkFinder = std::make_unique<MrzZoneFinder>(makeDewarper(makeMrzDewarpParams(1)));
    if (settings.useCardDetector) {
        cardDetector = std::make_unique<DocumentDetectorEntity>();
        cardDetector->initialize();
    }
}

// Only the card detector is reset; the zone record, text and outline stay until a later detection
// overwrites them.
void MRTDDetector::Impl::reset(bool hard) {
    if (cardDetector) cardDetector->reset(hard);
}

// Only the number of lines and the first count matter: {44, 44} gives TD3, {36, 36} gives TD2, and
// any number of lines other than two gives TD1.
std::uint8_t MRTDDetector::classify(const std::vector<std::uint32_t>& counts) {
    if (counts.size() == 2) return counts[0] >= 40 ? Result::kZoneTD3 : Result::kZoneTD2;
    return Result::kZoneTD1;
}

Quadrangle MRTDDetector::documentQuadFromZone(const Quadrangle& zone, int zoneCode) {
    if (zoneCode < Result::kZoneTD1 || zoneCode > Result::kZoneTD3) return zone;
    const Extension& e = kExtensions[zoneCode - Result::kZoneTD1];
    return mv::cropQuadrangleVertically(mv::cropQuadrangleHorizontally(zone, e.left, e.right), e.top, e.bottom);
}

// Points run upper left, upper right, lower left, lower right. The work stays in floating point
// and is rounded once at the end, since rounding the zone's corners first would be magnified by
// factors as large as 6.6.
Quadrangle MRTDDetector::documentQuadFromOutline(const QuadPoints& outline, int zoneCode) {
    const auto rounded = [](const cv::Point2f& p) { return cv::Point(int(std::lround(p.x)), int(std::lround(p.y))); };
    // t = 0 gives the first point, t = 1 the second; values outside that range continue the line
    // beyond its ends.
    const auto along = [](const cv::Point2f& from, const cv::Point2f& to, double t) {
        return cv::Point2f(float(from.x + t * (double(to.x) - from.x)), float(from.y + t * (double(to.y) - from.y)));
    };
    QuadPoints q = outline;
    if (zoneCode >= Result::kZoneTD1 && zoneCode <= Result::kZoneTD3) {
        const Extension& e = kExtensions[zoneCode - Result::kZoneTD1];
        const QuadPoints wide = {along(q[0], q[1], e.left), along(q[0], q[1], e.right), along(q[2], q[3], e.left),
                                 along(q[2], q[3], e.right)};
        // Each side is extended by its own length. For TD1, a left side from y = 500 to 600
        // reaches from 243 to 630, while a right side from 500 to 580 reaches only from about 294
        // to 604, which keeps the perspective.
        q = {along(wide[0], wide[2], e.top), along(wide[1], wide[3], e.top), along(wide[0], wide[2], e.bottom),
             along(wide[1], wide[3], e.bottom)};
    }
    return Quadrangle::fromPoints(rounded(q[0]), rounded(q[1]), rounded(q[2]), rounded(q[3]));
}

std::uint8_t MRTDDetector::zoneStatus(const Quadrangle& zone, std::uint32_t firstLineChars, cv::Size frame) {
    if (!isQuadInsideImage(clampedSideOf(frame.width), clampedSideOf(frame.height), zone)) return Result::kPartlyOutside;
    const QuadMeanSides sides = quadMeanSides(zone);
    const int longSide = std::max(sides.width, sides.height);
    // Sides of zero length give no character width, and the division below would fail; the zone
    // has already passed the inside test.
    if (longSide <= 0) return Result::kSuccess;
    // Integer division: 880 pixels over 44 characters give 20, so the zone is widened by 20 / 880,
    // about 2.3 %, at each end. A count of 0 leaves it as it is.
    const int charWidth = firstLineChars > 0 ? longSide / int(firstLineChars) : 0;
    const double grow = double(charWidth) / double(longSide);
    const Quadrangle widened = mv::cropQuadrangleHorizontally(zone, -grow, 1.0 + grow);
    if (widened.isEmpty()) return Result::kSuccess;
    // Unlike the first test, this one has no margin, and a point exactly on the frame's width or
    // height still counts as inside.
    for (const auto& p : widened.points_)
        if (p.x < 0 || p.x > frame.width || p.y < 0 || p.y > frame.height) return Result::kPartlyOutside;
    return Result::kSuccess;
}

std::optional<Quadrangle> MRTDDetector::cardReplacement(const Quadrangle& document, const Quadrangle& card) {
    std::array<int, 4> chosen{};
    // Each document corner takes the nearest card corner, so the card's corners may be named from
    // a different starting corner and still match.
    for (int i = 0; i < 4; ++i) {
        int best = 0;
        double bestDistance = cornerDistance(document.points_[std::size_t(i)], card.points_[0]);
        for (int j = 1; j < 4; ++j) {
            const double d = cornerDistance(document.points_[std::size_t(i)], card.points_[std::size_t(j)]);
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        chosen[std::size_t(i)] = best;
    }
    // Two document corners sharing one card corner mean there is no one-to-one match, so the card
    // is refused.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (chosen[std::size_t(i)] == chosen[std::size_t(j)]) return std::nullopt;
    const Quadrangle c(card.points_[std::size_t(chosen[0])], card.points_[std::size_t(chosen[1])],
                       card.points_[std::size_t(chosen[2])], card.points_[std::size_t(chosen[3])]);
    if (c.isEmpty()) return std::nullopt;
    const double documentArea = mv::quadrangleArea(document);
    // The first half is written as a negation so that NaN is refused too, and it guards the
    // division. The card's area must be between 0.75 and 1.25 times the document's.
    if (!(documentArea > 0.0) || std::fabs(mv::quadrangleArea(c) / documentArea - 1.0) > 0.25) return std::nullopt;
    const double h = quadMeanSides(document).height;
    // The card's outline is a border on all four sides and lies on its
    // edges; the derived lower corners, a quarter of the zone's height
    // below it, are off by up to 4.6 % of the document's height in the
    // documents table's tuning photos.
    const double upper = 0.12 * h, lower = 0.07 * h;
    // The upper corners get more room because they are extrapolated several zone heights away from
    // the zone. With a document 500 pixels high the limits are 60 pixels above and 35 below.
    if (cornerDistance(c.upperLeft(), document.upperLeft()) > upper) return std::nullopt;
    if (cornerDistance(c.upperRight(), document.upperRight()) > upper) return std::nullopt;
    if (cornerDistance(c.lowerLeft(), document.lowerLeft()) > lower) return std::nullopt;
    if (cornerDistance(c.lowerRight(), document.lowerRight()) > lower) return std::nullopt;
    return c;
}

}  // namespace detector::Detectors

namespace {

using detector::Detectors::MRTDDetector;

// Turns the document outline over to the card detector and takes its outline
// when the two agree closely.
Quadrangle refineWithCard(MRTDDetector::Impl& impl, RecognitionContext& context, const Quadrangle& document,
                          std::uint8_t code) {
    // The caller makes sure that the card detector exists and that the code is a document code.
    mv::ICameraFrame& frame = *context.cameraFrame_;
    // TD3 shares the 105 by 74 proportion with TD2, as only TD1 selects the smaller card.
    scanner::DocumentSpecification card = scanner::DocumentSpecification::createFromPreset(
        code == MRTDDetector::Result::kDocumentTD1 ? scanner::DocumentSpecification::kIdCard
                                                   : scanner::DocumentSpecification::kId2Card);
    const int orientation = frame.orientation();
    const bool portraitFrame = orientation == 1 || orientation == 3;
    card.scanningMode_ = portraitFrame ? scanner::DocumentSpecification::kLandscapeOnly
                                       : scanner::DocumentSpecification::kPortraitOnly;
    const cv::Point_<short> leftEdge = document.lowerLeft() - document.upperLeft();
    const bool leftVertical = std::abs(int(leftEdge.x)) < std::abs(int(leftEdge.y));
    // The ratio is inverted when the document's left edge does not run the way the frame's
    // orientation implies: 85.6 / 53.98, about 1.586, becomes about 0.631.
    if (portraitFrame != leftVertical && card.aspectRatio_ != 0.0) card.aspectRatio_ = 1.0 / card.aspectRatio_;
    const QuadMeanSides sides = quadMeanSides(document);
    const double extent = leftVertical ? sides.height : sides.width;
    const cv::Size size = frame.size();
    // Height of the largest rectangle of this ratio that fits the frame. For 1920 by 1080 and
    // ratio 1.586 it is min(1211, 1080) = 1080, so a document 540 pixels high gets the scale 0.5.
    const double fit = std::min(double(size.width) / card.aspectRatio_, double(size.height));
    const double s = fit > 0.0 ? extent / fit : 0.0;
    // Both scales are set alike, so the expected size holds whichever orientation is searched.
    card.landscapeScale_ = {s, 0.17};
    card.portraitScale_ = {s, 0.17};

    detector::Detectors::DocumentDetectorEntity& detector = *impl.cardDetector;
    // These settings are rewritten on each call, because ratio and scale follow from the zone of
    // the current frame.
    detector.settings_.numStableDetectionsThreshold = 1;
    detector.settings_.specifications.assign(1, card);
    detector.settings_.useSpecificationAspectRatio = true;
    detector.detect(context);
    // A card that is not found, or that cardReplacement refuses, leaves the document derived from
    // the zone unchanged.
    if (detector.result().detectionStatus_ == 0) return document;
    const std::optional<Quadrangle> replacement =
        MRTDDetector::cardReplacement(document, detector.result().detectionLocation_);
    return replacement ? *replacement : document;
}

}  // namespace

template <>
bool DetectorImpl<detector::Detectors::MRTDDetector, QuadWithSizeDetector>::detect(RecognitionContext& context) {
    // Clears only code and status; the other fields may still hold an earlier frame's values, so
    // callers must check the status before using them. The return value, here and at the other
    // exits, tells whether the context was cancelled, not whether a zone was found.
    const auto nothing = [&] {
        result_.detectionCode_ = 0;
        result_.detectionStatus_ = 0;
        return context.isCancelled();
    };
    if (!pImpl_ || context.cameraFrame_ == nullptr) return nothing();
    Impl& impl = *pImpl_;
    mv::ICameraFrame& frame = *context.cameraFrame_;
    const cv::Size frameSize = frame.size();

    // The zone of this frame: searched by the first travel-document detector,
    // shared with the later ones.
    const Result* zone = static_cast<const Result*>(context.pointerAt(kCacheSlotMrzDetection));
    // An empty slot means that no detector has searched this frame yet. A failed search also fills
    // the slot, with code 0.
    if (zone == nullptr) {
        MrzZoneDetection found;
        std::uint32_t status = 0;
        impl.finder.findZone(frame, found, context.delegate(), status);
        bool lightOnDark = false;
        if (status != MrzZoneFinder::kFound && impl.darkFinder) {
            impl.darkFinder->findZone(frame, found, context.delegate(), status);
            lightOnDark = status == MrzZoneFinder::kFound;
        }
        // The record outlives the frame, so it is cleared before it is stored. Storing it before
        // the outcome is checked spares later detectors a repeat of a search that found nothing.
        impl.zoneRecord = Result{};
        context.store(kCacheSlotMrzDetection, static_cast<const void*>(&impl.zoneRecord));
        if (status != MrzZoneFinder::kFound) return nothing();
        if (found.outline) {
            impl.zoneOutline = *found.outline;
            context.store(kCacheSlotMrzOutline, static_cast<const void*>(&impl.zoneOutline));
        }
        // Whoever reads this zone reads it as the finder saw it.
        if (lightOnDark) context.store(kCacheSlotMrzLightOnDark, static_cast<const void*>(&impl.zoneRecord));
        const std::uint8_t code = MRTDDetector::classify(found.lineCharCounts);
        impl.zoneRecord.detectionCode_ = code;
        impl.zoneRecord.mrzLocation_ = found.zone;
        impl.zoneRecord.mrzPhysicalHeightInInches_ = detector::Detectors::kZonePhysicalHeights[code - Result::kZoneTD1];
        impl.zoneRecord.detectionStatus_ = MRTDDetector::zoneStatus(found.zone, found.lineCharCounts.front(), frameSize);
        zone = &impl.zoneRecord;
    }
    // Reached with code 0 when an earlier detector searched this frame in vain.
    if (zone->detectionCode_ == 0) return nothing();

    const MRTDSpecification* specification = nullptr;
    // Entries past the third are ignored, and the first one with the zone's code wins.
    const std::size_t usable = std::min(settings_.specifications.size(), MRTDDetector::kMaxSpecifications);
    for (std::size_t k = 0; k < usable && specification == nullptr; ++k)
        if (settings_.specifications[k].mrtdDetectionCode_ == zone->detectionCode_) specification = &settings_.specifications[k];
    // The zone stays in the cache, so another detector that accepts this kind can still use it.
    if (specification == nullptr) return nothing();

    // The zone's text: read once per frame.
    if (const auto* text = static_cast<const ocr::OcrResult*>(context.pointerAt(kCacheSlotMrzText))) {
        // The text is copied because the result points to this detector's own zoneText, which must
        // not change when the other detector reads its next frame.
        if (text != &impl.zoneText) impl.zoneText = *text;
    } else {
        // The address is stored before the text exists, so each path below has to fill or clear
        // zoneText.
        context.store(kCacheSlotMrzText, static_cast<const void*>(&impl.zoneText));
        // Three lines in 138 pixels leave 46 for each, two lines in 100 leave 50, so the print has
        // a similar size in both cases.
        const int wantedHeight = zone->detectionCode_ == Result::kZoneTD1 ? 138 : 100;
        const DewarpGeometry geometry = dewarpSizeFromQuad(wantedHeight, zone->mrzLocation_);
        // Light print on a dark document is read with its gray levels
        // inverted, dark on light as the engine expects; read as it is, the
        // print stays light and the engine takes the zone for text upside
        // down.
        mv::AdapContrastDewarper* dewarper = impl.zoneDewarper.get();
        // The slot serves as a flag; what it points to is not read here.
        if (context.pointerAt(kCacheSlotMrzLightOnDark) != nullptr) {
            if (!impl.darkZoneDewarper) impl.darkZoneDewarper = detector::Detectors::makeDewarper(makeInvertedMrzDewarpParams());
            dewarper = impl.darkZoneDewarper.get();
        }
        cv::Mat image;
        int error = 0;
        if (geometry.target.isEmpty())
            error = mv::kDewarpFailed;
        else
            dewarper->dewarp(frame, geometry.source, geometry.target, image, error);
        if (error != 0) {
            // No later detector of this frame may take an earlier frame's text.
            impl.zoneText = ocr::OcrResult{};
            return nothing();
        }
        ocr::ClassicOcrEngine* engine = sharedTarvicEngine();
        if (engine == nullptr) {
            log(kLogWarning, __func__, __FILE__, __LINE__,
                "No classic OCR engine with the travel-document model: the zone is reported without text");
            impl.zoneText = ocr::OcrResult{};
        } else {
            impl.zoneText = engine->recognize(image, impl.zoneOptions, context.delegate());
        }
        // Must follow the recognition, since the transform depends on whether the text was found
        // upside down.
        impl.zoneText.transform_ = context.delegate().computeScreenTransform(frameSize, geometry.source, geometry.target,
                                                                            impl.zoneText.flipped_);
        context.delegate().onOcrResult(impl.zoneText, "MrtdDetection");
    }

    result_.mrzLocation_ = zone->mrzLocation_;
    result_.specification_ = *specification;
    result_.ocrResult_ = &impl.zoneText;
    result_.mrzPhysicalHeightInInches_ = zone->mrzPhysicalHeightInInches_;
    // Exchanging opposite corners turns the quadrangle by 180 degrees, so that "up" points to the
    // text's real top and the document is extended to the correct side. The cached zone is left
    // unturned, so each detector turns its own copy.
    if (impl.zoneText.flipped_) {
        auto& p = result_.mrzLocation_.points_;
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }

    if (!settings_.detectFullDocument) {
        result_.detectionLocation_ = result_.mrzLocation_;
        result_.detectionCode_ = zone->detectionCode_;
        result_.detectionStatus_ = zone->detectionStatus_;
        result_.physicalHeightInInches_ = result_.mrzPhysicalHeightInInches_;
        return context.isCancelled();
    }

    const int zoneCode = zone->detectionCode_;
    // The outline follows the zone's perspective; a zone shared by a finder
    // that gave none is extended as its quadrangle.
    Quadrangle document;
    if (const auto* outline = static_cast<const QuadPoints*>(context.pointerAt(kCacheSlotMrzOutline))) {
        QuadPoints turned = *outline;
        // The cached outline is unturned as well; reversing its four points is the same half turn
        // as above.
        if (impl.zoneText.flipped_) turned = {turned[3], turned[2], turned[1], turned[0]};
        document = MRTDDetector::documentQuadFromOutline(turned, zoneCode);
    } else {
        document = MRTDDetector::documentQuadFromZone(result_.mrzLocation_, zoneCode);
    }
    if (settings_.correctionFactors) {
        // Applied after the extension, so the factors are fractions of the document, not of the
        // zone; {0, 1, 0, 1} changes nothing.
        const std::array<float, 4>& f = settings_.correctionFactors->factors;
        document = mv::cropQuadrangleVertically(mv::cropQuadrangleHorizontally(document, f[0], f[1]), f[2], f[3]);
    }
    // Document codes follow the zone codes at a distance of 3: zone 3, 4 or 5 becomes document 6,
    // 7 or 8.
    const std::uint8_t code =
        zoneCode >= Result::kZoneTD1 && zoneCode <= Result::kZoneTD3 ? std::uint8_t(zoneCode + 3) : std::uint8_t(0);
    if (settings_.useCardDetector && impl.cardDetector && code != 0)
        document = refineWithCard(impl, context, document, code);
    result_.detectionCode_ = code;
    const auto w16 = detector::Detectors::clampedSideOf(frameSize.width);
    const auto h16 = detector::Detectors::clampedSideOf(frameSize.height);
    // Judged on the final outline, after correction and card refinement. A zone wholly in view can
    // therefore still give kPartlyOutside when its document reaches past the frame.
    result_.detectionStatus_ =
        code == 0 ? 0 : (isQuadInsideImage(w16, h16, document) ? Result::kSuccess : Result::kPartlyOutside);
    result_.detectionLocation_ = document;
    result_.physicalHeightInInches_ = specification->physicalHeightInInches_;
    return context.isCancelled();
}

}  // namespace qzx
