#pragma once
// The travel-document detector: finds the machine-readable zone of a
// passport, ID card or visa, classifies it as TD1, TD2 or TD3, reads it with
// the classic engine and reports the zone or the whole document derived from
// it, optionally refined by the card detector. Detectors on the same frame
// share one search and one reading through the context's cache.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/imaging/DewarpParams.h"
#include "core/imaging/Dewarper.h"
#include "core/imaging/Quadrangle.h"
#include "ocr/result/OcrResult.h"
#include "ocr/result/TarvicEngineOptions.h"
#include "recognition/Detector.h"
#include "recognition/detectors/DocumentDetector.h"
#include "recognition/detectors/MRTDSpecification.h"
#include "recognition/detectors/MrzZoneFinder.h"
#include "recognition/detectors/QuadWithSizeDetector.h"

namespace qzx::detector::Detectors {

struct MRTDDetector {
    /// Final horizontal crop from factor 0 to 1 and vertical crop from 2 to 3.
    struct CorrectionFactors {
        std::array<float, 4> factors{0.0f, 1.0f, 0.0f, 1.0f};
    };
    struct AdvancedParams {
        ocr::TarvicEngineOptions options;
        Ref<mv::AdapContrastDewarpParams> params;
    };

    struct Settings {
        Settings();
        /// Report the whole document (true) or the zone (false).
        bool detectFullDocument = true;
        bool useCardDetector = false;
        /// Accepted zone kinds; only the first three are used.
        std::vector<MRTDSpecification> specifications;
        std::optional<CorrectionFactors> correctionFactors;
        std::optional<AdvancedParams> advancedParams;
        /// Search again for light print on dark documents when nothing is found.
        bool optimizeForBlackBackgrounds = false;
    };

    static constexpr std::size_t kMaxSpecifications = 3;

    struct Result : QuadWithSizeDetectorResult {
        enum Code : std::uint8_t {
            kZoneTD1 = 3,
            kZoneTD2 = 4,
            kZoneTD3 = 5,
            kDocumentTD1 = 6,
            kDocumentTD2 = 7,
            kDocumentTD3 = 8,
        };
        Quadrangle mrzLocation_;
        float mrzPhysicalHeightInInches_ = 0.0f;
        MRTDSpecification specification_;
        /// The zone's text, owned by the detector; valid until its next detection.
        const ocr::OcrResult* ocrResult_ = nullptr;
    };

    struct Impl {
        explicit Impl(const Settings& settings);
        void reset(bool hard);

        Ref<mv::AdapContrastDewarper> zoneDewarper;
        /// Reads a zone of light print on a dark document; made on first use.
        Ref<mv::AdapContrastDewarper> darkZoneDewarper;
        ocr::TarvicEngineOptions zoneOptions;
        MrzZoneFinder finder;
        std::unique_ptr<MrzZoneFinder> darkFinder;
        /// Shared with later detectors of the frame through cache slot 0.
        Result zoneRecord;
        /// Shared through cache slot 1.
        ocr::OcrResult zoneText;
        /// Shared through cache slot 4 when the finder gave one.
        QuadPoints zoneOutline{};
        std::unique_ptr<DocumentDetectorEntity> cardDetector;
    };

    static constexpr std::uint32_t kDetectorId = 0;

    /// Zone code of a found zone: 5 for two lines whose first has at least
    /// 40 characters, 4 for two shorter lines, 3 otherwise.
    static std::uint8_t classify(const std::vector<std::uint32_t>& lineCharCounts);
    /// 1 when the zone lies in the frame (10-pixel margin) and, widened by one
    /// character (long side over the first line's count) at each end, within
    /// the frame's bounds; 4 otherwise.
    static std::uint8_t zoneStatus(const Quadrangle& zone, std::uint32_t firstLineChars, cv::Size frame);
    /// The document around a zone of that code (3, 4 or 5); other codes keep
    /// the zone.
    static Quadrangle documentQuadFromZone(const Quadrangle& zone, int zoneCode);
    /// The same extension of the zone's outline in perspective: each end of
    /// the zone reaches up and down by its own height there, so the document
    /// narrows on the side tilted away as its zone does.
    static Quadrangle documentQuadFromOutline(const QuadPoints& outline, int zoneCode);
    /// The card outline's corners matched to the document's, or empty when the
    /// card does not agree with it closely (corners, area).
    static std::optional<Quadrangle> cardReplacement(const Quadrangle& document, const Quadrangle& card);
    /// The classic engine's default options for reading a zone.
    static ocr::TarvicEngineOptions defaultZoneOptions();
};

}  // namespace qzx::detector::Detectors

namespace qzx {

template <>
bool DetectorImpl<detector::Detectors::MRTDDetector, QuadWithSizeDetector>::detect(RecognitionContext& context);

}  // namespace qzx

namespace qzx::detector::Detectors {

class MRTDDetectorEntity final : public DetectorImpl<MRTDDetector, QuadWithSizeDetector> {
public:
    using DetectorImpl::DetectorImpl;
    /// Resets the result; builds the private data only when there is none.
    void initialize() override {
        result_ = Result{};
        if (!pImpl_) pImpl_ = std::make_unique<Impl>(settings_);
    }
    const QuadWithSizeDetectorResult& quadWithSizeResult() const override { return result_; }
    const MRTDDetector::Result& result() const { return result_; }
};

}  // namespace qzx::detector::Detectors
