#pragma once
// Settings of the built-in overlays: plain value holders with defaults and
// copies, filled by the application before it makes an overlay. Texts with a
// localised default answer the stored text when one was set, else the
// localised text of their key at the moment they are read; setting nothing
// (std::nullopt) returns them to the localised default.
//
//   QZVOverlaySettings <- QZVBaseOverlaySettings <- QZVBarcodeOverlaySettings
//   QZVBaseOverlaySettings <- QZVBaseOcrOverlaySettings <- QZVDocumentOverlaySettings
//   QZVBaseOverlaySettings <- QZVDocumentCaptureOverlaySettings
//   QZVOverlaySettings <- QZVFieldByFieldOverlaySettings

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommonFramework/Camera/QZVCameraSettings.h"
#include "platform/graphics/Color.h"

class QZVScanElement;

/// Path of the library's scan-success sound in the resources bundle, or
/// nothing when the bundle lacks it.
std::optional<std::string> QZVDefaultSoundFilePath();

class QZVOverlaySettings {
public:
    QZVOverlaySettings();
    virtual ~QZVOverlaySettings() = default;

    /// A new object of the same class with its own defaults, then the fields
    /// each class copies (see the classes).
    std::shared_ptr<QZVOverlaySettings> copy() const;

    const std::shared_ptr<QZVCameraSettings>& cameraSettings() const { return cameraSettings_; }
    void setCameraSettings(std::shared_ptr<QZVCameraSettings> settings) { cameraSettings_ = std::move(settings); }
    /// The language of the whole library (the application object's): setting
    /// it here changes it for every settings object and screen.
    std::string language() const;
    void setLanguage(const std::string& language);

protected:
    /// A default object of the most derived class.
    virtual std::shared_ptr<QZVOverlaySettings> makeEmpty() const;
    /// Copies this class's fields into `target` (of the same class).
    virtual void copyFieldsTo(QZVOverlaySettings& target) const;

private:
    std::shared_ptr<QZVCameraSettings> cameraSettings_;
};

class QZVBaseOverlaySettings : public QZVOverlaySettings {
public:
    QZVBaseOverlaySettings();

    bool autorotateOverlay() const { return autorotateOverlay_; }
    void setAutorotateOverlay(bool value) { autorotateOverlay_ = value; }
    /// Shown by default on models with a notch.
    bool showStatusBar() const { return showStatusBar_; }
    void setShowStatusBar(bool value) { showStatusBar_ = value; }
    bool displayCancelButton() const { return displayCancelButton_; }
    void setDisplayCancelButton(bool value) { displayCancelButton_ = value; }
    bool displayTorchButton() const { return displayTorchButton_; }
    void setDisplayTorchButton(bool value) { displayTorchButton_ = value; }
    /// Interface-orientation mask; portrait (2) by default.
    uint64_t supportedOrientations() const { return supportedOrientations_; }
    void setSupportedOrientations(uint64_t mask) { supportedOrientations_ = mask; }
    const std::optional<std::string>& soundFilePath() const { return soundFilePath_; }
    void setSoundFilePath(std::optional<std::string> path) { soundFilePath_ = std::move(path); }

protected:
    std::shared_ptr<QZVOverlaySettings> makeEmpty() const override;
    void copyFieldsTo(QZVOverlaySettings& target) const override;

private:
    bool autorotateOverlay_ = false;
    bool showStatusBar_ = false;
    bool displayCancelButton_ = true;
    bool displayTorchButton_ = true;
    uint64_t supportedOrientations_ = 2;
    std::optional<std::string> soundFilePath_;
};

class QZVBarcodeOverlaySettings : public QZVBaseOverlaySettings {
public:
    bool displayBarcodeDots() const { return displayBarcodeDots_; }
    void setDisplayBarcodeDots(bool value) { displayBarcodeDots_ = value; }
    bool displayViewfinder() const { return displayViewfinder_; }
    void setDisplayViewfinder(bool value) { displayViewfinder_ = value; }

protected:
    std::shared_ptr<QZVOverlaySettings> makeEmpty() const override;
    void copyFieldsTo(QZVOverlaySettings& target) const override;

private:
    bool displayBarcodeDots_ = true;
    bool displayViewfinder_ = true;
};

class QZVBaseOcrOverlaySettings : public QZVBaseOverlaySettings {
public:
    bool showOcrDots() const { return showOcrDots_; }
    void setShowOcrDots(bool value) { showOcrDots_ = value; }

protected:
    std::shared_ptr<QZVOverlaySettings> makeEmpty() const override;
    void copyFieldsTo(QZVOverlaySettings& target) const override;

private:
    bool showOcrDots_ = true;
};

class QZVDocumentOverlaySettings : public QZVBaseOcrOverlaySettings {
public:
    bool showTooltip() const { return showTooltip_; }
    void setShowTooltip(bool value) { showTooltip_ = value; }
    bool captureHighResImage() const { return captureHighResImage_; }
    void setCaptureHighResImage(bool value) { captureHighResImage_ = value; }
    /// Unset: the localised "varnell_id_position_tooltip".
    std::string tooltipText() const;
    void setTooltipText(std::optional<std::string> text) { tooltipText_ = std::move(text); }
    /// Unset: the localised "qzx_tooltip_glare". Not carried by copies.
    std::string glareStatusMessage() const;
    void setGlareStatusMessage(std::optional<std::string> text) { glareStatusMessage_ = std::move(text); }

protected:
    std::shared_ptr<QZVOverlaySettings> makeEmpty() const override;
    void copyFieldsTo(QZVOverlaySettings& target) const override;

private:
    bool showTooltip_ = true;
    bool captureHighResImage_ = false;
    std::optional<std::string> tooltipText_;
    std::optional<std::string> glareStatusMessage_;
};

class QZVDocumentCaptureOverlaySettings : public QZVBaseOverlaySettings {
public:
    QZVDocumentCaptureOverlaySettings();

    const plat::Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const plat::Color& color) { backgroundColor_ = color; }
    const plat::Color& borderColor() const { return borderColor_; }
    void setBorderColor(const plat::Color& color) { borderColor_ = color; }
    double alphaOpacity() const { return alphaOpacity_; }
    void setAlphaOpacity(double value) { alphaOpacity_ = value; }

protected:
    std::shared_ptr<QZVOverlaySettings> makeEmpty() const override;
    void copyFieldsTo(QZVOverlaySettings& target) const override;

private:
    plat::Color backgroundColor_;
    plat::Color borderColor_;
    double alphaOpacity_ = 0.35;
};

class QZVFieldByFieldOverlaySettings : public QZVOverlaySettings {
public:
    using ScanElements = std::vector<std::shared_ptr<QZVScanElement>>;

    /// Settings over the given scan elements (stored as given).
    explicit QZVFieldByFieldOverlaySettings(std::shared_ptr<const ScanElements> scanElements);

    bool showOcrDots() const { return showOcrDots_; }
    void setShowOcrDots(bool value) { showOcrDots_ = value; }
    bool outputSuccessfulImages() const { return outputSuccessfulImages_; }
    void setOutputSuccessfulImages(bool value) { outputSuccessfulImages_ = value; }
    /// Null in a copy: scan elements are not copied.
    const std::shared_ptr<const ScanElements>& scanElements() const { return scanElements_; }
    int64_t consecutiveScanThreshold() const { return consecutiveScanThreshold_; }
    void setConsecutiveScanThreshold(int64_t value) { consecutiveScanThreshold_ = value; }
    /// Nothing in a copy.
    const std::optional<plat::Color>& scanResultViewColor() const { return scanResultViewColor_; }
    void setScanResultViewColor(std::optional<plat::Color> color) { scanResultViewColor_ = color; }
    /// Unset: the localised "btn_next".
    std::string nextButtonDescriptionText() const;
    void setNextButtonDescriptionText(std::optional<std::string> text) { nextButtonText_ = std::move(text); }
    /// Unset: the localised "continue".
    std::string nextButtonLastDescriptionText() const;
    void setNextButtonLastDescriptionText(std::optional<std::string> text) { nextButtonLastText_ = std::move(text); }

protected:
    /// Plain construction, used by copies: no scan elements, no colour.
    QZVFieldByFieldOverlaySettings() = default;
    std::shared_ptr<QZVOverlaySettings> makeEmpty() const override;
    void copyFieldsTo(QZVOverlaySettings& target) const override;

private:
    bool showOcrDots_ = false;
    bool outputSuccessfulImages_ = false;
    std::shared_ptr<const ScanElements> scanElements_;
    int64_t consecutiveScanThreshold_ = 0;
    std::optional<plat::Color> scanResultViewColor_;
    std::optional<std::string> nextButtonText_;
    std::optional<std::string> nextButtonLastText_;
};
