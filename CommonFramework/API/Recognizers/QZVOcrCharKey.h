#pragma once
// An element of the classic engine's character whitelist as the application
// names it: a character code and a public font number.

#include <cstdint>
#include <memory>

class QZVOcrCharKey {
public:
    QZVOcrCharKey(int32_t code, int64_t font) : code_(code), font_(font) {}
    static std::shared_ptr<QZVOcrCharKey> keyWithCode(int32_t code, int64_t font) {
        return std::make_shared<QZVOcrCharKey>(code, font);
    }

    int32_t code() const { return code_; }
    void setCode(int32_t value) { code_ = value; }
    int64_t font() const { return font_; }
    void setFont(int64_t value) { font_ = value; }

    /// The native font number of a public one (native 255 matches any
    /// font); 0 and numbers outside 1-81 give 1. The inverse of
    /// QZVOcrChar::publicFontOf on the native numbers that have a public one.
    static uint8_t nativeFontOf(int64_t publicFont);

    friend bool operator==(const QZVOcrCharKey& a, const QZVOcrCharKey& b) {
        return a.code_ == b.code_ && a.font_ == b.font_;
    }

private:
    int32_t code_;
    int64_t font_;
};
