#pragma once
// One field of the field-by-field screen: an identifier, the parser that reads
// it, the texts shown for it, the keyboard used to correct it and the size of
// its scanning region. The screen writes the outcome (value, flags, image)
// back into the same object, which the application reads when scanning ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QZVParser;
class QZVImage;

class QZVScanElement {
public:
    QZVScanElement(std::string identifier, std::shared_ptr<QZVParser> parser);
    static std::shared_ptr<QZVScanElement> create(std::string identifier, std::shared_ptr<QZVParser> parser) {
        return std::make_shared<QZVScanElement>(std::move(identifier), std::move(parser));
    }

    /// From the element's first accepted result until the user edits the text
    /// or the element is selected again.
    bool scanned() const { return scanned_; }
    void setScanned(bool scanned) { scanned_ = scanned; }
    /// The user corrected the text with the keyboard.
    bool edited() const { return edited_; }
    void setEdited(bool edited) { edited_ = edited; }
    /// Viewfinder width as a fraction of the overlay view's width.
    float scanningRegionWidth() const { return scanningRegionWidth_; }
    void setScanningRegionWidth(float width) { scanningRegionWidth_ = width; }
    /// Viewfinder height as a fraction of the overlay view's height.
    float scanningRegionHeight() const { return scanningRegionHeight_; }
    void setScanningRegionHeight(float height) { scanningRegionHeight_ = height; }

    const std::string& identifier() const { return identifier_; }
    const std::shared_ptr<QZVParser>& parser() const { return parser_; }

    /// Title in the strip and on the card; empty at first.
    const std::string& localizedTitle() const { return localizedTitle_; }
    void setLocalizedTitle(std::string title) { localizedTitle_ = std::move(title); }
    /// Hint above the viewfinder; empty at first.
    const std::string& localizedTooltip() const { return localizedTooltip_; }
    void setLocalizedTooltip(std::string tooltip) { localizedTooltip_ = std::move(tooltip); }
    /// The platform keyboard type of the card's text field (0 default).
    int64_t keyboardType() const { return keyboardType_; }
    void setKeyboardType(int64_t type) { keyboardType_ = type; }
    /// Kept for the application; the screen does not read it.
    const std::optional<std::string>& localizedTextfieldText() const { return localizedTextfieldText_; }
    void setLocalizedTextfieldText(std::optional<std::string> text) { localizedTextfieldText_ = std::move(text); }
    /// The accepted or corrected text; none at first.
    const std::optional<std::string>& value() const { return value_; }
    void setValue(std::optional<std::string> value) { value_ = std::move(value); }
    /// The frame of the last accepted result, when the screen outputs them.
    const std::shared_ptr<QZVImage>& successfulScanImage() const { return successfulScanImage_; }
    void setSuccessfulScanImage(std::shared_ptr<QZVImage> image) { successfulScanImage_ = std::move(image); }

private:
    bool scanned_ = false;
    bool edited_ = false;
    float scanningRegionWidth_ = 0.8f;
    float scanningRegionHeight_ = 0.1f;
    std::string identifier_;
    std::shared_ptr<QZVParser> parser_;
    std::string localizedTitle_;
    std::string localizedTooltip_;
    int64_t keyboardType_ = 0;
    std::optional<std::string> localizedTextfieldText_;
    std::optional<std::string> value_;
    std::shared_ptr<QZVImage> successfulScanImage_;
};
