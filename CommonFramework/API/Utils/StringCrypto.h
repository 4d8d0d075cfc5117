#pragma once
// String helpers of the public layer: native byte strings turned into text
// with detection of their encoding, debug descriptions of geometry and
// orientation values, a weighted edit distance, and character filters.
//
// Text is UTF-8 std::string. Where a helper works on characters it works on
// UTF-16 code units, as the platform's strings do.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core/types.hpp>

#include "CommonFramework/API/Images/QZVAffineTransform.h"

class StringCrypto {
public:
    /// The text of bytes that decode in none of the accepted encodings.
    static constexpr const char* kEncodingError = "Error in encoding!";

    /// Text of native bytes. The encoding is detected among UTF-8,
    /// Windows-1250, ISO Latin-1, ISO Latin-2 and ASCII (detectEncoding);
    /// when none is detected the bytes are tried as UTF-8, then
    /// Windows-1250, then ASCII; when none of those decodes them the text is
    /// kEncodingError.
    static std::string jqv_stringWithData(std::span<const uint8_t> data);
    /// As above; nothing for no data.
    static std::optional<std::string> jqv_stringWithData(const std::vector<uint8_t>* data);
    static std::string jqv_stringWithUtf8String(const std::string& text);
    static std::string jqv_stringWithStdString(const std::string& text);
    static std::string jqv_stringWithStringView(std::string_view text);
    static std::string jqv_stringWithUtf8StringView(std::basic_string_view<signed char> text);

    /// Encodings the detection chooses from, in order of preference.
    enum class Encoding { Utf8, Windows1250, IsoLatin1, IsoLatin2, Ascii };
    /// The detection: well-formed UTF-8 is UTF-8. Otherwise each single-byte
    /// encoding that maps every byte to a printable character (no undefined
    /// byte, no control character of 0x80..0x9F) is scored by the letters
    /// it gives above ASCII, less one for each capital letter that follows a
    /// small letter; the best score wins, the earlier encoding on a tie.
    /// Nothing when no encoding qualifies.
    static std::optional<Encoding> detectEncoding(std::span<const uint8_t> data);
    /// Decodes strictly: nothing when a byte is not valid in `encoding`
    /// (UTF-8 must be well formed; ASCII takes bytes below 0x80 only; the
    /// Latin encodings take every byte).
    static std::optional<std::string> decode(std::span<const uint8_t> data, Encoding encoding);

    /// "YES" or "NO".
    static std::string jqv_stringWithBoolValue(bool value);
    /// "UIStatusBarStyleLightContent" for 1, else "UIStatusBarStyleDefault".
    static std::string jqv_stringWithStatusBarStyle(int style);
    /// "x: %f, y: %f".
    static std::string jqv_stringWithCGPoint(const cv::Point2d& point);
    /// "width: %f, height: %f".
    static std::string jqv_stringWithCGSize(const cv::Size2d& size);
    /// "Rect: (<point>, <size>)".
    static std::string jqv_stringWithCGRect(const cv::Rect2d& rect);
    /// The 3 x 3 matrix (a, b, 0 / c, d, 0 / tx, ty, 1) in brackets, one row
    /// per line, each value "%10.3f".
    static std::string jqv_stringWithCGAffineTransform(const QZVAffineTransform& transform);
    static std::string jqv_stringWithUIInterfaceOrientation(int orientation);
    static std::string jqv_stringWithUIImageOrientation(int orientation);
    static std::string jqv_stringWithAVCaptureVideoOrientation(int orientation);
    static std::string jqv_stringWithUIDeviceOrientation(int orientation);

    /// Weighted edit distance of `word` to `text` over UTF-16 code units:
    /// insertions and deletions cost 1, a match adds -matchGain, a mismatch
    /// missingCost. 0 when either string is empty. With gain 0 and cost 1
    /// this is the Levenshtein distance.
    static int64_t jqv_compareWithWord(std::string_view text, std::string_view word, int64_t matchGain,
                                       int64_t missingCost);

    /// Calls `block` with each UTF-16 code unit of `text`, its index from 0
    /// and a stop flag; stops as soon as the block sets the flag.
    static void jqv_enumerateCharactersWithBlock(std::string_view text,
                                                 const std::function<void(char16_t, size_t, bool&)>& block);

    /// A set of UTF-16 code units.
    using CharacterSet = std::function<bool(char16_t)>;
    /// `text` without the code units in `set` / with only those in `set`.
    /// Kept units are kept unchanged; a surrogate left without its partner
    /// becomes U+FFFD.
    static std::string jqv_stringByRemovingCharsInCharacterSet(std::string_view text, const CharacterSet& set);
    static std::string jqv_stringByAllowingCharsInCharacterSet(std::string_view text, const CharacterSet& set);

    /// False for nothing, and for text that is empty once blanks (the
    /// space separators and the tab; not line breaks) are trimmed.
    static bool isNotNilOrEmpty(std::string_view text);
    static bool isNotNilOrEmpty(const std::string* text) {
        return text != nullptr && isNotNilOrEmpty(std::string_view(*text));
    }
};
