#pragma once
// Seeded machine-readable zones for the zone model's renders and its
// measurements: the lines of the three layouts with their check digits, and
// a zone drawn as one image with its lines one above the other.

#include <random>
#include <string>
#include <vector>

#include "ocr/tarvic/engine/ZoneFields.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"

namespace ocr::rendering {

/// `n` characters drawn from the `count` codes from `first` on.
inline std::string randomRun(std::mt19937& rng, char first, int count, int n) {
    std::uniform_int_distribution<int> pick(0, count - 1);
    std::string s;
    for (int i = 0; i < n; ++i) s += char(first + pick(rng));
    return s;
}

inline std::string zoneFiller(std::string s, size_t n) {
    s.resize(n, '<');
    return s;
}

/// The lines of a zone of `layout` (1: 3 × 30, 2: 2 × 36, 3: 2 × 44).
inline std::vector<std::string> zoneLines(std::mt19937& rng, int layout) {
    const auto digits = [&](int n) { return randomRun(rng, '0', 10, n); };
    const auto letters = [&](int n) { return randomRun(rng, 'A', 26, n); };
    // Pieces in statements of their own, last first: the order of a '+'
    // chain's operands is the compiler's.
    const std::string numberDigits = digits(7);
    const std::string number = letters(2) + numberDigits;
    const std::string birth = digits(6), expiry = digits(6);
    const std::string given = letters(5);
    const std::string name = letters(6) + "<<" + given;
    if (layout == 1) {
        const std::string l1 = zoneFiller("I<" + letters(3) + number + zoneCheckDigit(number), 30);
        std::string l2 = birth + zoneCheckDigit(birth) + "F" + expiry + zoneCheckDigit(expiry) + letters(3);
        l2 = zoneFiller(l2, 29);
        l2 += zoneCheckDigit(l1.substr(5, 25) + l2.substr(0, 7) + l2.substr(8, 7) + l2.substr(18, 11));
        return {l1, l2, zoneFiller(name, 30)};
    }
    const size_t width = layout == 2 ? 36 : 44;
    const std::string l1 = zoneFiller("P<" + letters(3) + name, width);
    std::string l2 = number + zoneCheckDigit(number) + letters(3) + birth + zoneCheckDigit(birth) + "M" + expiry +
                     zoneCheckDigit(expiry);
    l2 = zoneFiller(l2, width - 1);
    l2 += zoneCheckDigit(l2.substr(0, 10) + l2.substr(13, 7) + l2.substr(21, 7));
    return {l1, l2};
}

/// The zone's lines drawn one above the other, `pitch` times the pixel size
/// apart, on one white page; the glyphs of every line are kept in order.
inline RenderedLine renderZone(const LineFont& font, int pixelSize, const std::vector<std::string>& lines,
                               double pitch = 1.6) {
    RenderedLine zone;
    zone.pixelSize = pixelSize;
    const int margin = pixelSize / 2 + 4;
    const int step = int(std::lround(pitch * pixelSize));
    std::vector<RenderedLine> drawn;
    int width = 0;
    for (const std::string& text : lines) {
        drawn.push_back(font.render(utf32(text), margin));
        width = std::max(width, drawn.back().image.cols);
    }
    if (drawn.empty() || drawn[0].image.empty()) return zone;
    const int lineHeight = drawn[0].image.rows;
    zone.image = cv::Mat(lineHeight + step * int(drawn.size() - 1), width, CV_8UC1, cv::Scalar(255));
    for (size_t i = 0; i < drawn.size(); ++i) {
        const int y = step * int(i);
        cv::Mat target = zone.image(cv::Rect(0, y, drawn[i].image.cols, lineHeight));
        cv::min(target, drawn[i].image, target);
        for (PlacedGlyph g : drawn[i].glyphs) {
            if (!g.ink.empty()) g.ink.y += y;
            zone.glyphs.push_back(g);
        }
    }
    return zone;
}

/// A seeded zone of `layout` for measuring the zone model: its lines, in
/// OCR-B (regular or sharp, by `face` 0 or 1) at a pixel size of 22 to 44,
/// 1.4 to 1.9 sizes apart, photographed under random photo conditions
/// unless `clean`.
struct ZoneSample {
    std::vector<std::string> lines;
    RenderedLine zone;
};

inline ZoneSample zoneSample(std::mt19937& rng, int layout, int face, bool clean) {
    ZoneSample sample;
    sample.lines = zoneLines(rng, layout);
    const int size = std::uniform_int_distribution<int>(22, 44)(rng);
    LineFont font(kOcrB + (face == 0 ? "OCRB.otf" : "OCRBS.otf"), size);
    sample.zone = renderZone(font, size, sample.lines, std::uniform_real_distribution<double>(1.4, 1.9)(rng));
    if (!clean) photograph(sample.zone, randomPhotoConditions(rng), rng);
    return sample;
}

}  // namespace ocr::rendering
