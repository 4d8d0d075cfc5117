/*
 * Turns bytes of unknown encoding into UTF-8 text and formats values such as points, transforms
 * and orientations for display. The string builders that take bytes or text all end in
 * jqv_stringWithData, which asks detectEncoding for a guess and decode for the result. Character
 * filters, comparison and the blank test work on UTF-16 units instead, converted from UTF-8 on the
 * way in and, for the filters, back on the way out. The functions keep no state between calls.
 */
#include "CommonFramework/API/Utils/StringCrypto.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/runtime/Unicode.h"

namespace {

using Encoding = StringCrypto::Encoding;

// U+FFFF is a Unicode noncharacter, so it cannot be mistaken for a real table entry.
constexpr char16_t kUndefined = 0xFFFF;

// Windows-1250, bytes 0x80..0xFF; kUndefined where the code page has no character.
constexpr std::array<char16_t, 128> kWindows1250 = {
    0x20AC, kUndefined, 0x201A, kUndefined, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    kUndefined, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,      // 88
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,      // 90
    kUndefined, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,      // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,          // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,          // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,          // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,          // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,          // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,          // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,          // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,          // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,          // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,          // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,          // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,          // F8
};

// ISO Latin-2, bytes 0xA0..0xBF (0xC0..0xFF are those of Windows-1250, and
// 0x80..0x9F are control characters).
constexpr std::array<char16_t, 32> kLatin2A0 = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // A0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // A8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // B0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // B8
};

// The character of one byte of a single-byte encoding; kUndefined when the
// byte has none.
char16_t singleByteChar(uint8_t byte, Encoding encoding) {
    // The encodings handled here agree on ASCII; the tables start at 0x80 or 0xA0, hence the
    // offsets below. Byte 0xA1 becomes U+02C7 in Windows-1250, U+00A1 in Latin-1 and U+0104 in
    // Latin-2.
    if (byte < 0x80) return byte;
    switch (encoding) {
        case Encoding::Windows1250: return kWindows1250[byte - 0x80];
        case Encoding::IsoLatin1: return byte;
        case Encoding::IsoLatin2:
            if (byte >= 0xA0 && byte < 0xC0) return kLatin2A0[byte - 0xA0];
            if (byte >= 0xC0) return kWindows1250[byte - 0x80];
            // Bytes 0x80 to 0x9F map to control characters of the same number, which
            // detectEncoding takes as a sign against the encoding.
            return byte;
        default: return kUndefined;
    }
}

// The Windows-1250 table yields nothing in this range, so the test can rule out just the two ISO
// encodings.
bool isC1Control(char16_t c) { return c >= 0x80 && c <= 0x9F; }

// Letters above ASCII of the Latin-1 supplement and Latin Extended-A/B.
bool isLatinLetter(char16_t c) { return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7; }

// The code points of well-formed UTF-8, or nothing.
std::optional<std::u32string> decodeUtf8(std::span<const uint8_t> data) {
    std::u32string out;
    out.reserve(data.size());
    size_t i = 0;
    while (i < data.size()) {
        const uint8_t lead = data[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t extra;
        char32_t cp;
        // The smallest code point that needs this sequence length; a smaller result is an overlong
        // form. C0 80 gives 0, below 0x80, and is refused.
        char32_t minimum;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            // Reached by a continuation byte without a lead (0x80 to 0xBF) and by 0xF8 and above.
            return std::nullopt;
        }
        // Tested before any continuation byte is read, so a sequence cut off at the end fails
        // without reading past the data. The subtraction cannot wrap, as i is below the size.
        if (data.size() - i - 1 < extra) return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t b = data[i + k];
            if ((b & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // Also refuses surrogates, which are not characters of their own, and values beyond the
        // end of Unicode.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    qzx::unicode::utf8ToUtf16(text.data(), text.data() + text.size(), out);
    return out;
}

// UTF-8 of UTF-16 units; pairs are joined, a lone surrogate becomes U+FFFD.
std::string toUtf8(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra increment skips the second half.
            cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cp = 0xFFFD;
        }
        qzx::unicode::appendUtf8CodePoint(cp, out);
    }
    return out;
}

std::string filtered(std::string_view text, const StringCrypto::CharacterSet& set, bool keepMembers) {
    std::u16string kept;
    StringCrypto::jqv_enumerateCharactersWithBlock(text, [&](char16_t c, size_t, bool&) {
        // An unset set counts as having no members: removing then keeps the whole text and
        // allowing keeps nothing. The set sees single UTF-16 units, so if it splits a surrogate
        // pair, the remaining half comes out of toUtf8 as U+FFFD.
        if (static_cast<bool>(set && set(c)) == keepMembers) kept.push_back(c);
    });
    return toUtf8(kept);
}

bool isBlank(char16_t c) {
    // Tab and the space characters count as blank; line feed and carriage return do not.
    return c == u'\t' || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string format(const char* fmt, double a, double b) {
    char buffer[128];
    // The format must take exactly two doubles. snprintf cuts longer output to the buffer and
    // still terminates it.
    std::snprintf(buffer, sizeof buffer, fmt, a, b);
    return buffer;
}

}  // namespace

std::optional<std::string> StringCrypto::decode(std::span<const uint8_t> data, Encoding encoding) {
    std::string out;
    if (encoding == Encoding::Utf8) {
        // The decoded code points serve as a check alone; the bytes are returned as they came,
        // including a byte order mark if there is one.
        if (!decodeUtf8(data)) return std::nullopt;
        return std::string(data.begin(), data.end());
    }
    if (encoding == Encoding::Ascii) {
        for (uint8_t b : data) {
            if (b >= 0x80) return std::nullopt;
        }
        return std::string(data.begin(), data.end());
    }
    out.reserve(data.size());
    for (uint8_t b : data) {
        const char16_t c = singleByteChar(b, encoding);
        // One byte without a character fails the whole text; nothing is replaced or skipped.
        if (c == kUndefined) return std::nullopt;
        qzx::unicode::appendUtf8CodePoint(c, out);
    }
    return out;
}

std::optional<StringCrypto::Encoding> StringCrypto::detectEncoding(std::span<const uint8_t> data) {
    // Pure ASCII and empty data are valid UTF-8 too, so they end here and the scoring sees data
    // with at least one byte above 0x7F.
    if (decodeUtf8(data)) return Encoding::Utf8;
    std::optional<Encoding> best;
    long bestScore = 0;
    // The order settles ties, since a later encoding must score strictly higher. Byte 0xB3 is a
    // letter in both Windows-1250 and Latin-2, so Windows-1250 stays. Byte 0xB1 is a letter in
    // Latin-2 alone, which wins by 1 to 0.
    for (Encoding encoding : {Encoding::Windows1250, Encoding::IsoLatin1, Encoding::IsoLatin2}) {
        long score = 0;
        bool qualifies = true;
        char16_t previous = 0;
        for (uint8_t b : data) {
            const char16_t c = singleByteChar(b, encoding);
            // Byte 0x9C is a letter in Windows-1250 but a control character in both ISO encodings,
            // which leaves Windows-1250. Byte 0x81 disqualifies all three, and the result is
            // empty.
            if (c == kUndefined || isC1Control(c)) {
                qualifies = false;
                break;
            }
            if (isLatinLetter(c)) {
                score += 1;
                // A capital straight after a small letter is unlikely inside a word, so it takes
                // back the point just given and the letter counts for nothing.
                if (qzx::unicode::isUpper(c) && previous != 0 && qzx::unicode::isLower(previous)) score -= 1;
            }
            previous = c;
        }
        // The first qualifying encoding is taken even with a score of 0, so text without accented
        // letters still gets an answer.
        if (qualifies && (!best || score > bestScore)) {
            best = encoding;
            bestScore = score;
        }
    }
    return best;
}

std::string StringCrypto::jqv_stringWithData(std::span<const uint8_t> data) {
    if (std::optional<Encoding> detected = detectEncoding(data)) {
        if (std::optional<std::string> text = decode(data, *detected)) return *text;
    }
    for (Encoding fallback : {Encoding::Utf8, Encoding::Windows1250, Encoding::Ascii}) {
        if (std::optional<std::string> text = decode(data, fallback)) return *text;
    }
    // Reached, for example, by the single byte 0x81, which no encoding tried here can decode.
    // Callers get this fixed text and not an error.
    return kEncodingError;
}

std::optional<std::string> StringCrypto::jqv_stringWithData(const std::vector<uint8_t>* data) {
    // A null pointer gives no string, while an empty vector gives an empty one. The span built
    // below selects the other overload.
    if (data == nullptr) return std::nullopt;
    return jqv_stringWithData(std::span<const uint8_t>(*data));
}

std::string StringCrypto::jqv_stringWithUtf8String(const std::string& text) { return jqv_stringWithStringView(text); }

std::string StringCrypto::jqv_stringWithStdString(const std::string& text) { return jqv_stringWithStringView(text); }

// Text that is already valid UTF-8 comes back unchanged; other bytes go through the encoding
// guess.
std::string StringCrypto::jqv_stringWithStringView(std::string_view text) {
    return jqv_stringWithData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string StringCrypto::jqv_stringWithUtf8StringView(std::basic_string_view<signed char> text) {
    // The cast reinterprets the same bytes as unsigned, so a signed -61 is read as 0xC3.
    return jqv_stringWithData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string StringCrypto::jqv_stringWithBoolValue(bool value) { return value ? "YES" : "NO"; }

std::string StringCrypto::jqv_stringWithStatusBarStyle(int style) {
    return style == 1 ? "UIStatusBarStyleLightContent" : "UIStatusBarStyleDefault";
}

std::string StringCrypto::jqv_stringWithCGPoint(const cv::Point2d& point) {
    return format("x: %f, y: %f", point.x, point.y);
}

std::string StringCrypto::jqv_stringWithCGSize(const cv::Size2d& size) {
    return format("width: %f, height: %f", size.width, size.height);
}

std::string StringCrypto::jqv_stringWithCGRect(const cv::Rect2d& rect) {
    // A rectangle at (1, 2) of size 3 by 4 gives "Rect: (x: 1.000000, y: 2.000000, width:
    // 3.000000, height: 4.000000)".
    return "Rect: (" + jqv_stringWithCGPoint(rect.tl()) + ", " + jqv_stringWithCGSize(rect.size()) + ")";
}

std::string StringCrypto::jqv_stringWithCGAffineTransform(const QZVAffineTransform& t) {
    char buffer[256];
    // Written as a 3x3 matrix for row vectors: the translation fills the last row, and the last
    // column is the constant 0, 0, 1.
    std::snprintf(buffer, sizeof buffer, "[\n%10.3f, %10.3f, %10.3f\n%10.3f, %10.3f, %10.3f\n%10.3f, %10.3f, %10.3f\n]",
                  t.a, t.b, 0.0, t.c, t.d, 0.0, t.tx, t.ty, 1.0);
    return buffer;
}

std::string StringCrypto::jqv_stringWithUIInterfaceOrientation(int orientation) {
    // Here 3 is landscape right and 4 landscape left, the reverse of the device orientations
    // below, so the numbers of the two cannot be exchanged. Values without a case read as
    // portrait.
    switch (orientation) {
        case 0: return "UIInterfaceOrientationUnknown!";
        case 2: return "UIInterfaceOrientationPortraitUpsideDown";
        case 3: return "UIInterfaceOrientationLandscapeRight";
        case 4: return "UIInterfaceOrientationLandscapeLeft";
        default: return "UIInterfaceOrientationPortrait";
    }
}

std::string StringCrypto::jqv_stringWithUIImageOrientation(int orientation) {
    switch (orientation) {
        case 1: return "UIImageOrientationDown";
        case 2: return "UIImageOrientationLeft";
        case 3: return "UIImageOrientationRight";
        case 4: return "UIImageOrientationUpMirrored";
        case 5: return "UIImageOrientationDownMirrored";
        case 6: return "UIImageOrientationLeftMirrored";
        case 7: return "UIImageOrientationRightMirrored";
        default: return "UIImageOrientationUp";
    }
}

std::string StringCrypto::jqv_stringWithAVCaptureVideoOrientation(int orientation) {
    // Values 2 to 4 mean the same as for the interface orientation, but 0 reads as portrait here
    // and not as unknown.
    switch (orientation) {
        case 2: return "AVCaptureVideoOrientationPortraitUpsideDown";
        case 3: return "AVCaptureVideoOrientationLandscapeRight";
        case 4: return "AVCaptureVideoOrientationLandscapeLeft";
        default: return "AVCaptureVideoOrientationPortrait";
    }
}

std::string StringCrypto::jqv_stringWithUIDeviceOrientation(int orientation) {
    switch (orientation) {
        case 0: return "UIDeviceOrientationUnknown";
        case 1: return "UIDeviceOrientationPortrait";
        case 2: return "UIDeviceOrientationPortraitUpsideDown";
        case 3: return "UIDeviceOrientationLandscapeLeft";
        case 4: return "UIDeviceOrientationLandscapeRight";
        case 5: return "UIDeviceOrientationFaceUp";
        case 6: return "UIDeviceOrientationFaceDown";
        // Unlike the other orientation texts, an unlisted value is not given the name of a real
        // orientation.
        default: return "WTFFFF!";
    }
}

int64_t StringCrypto::jqv_compareWithWord(std::string_view text, std::string_view word, int64_t matchGain,
                                          int64_t missingCost) {
    const std::u16string a = toUtf16(text);
    const std::u16string b = toUtf16(word);
    // An empty side gives 0, not the cost of inserting the other text, so 0 does not by itself
    // mean a close match.
    if (a.empty() || b.empty()) return 0;
    // Two rows of the (n + 1) x (m + 1) table.
    std::vector<int64_t> previous(b.size() + 1);
    std::vector<int64_t> current(b.size() + 1);
    // The first row is the cost of building a prefix of the word from nothing, one per unit.
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = int64_t(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = int64_t(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // A weighted edit distance in which equal units lower the total, so smaller is closer
            // and the result may be negative. With both weights 1, "ab" against "ab" runs along
            // the diagonal 0, -1, -2 and returns -2.
            const int64_t step = a[i - 1] == b[j - 1] ? -matchGain : missingCost;
            current[j] = std::min({current[j - 1] + 1, previous[j] + 1, previous[j - 1] + step});
        }
        std::swap(previous, current);
    }
    // The swap after the last round left the finished row in previous.
    return previous[b.size()];
}

void StringCrypto::jqv_enumerateCharactersWithBlock(std::string_view text,
                                                    const std::function<void(char16_t, size_t, bool&)>& block) {
    if (!block) return;
    const std::u16string units = toUtf16(text);
    bool stop = false;
    // The index counts UTF-16 units, so a character above U+FFFF makes two calls. Setting the flag
    // ends the loop after the current call.
    for (size_t i = 0; i < units.size() && !stop; ++i) block(units[i], i, stop);
}

std::string StringCrypto::jqv_stringByRemovingCharsInCharacterSet(std::string_view text, const CharacterSet& set) {
    return filtered(text, set, false);
}

std::string StringCrypto::jqv_stringByAllowingCharsInCharacterSet(std::string_view text, const CharacterSet& set) {
    return filtered(text, set, true);
}

bool StringCrypto::isNotNilOrEmpty(std::string_view text) {
    const std::u16string units = toUtf16(text);
    // Empty text and text of blanks alone give false; a lone line feed gives true, because isBlank
    // does not list it.
    return std::any_of(units.begin(), units.end(), [](char16_t c) { return !isBlank(c); });
}
