/*
 * Creates, copies and configures the travel-document detector. New specifications are first
 * converted to native values, then checked and stored under the in-use guard.
 */
#include "CommonFramework/API/Recognizers/QZVMrtdDetector.h"

#include "CommonFramework/API/Utils/QZVException.h"

std::shared_ptr<QZVQuadDetectorResult> QZVMrtdDetectorResult::copy() const {
    return std::make_shared<QZVMrtdDetectorResultOwner>(*mrtdResult());
}

std::shared_ptr<QZVMrtdDetector> QZVMrtdDetector::create() {
    return std::shared_ptr<QZVMrtdDetector>(new QZVMrtdDetector);
}

void QZVMrtdDetector::setMrtdSpecifications(const std::vector<std::shared_ptr<QZVMrtdSpecification>>& specifications) {
    // The conversion drops null entries before the limit is checked, so four entries with one null
    // count as three and are accepted.
    std::vector<qzx::MRTDSpecification> mrtds = QZVMrtdSpecification::mrtdsArray(specifications);
    modifySettings([&](auto& settings) {
        if (mrtds.size() > qzx::detector::Detectors::MRTDDetector::kMaxSpecifications) {
            throw QZVException(kQZVInvalidArgumentException,
                               "At most 3 travel document specifications can be set.");
        }
        // Reached only after the size check, so a refused list leaves the old one in place.
        settings.specifications = std::move(mrtds);
    });
}

std::shared_ptr<QZVDetector> QZVMrtdDetector::copy() const {
    std::shared_ptr<QZVMrtdDetector> copy = create();
    copy->detector().settings_ = settings();
    return copy;
}
