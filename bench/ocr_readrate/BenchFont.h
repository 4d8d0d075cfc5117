#pragma once
// A font file as a user's document would set it: laid out by Pango (shaping,
// kerning, fractional advances, no hinting) and drawn by cairo, in a font map
// that holds that one file only, so no other face can stand in for it. This
// is the bench's own renderer, apart from the one the models are made with.

#include <string>

#include <opencv2/core.hpp>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFontDescription PangoFontDescription;

namespace ocrbench {

class BenchFont {
public:
    explicit BenchFont(const std::string& file);
    ~BenchFont();
    BenchFont(const BenchFont&) = delete;
    BenchFont& operator=(const BenchFont&) = delete;

    /// The file holds a face that fontconfig reads.
    bool ok() const { return description_ != nullptr; }
    const std::string& file() const { return file_; }
    /// Family and style as the file names them, e.g. "Lato Bold".
    const std::string& name() const { return name_; }

    /// `utf8` in `ink` on a `paper` page (BGR), the em `pixelSize` pixels
    /// high, `tracking` extra pixels after each character, `marginX` and
    /// `marginY` pixels of paper around the logical line box.
    cv::Mat render(const std::string& utf8, double pixelSize, double tracking, int marginX, int marginY,
                   const cv::Scalar& ink, const cv::Scalar& paper) const;

private:
    std::string file_;
    std::string name_;
    PangoFontMap* map_ = nullptr;
    PangoFontDescription* description_ = nullptr;
};

}  // namespace ocrbench
