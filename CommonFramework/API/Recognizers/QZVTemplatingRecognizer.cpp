#include "CommonFramework/API/Recognizers/QZVTemplatingRecognizer.h"

#include <algorithm>

QZVTemplatingRecognizer::Classes QZVTemplatingRecognizer::templatingClasses() const {
    std::lock_guard<std::mutex> lock(classesMutex_);
    return templatingClasses_;
}

void QZVTemplatingRecognizer::setTemplatingClasses(Classes classes) {
    std::lock_guard<std::mutex> lock(classesMutex_);
    templatingClasses_ = std::move(classes);
}

int32_t QZVDetectorRecognizerResult::getClassID() const {
    if (auto recognizer = detectorRecognizer()) {
        return recognizer->classIdOf(recognizer->recognizer().result_.documentClassification_);
    }
    return recognizerResult_->documentClassification_ ? -2 : -1;
}

std::shared_ptr<QZVTemplatingClass> QZVDetectorRecognizerResult::templatingClass() const {
    auto recognizer = detectorRecognizer();
    if (!recognizer) return nullptr;
    const int32_t id = getClassID();
    const QZVTemplatingRecognizer::Classes classes = recognizer->templatingClasses();
    return id >= 0 && static_cast<size_t>(id) < classes.size() ? classes[id] : nullptr;
}

std::shared_ptr<QZVRecognizerResult> QZVDetectorRecognizerResult::copy() const {
    return std::make_shared<QZVDetectorRecognizerResultOwner>(*recognizerResult_);
}

std::shared_ptr<QZVDetectorRecognizer> QZVDetectorRecognizer::create(std::shared_ptr<QZVQuadWithSizeDetector> detector) {
    std::shared_ptr<QZVDetectorRecognizer> recognizer(new QZVDetectorRecognizer);
    recognizer->result()->setDetectorRecognizer(recognizer);
    recognizer->recognizer().settings_.pDetector = detector ? detector->quadWithSizeDetectorImpl() : nullptr;
    recognizer->detector_ = std::move(detector);
    return recognizer;
}

void QZVDetectorRecognizer::adoptClasses(Classes classes) {
    std::vector<qzx::templating::BaseTClass*> natives;
    const std::shared_ptr<const QZVRecognizer> self = shared_from_this();
    for (const auto& tclass : classes) {
        natives.push_back(tclass->templatingClass());
        tclass->addUser(self);
    }
    recognizer().settings_.classes_ = std::move(natives);
    QZVTemplatingRecognizer::setTemplatingClasses(std::move(classes));
}

void QZVDetectorRecognizer::setTemplatingClasses(Classes classes) {
    std::erase(classes, nullptr);
    if (classes.empty()) return;
    QZVEntity::checkModification(recognizer());
    adoptClasses(std::move(classes));
}

int32_t QZVDetectorRecognizer::classIdOf(const qzx::templating::BaseTClass* nativeClass) const {
    if (nativeClass == nullptr) return -1;
    const auto& classes = settings().classes_;
    const auto found = std::find(classes.begin(), classes.end(), nativeClass);
    return found == classes.end() ? -2 : static_cast<int32_t>(found - classes.begin());
}

std::shared_ptr<QZVRecognizer> QZVDetectorRecognizer::copy() const {
    std::shared_ptr<QZVDetectorRecognizer> copy = create(detector_);
    copySettingsTo(*copy);
    copy->adoptClasses(templatingClasses());
    copy->setUseGlareDetector(useGlareDetector());
    return copy;
}
