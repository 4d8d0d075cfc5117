/*
 * Builds the default values of the overlay settings classes and their copies. copy() asks
 * makeEmpty for a default object of the most derived class, then copyFieldsTo fills it, each
 * override calling its parent's version before adding its own fields. Texts without a stored value
 * are looked up when read, so they follow the language, which is kept in the shared application
 * object rather than here. A copy of the document or field-by-field settings stores its texts as
 * read at that moment, apart from the glare message, and no longer follows the language for them.
 */
#include "CommonFramework/UI/Settings/QZVOverlaySettings.h"

#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "CommonFramework/API/Utils/QZVKelvatriApp.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "CommonFramework/UI/Categories/QZVColorCustom.h"
#include "CommonFramework/UI/QZVLocalizedString.h"

// Without a resources bundle there is no path, and new settings then start with no sound.
std::optional<std::string> QZVDefaultSoundFilePath() {
    plat::BundleRef bundle = QZVKelvatriApp::sharedInstance()->resourcesBundle();
    if (!bundle) return std::nullopt;
    return bundle->pathForResource("JQVbeep", "wav");
}

// Root.

QZVOverlaySettings::QZVOverlaySettings() : cameraSettings_(std::make_shared<QZVCameraSettings>()) {
    // Default texts and the sound are read from the resource bundle, which
    // the library singleton finds when it is first made.
    QZVKelvatriSDK::sharedInstance();
}

// Both calls are virtual: a QZVBarcodeOverlaySettings copied through a root pointer gets a barcode
// object, then the root, base and barcode fields in that order. A subclass with fields to copy
// needs both overrides, since its copyFieldsTo casts the target to its own type.
std::shared_ptr<QZVOverlaySettings> QZVOverlaySettings::copy() const {
    std::shared_ptr<QZVOverlaySettings> result = makeEmpty();
    copyFieldsTo(*result);
    return result;
}

std::string QZVOverlaySettings::language() const { return QZVKelvatriApp::sharedInstance()->language(); }

void QZVOverlaySettings::setLanguage(const std::string& language) {
    QZVKelvatriApp::sharedInstance()->setLanguage(language);
}

std::shared_ptr<QZVOverlaySettings> QZVOverlaySettings::makeEmpty() const {
    return std::make_shared<QZVOverlaySettings>();
}

void QZVOverlaySettings::copyFieldsTo(QZVOverlaySettings& target) const {
    // Sharing the pointer instead would let a change to one object's camera settings show in the
    // other. Null stays null.
    target.cameraSettings_ = cameraSettings_ ? cameraSettings_->copy() : nullptr;
}

// Base.

QZVBaseOverlaySettings::QZVBaseOverlaySettings()
    : showStatusBar_(DeviceInfo::currentDevice().qzx_isModeliPhoneXSeries()),
      soundFilePath_(QZVDefaultSoundFilePath()) {}

std::shared_ptr<QZVOverlaySettings> QZVBaseOverlaySettings::makeEmpty() const {
    return std::make_shared<QZVBaseOverlaySettings>();
}

void QZVBaseOverlaySettings::copyFieldsTo(QZVOverlaySettings& target) const {
    QZVOverlaySettings::copyFieldsTo(target);
    auto& t = static_cast<QZVBaseOverlaySettings&>(target);
    t.autorotateOverlay_ = autorotateOverlay_;
    t.showStatusBar_ = showStatusBar_;
    t.supportedOrientations_ = supportedOrientations_;
    t.soundFilePath_ = soundFilePath_;
    t.displayCancelButton_ = displayCancelButton_;
    t.displayTorchButton_ = displayTorchButton_;
}

// Barcode.

std::shared_ptr<QZVOverlaySettings> QZVBarcodeOverlaySettings::makeEmpty() const {
    return std::make_shared<QZVBarcodeOverlaySettings>();
}

void QZVBarcodeOverlaySettings::copyFieldsTo(QZVOverlaySettings& target) const {
    QZVBaseOverlaySettings::copyFieldsTo(target);
    auto& t = static_cast<QZVBarcodeOverlaySettings&>(target);
    t.displayBarcodeDots_ = displayBarcodeDots_;
    t.displayViewfinder_ = displayViewfinder_;
}

// OCR.

std::shared_ptr<QZVOverlaySettings> QZVBaseOcrOverlaySettings::makeEmpty() const {
    return std::make_shared<QZVBaseOcrOverlaySettings>();
}

void QZVBaseOcrOverlaySettings::copyFieldsTo(QZVOverlaySettings& target) const {
    QZVBaseOverlaySettings::copyFieldsTo(target);
    static_cast<QZVBaseOcrOverlaySettings&>(target).showOcrDots_ = showOcrDots_;
}

// Document.

std::string QZVDocumentOverlaySettings::tooltipText() const {
    // A stored empty text counts as set and is returned as it is; the lookup runs for an unset
    // one.
    return tooltipText_ ? *tooltipText_ : QZVLocalizedString("varnell_id_position_tooltip");
}

std::string QZVDocumentOverlaySettings::glareStatusMessage() const {
    return glareStatusMessage_ ? *glareStatusMessage_ : QZVLocalizedString("qzx_tooltip_glare");
}

std::shared_ptr<QZVOverlaySettings> QZVDocumentOverlaySettings::makeEmpty() const {
    return std::make_shared<QZVDocumentOverlaySettings>();
}

void QZVDocumentOverlaySettings::copyFieldsTo(QZVOverlaySettings& target) const {
    QZVBaseOcrOverlaySettings::copyFieldsTo(target);
    auto& t = static_cast<QZVDocumentOverlaySettings&>(target);
    t.tooltipText_ = tooltipText();  // as read: an unset text is fixed now
    t.showTooltip_ = showTooltip_;
    t.captureHighResImage_ = captureHighResImage_;
    // The glare message is left at its localised default.
}

// Document capture.

QZVDocumentCaptureOverlaySettings::QZVDocumentCaptureOverlaySettings()
    : backgroundColor_(QZVColorCustom::qzxBlueColor()), borderColor_(QZVColorCustom::qzxBlueColor()) {}

// The blue colours set by this construction are replaced in copyFieldsTo.
std::shared_ptr<QZVOverlaySettings> QZVDocumentCaptureOverlaySettings::makeEmpty() const {
    return std::make_shared<QZVDocumentCaptureOverlaySettings>();
}

void QZVDocumentCaptureOverlaySettings::copyFieldsTo(QZVOverlaySettings& target) const {
    QZVBaseOverlaySettings::copyFieldsTo(target);
    auto& t = static_cast<QZVDocumentCaptureOverlaySettings&>(target);
    t.backgroundColor_ = backgroundColor_;
    t.borderColor_ = borderColor_;
    t.alphaOpacity_ = alphaOpacity_;
}

// Field by field.

QZVFieldByFieldOverlaySettings::QZVFieldByFieldOverlaySettings(std::shared_ptr<const ScanElements> scanElements)
    : scanElements_(std::move(scanElements)),
      scanResultViewColor_(plat::Color{128.0f / 255.0f, 218.0f / 255.0f, 0.0f, 0.7f}) {}

std::string QZVFieldByFieldOverlaySettings::nextButtonDescriptionText() const {
    return nextButtonText_ ? *nextButtonText_ : QZVLocalizedString("btn_next");
}

std::string QZVFieldByFieldOverlaySettings::nextButtonLastDescriptionText() const {
    return nextButtonLastText_ ? *nextButtonLastText_ : QZVLocalizedString("continue");
}

std::shared_ptr<QZVOverlaySettings> QZVFieldByFieldOverlaySettings::makeEmpty() const {
    // The default constructor is protected, so std::make_shared cannot call it; new inside this
    // member can.
    return std::shared_ptr<QZVFieldByFieldOverlaySettings>(new QZVFieldByFieldOverlaySettings());
}

void QZVFieldByFieldOverlaySettings::copyFieldsTo(QZVOverlaySettings& target) const {
    // Goes straight to the root, which is this class's parent. The scan elements and the result
    // colour are left as the plain constructor made them, null and unset.
    QZVOverlaySettings::copyFieldsTo(target);
    auto& t = static_cast<QZVFieldByFieldOverlaySettings&>(target);
    t.showOcrDots_ = showOcrDots_;
    t.outputSuccessfulImages_ = outputSuccessfulImages_;
    t.consecutiveScanThreshold_ = consecutiveScanThreshold_;
    // Stores the answer, not the optional: if the German text is read here, a later switch to
    // English changes the original's unset text but not the copy's. Setting std::nullopt on the
    // copy makes it follow the language again.
    t.nextButtonText_ = nextButtonDescriptionText();
    t.nextButtonLastText_ = nextButtonLastDescriptionText();
}
