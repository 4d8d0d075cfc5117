#pragma once
// Tesseract through its library, as a reference reader: its English model
// loaded once, one grey line image at a time in single-line page
// segmentation.

#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace tesseract {
class TessBaseAPI;
}

namespace ocrbench {

class TesseractLine {
public:
    /// `pageSegMode` is Tesseract's number (7 a single line, 13 a raw line).
    explicit TesseractLine(int pageSegMode);
    ~TesseractLine();
    TesseractLine(const TesseractLine&) = delete;
    TesseractLine& operator=(const TesseractLine&) = delete;

    bool ok() const { return ok_; }
    /// Tesseract's text of a grey 8-bit line image, as it gives it (lines
    /// end in a newline, the page in a form feed).
    std::string read(const cv::Mat& gray);

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool ok_ = false;
};

}  // namespace ocrbench
