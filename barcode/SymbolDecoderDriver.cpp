#include "barcode/SymbolDecoderDriver.h"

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

    cv::Mat twiceBlurred;
    cv::GaussianBlur(blurred, twiceBlurred, cv::Size(7, 7), 0);
    decodeMatWithOptions(result, options, twiceBlurred, collector, readers);
}

}  // namespace qzx::barcode
