#pragma once
// Text with display attributes over ranges of it: what the legacy result's
// formatting operations build for an application to draw.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// An RGBA colour, each channel from 0 to 1.
struct QZVColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    static QZVColor redColor() { return {1, 0, 0, 1}; }
    static QZVColor grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static QZVColor darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    bool operator==(const QZVColor&) const = default;
};

struct QZVFont {
    std::string name;  ///< "system" for the system font
    double size = 0;
    bool operator==(const QZVFont&) const = default;
};

struct QZVTextAttributes {
    std::optional<QZVColor> foregroundColor;
    std::optional<QZVFont> font;
    bool operator==(const QZVTextAttributes&) const = default;
};

class QZVAttributedString {
public:
    /// A run of `length` bytes of the text from `location` with its
    /// attributes.
    struct Run {
        std::size_t location = 0;
        std::size_t length = 0;
        QZVTextAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    QZVAttributedString() = default;
    explicit QZVAttributedString(std::string text, QZVTextAttributes attributes = {});

    const std::string& string() const { return text_; }
    /// Runs in text order, covering the whole text.
    const std::vector<Run>& runs() const { return runs_; }
    /// The attributes at byte `index` (none outside the text).
    QZVTextAttributes attributesAt(std::size_t index) const;

    /// Replaces the attributes of the bytes [location, location + length),
    /// clipped to the text.
    void setAttributes(const QZVTextAttributes& attributes, std::size_t location, std::size_t length);
    /// Appends `other`'s text with its attributes.
    void append(const QZVAttributedString& other);

private:
    void merge();

    std::string text_;
    std::vector<Run> runs_;
};
