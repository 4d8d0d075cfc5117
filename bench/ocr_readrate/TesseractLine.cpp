/*
 * Wraps one Tesseract instance: the constructor loads the model, and read() passes it one image at
 * a time, returning an empty string if loading failed or the image is not 8-bit single-channel.
 */
#include "bench/ocr_readrate/TesseractLine.h"

#include <tesseract/baseapi.h>

namespace ocrbench {

TesseractLine::TesseractLine(int pageSegMode) : api_(std::make_unique<tesseract::TessBaseAPI>()) {
    ok_ = api_->Init(nullptr, "eng", tesseract::OEM_DEFAULT) == 0;
    if (!ok_) return;
    api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(pageSegMode));
    api_->SetVariable("debug_file", "/dev/null");
}

TesseractLine::~TesseractLine() {
    if (ok_) api_->End();
}

std::string TesseractLine::read(const cv::Mat& gray) {
    if (!ok_ || gray.empty() || gray.type() != CV_8UC1) return {};
    api_->SetImage(gray.data, gray.cols, gray.rows, 1, int(gray.step));
    // What the command assumes for an image without a resolution.
    api_->SetSourceResolution(70);
    // GetUTF8Text hands over a new[] array, which the array form of unique_ptr releases.
    std::unique_ptr<char[]> text(api_->GetUTF8Text());
    return text ? std::string(text.get()) : std::string();
}

}  // namespace ocrbench
