#include "barcode/SymbolDecoderDriver.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace qzx::barcode {

void assignRawBytesFromText(BarcodeData& result, std::string_view text) {
    result.rawBytes.assign(text.begin(), text.end());
}

void assignRawBytesFromSegments(BarcodeData& result, const ByteSegments& segments) {
    result.rawBytes.clear();
    for (const ByteArrayHandle& segment : segments.segments) {
        if (!segment || segment->values.size() < 2) continue;
        result.rawBytes.insert(result.rawBytes.end(), segment->values.begin() + 1, segment->values.end());
    }
}

void decodeMatWithOptions(BarcodeData& result, DecodeOptions& options, const cv::Mat& gray,
                          const CountedHandle<SymbolPointSink>& collector, const SymbolReaderFactories& readers) {
    result.clear();
    if (gray.empty() || gray.type() != CV_8UC1 || gray.dims != 2) return;

    SymbologyDecoderSet decoders(readers);
    auto view = makeCounted<MatLuminanceView>(gray);
    CountedHandle<ImageBinarizer> binarizer(new LocalBlockBinarizer(view));
    auto image = makeCounted<BinaryImage>(binarizer);

    options.sink = collector;
    if (collector) collector->onDetectionStarted();

    const DecodeResult decoded = decoders.decode(*image, options);
    if (decoded.ok() && decoded.value()) {
        const DecodedSymbol& symbol = *decoded.value();
        result.barcodeFormat = static_cast<uint8_t>(symbol.format());
        result.stringData = symbol.textString();
        if (symbol.rawBytes() && !symbol.rawBytes()->values.empty()) {
            result.rawBytes = symbol.rawBytes()->values;
        } else {
            assignRawBytesFromText(result, result.stringData);
        }
    }

    options.sink.reset();
    if (collector) collector->reportPoints({});
}

void gaussianBlur7InPlace(cv::Mat& image) {
    constexpr int kRadius = 3;  // of the 7 x 7 kernel
    constexpr int kBand = 128;  // rows written per step
    if (image.empty() || image.type() != CV_8UC1) return;
    const int rows = image.rows;
    // The unblurred rows just above the current band: the band's rows were
    // overwritten by the step before.
    cv::Mat above;
    for (int first = 0; first < rows; first += kBand) {
        const int end = std::min(rows, first + kBand);
        const int top = std::max(0, first - kRadius);
        const int bottom = std::min(rows, end + kRadius);
        cv::Mat source(bottom - top, image.cols, CV_8UC1);
        if (first > top) above.copyTo(source.rowRange(0, first - top));
        image.rowRange(first, bottom).copyTo(source.rowRange(first - top, bottom - top));
        above = source.rowRange(std::max(top, end - kRadius) - top, end - top).clone();
        // Every written row has its whole kernel inside `source`; at the
        // image's own edges `source` ends where the image does, so the border
        // rule is the same as for the whole image.
        cv::Mat blurred;
        cv::GaussianBlur(source, blurred, cv::Size(7, 7), 0);
        blurred.rowRange(first - top, end - top).copyTo(image.rowRange(first, end));
    }
}

void decodeWithBlurRetry(BarcodeData& result, DecodeOptions& options, const cv::Mat& gray,
                         const CountedHandle<SymbolPointSink>& collector, bool isStillImage,
                         const SymbolReaderFactories& readers) {
    decodeMatWithOptions(result, options, gray, collector, readers);
    if (!isStillImage || !result.empty() || !options.wants(OptionBits::kQrCode)) return;
    if (gray.empty() || gray.type() != CV_8UC1) return;

    cv::Mat blurred;
    cv::GaussianBlur(gray, blurred, cv::Size(7, 7), 0);
    decodeMatWithOptions(result, options, blurred, collector, readers);
    if (!result.empty()) return;

    // Blurred again in place: the retries hold one image beside the frame.
    gaussianBlur7InPlace(blurred);
    decodeMatWithOptions(result, options, blurred, collector, readers);
}

}  // namespace qzx::barcode
