/*
 * Runs a gray image through a fixed sequence of readers and stops at the first that reads a
 * symbol. The constructor builds what the switches ask for, and recognizeImage walks the sequence,
 * passing over what is absent. Frame readers answer with a status, decoder groups by the format
 * they leave in the result. A failed attempt clears the result, so the next one starts from an
 * empty record. recognize applies this to a camera frame and can repeat it on the inverted image.
 */
#include "barcode/MultiReader.h"

#include <cmath>

#include "barcode/SymbolDecoderDriver.h"
#include "barcode/scanline/ScanLineEdgeCache.h"
#include "core/imaging/ICameraFrame.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace qzx {

// ---------------------------------------------------------------------------
// Location collector

void BarcodeLocationCollector::onDetectionStarted() { adapter_->onDetectionStarted(); }

// An empty list is still passed on, with the last argument false. A point at (2.5, 3.5) is
// reported as (2, 4).
void BarcodeLocationCollector::reportPoints(const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point> rounded;
    rounded.reserve(points.size());
    for (const cv::Point2f& p : points) {
        // std::nearbyint rounds halves to even in the default rounding mode.
        rounded.emplace_back(static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y)));
    }
    adapter_->onPointsDetected(rounded, imageSize_, !rounded.empty());
}

// ---------------------------------------------------------------------------
// Multi-reader

const std::vector<MultiReader::Step>& MultiReader::readingOrder() {
    // Code 39 and Code 128 also belong to the linear group, which comes last, so the group gives
    // them a second chance after their own readers have failed.
    static const std::vector<Step> order{Step::Pdf417, Step::TwoDimensionalGroup, Step::Code39, Step::Code128,
                                         Step::LinearGroup};
    return order;
}

MultiReader::MultiReader(const Readers& readers, const MultiReaderSettings& settings, const ReaderSources& sources)
    : readers_(readers),
      settings_(settings),
      engine_(std::make_unique<BarcodeEngine>()),
      symbolReaders_(sources.symbolReaders) {
    // Needs both the switch and a factory; otherwise the pointer stays null and
    // readWithFrameReader returns false for it.
    if (readers_.pdf417 && sources.frameReaders.pdf417) engine_->pdf417 = sources.frameReaders.pdf417(settings_);

    if (readers_.aztec || readers_.dataMatrix || readers_.qrcode) {
        // A separate set of switches, so that the linear symbologies do not reach this group's
        // options.
        Readers twoDimensional;
        twoDimensional.aztec = readers_.aztec;
        twoDimensional.dataMatrix = readers_.dataMatrix;
        twoDimensional.qrcode = readers_.qrcode;
        buildDecodeOptions(engine_->twoDimensionalOptions, twoDimensional, settings_.slowerThoroughScan);
    }
    if (hasAnyLinearReader(readers_)) {
        Readers linear;
        linear.code128 = readers_.code128;
        linear.code39 = readers_.code39;
        linear.ean13 = readers_.ean13;
        linear.ean8 = readers_.ean8;
        linear.itf = readers_.itf;
        linear.upca = readers_.upca;
        linear.upce = readers_.upce;
        buildDecodeOptions(engine_->linearOptions, linear, settings_.slowerThoroughScan);
    }
    if (readers_.code39 && sources.frameReaders.code39) engine_->code39 = sources.frameReaders.code39(settings_);
    if (readers_.code128 && sources.frameReaders.code128) engine_->code128 = sources.frameReaders.code128(settings_);
}

// Moving leaves the source with a null engine_, which is why the destructor, reset and
// recognizeImage test it first.
MultiReader::MultiReader(MultiReader&&) noexcept = default;
MultiReader& MultiReader::operator=(MultiReader&&) noexcept = default;

MultiReader::~MultiReader() {
    if (!engine_) return;
    // The options let go of their point sinks first; the frame readers follow in the reverse order
    // of their creation.
    if (engine_->twoDimensionalOptions) engine_->twoDimensionalOptions->sink.reset();
    if (engine_->linearOptions) engine_->linearOptions->sink.reset();
    engine_->code128.reset();
    engine_->code39.reset();
    engine_->pdf417.reset();
}

void MultiReader::reset() {
    if (engine_ && engine_->pdf417) engine_->pdf417->reset();
}

bool MultiReader::readWithFrameReader(FrameSymbolReader* reader, BarcodeType format, BarcodeData& result,
                                      const cv::Mat& gray, BarcodeCallbackAdapter& adapter, bool isStillImage) {
    if (reader == nullptr) return false;
    // Cleared here as well as on failure, so the reader never sees data from an earlier attempt.
    result.clear();
    const int status = reader->detect(gray, result, adapter, isStillImage);
    if (status == FrameSymbolReader::kFound) {
        // The format is stamped here from the step that ran, replacing whatever the reader put
        // there.
        result.barcodeFormat = static_cast<uint8_t>(format);
        return true;
    }
    // A reader may have filled in part of the record before giving up.
    result.clear();
    return false;
}

bool MultiReader::readWithDecoderGroup(std::optional<barcode::DecodeOptions>& options, BarcodeData& result,
                                       const cv::Mat& gray, BarcodeCallbackAdapter& adapter, bool isStillImage) {
    if (!options) return false;
    // Made anew for each call because it carries this image's size and this call's adapter. The
    // handle holds a count on it while the decoders report points.
    barcode::CountedHandle<barcode::SymbolPointSink> collector(
        new BarcodeLocationCollector(adapter, cv::Size(gray.cols, gray.rows)));
    barcode::decodeWithBlurRetry(result, *options, gray, collector, isStillImage, symbolReaders_);
    // Success is judged by the format alone: a result that has text but a format of 0 counts as
    // nothing read and is cleared.
    if (!result.empty()) return true;
    result.clear();
    return false;
}

void MultiReader::recognizeImage(BarcodeData& result, const cv::Mat& gray, BarcodeCallbackAdapter& adapter,
                                 bool isStillImage) {
    result.clear();
    // A moved-from reader reports nothing read.
    if (!engine_) return;
    // The readers that search the frame's scan lines for start and stop
    // patterns share the lines' edges.
    const scanline::ScanLineEdgeCache::Scope rowPass(gray);
    for (Step step : readingOrder()) {
        bool found = false;
        switch (step) {
            case Step::Pdf417:
                found = readWithFrameReader(engine_->pdf417.get(), BarcodeType::Pdf417, result, gray, adapter,
                                            isStillImage);
                break;
            case Step::TwoDimensionalGroup:
                found = readWithDecoderGroup(engine_->twoDimensionalOptions, result, gray, adapter, isStillImage);
                break;
            case Step::Code39:
                found = readWithFrameReader(engine_->code39.get(), BarcodeType::Code39, result, gray, adapter,
                                            isStillImage);
                break;
            case Step::Code128:
                found = readWithFrameReader(engine_->code128.get(), BarcodeType::Code128, result, gray, adapter,
                                            isStillImage);
                break;
            case Step::LinearGroup:
                found = readWithDecoderGroup(engine_->linearOptions, result, gray, adapter, isStillImage);
                break;
        }
        // Later steps are not tried, so an image with both a PDF417 and a QR code yields the
        // PDF417 if its reader succeeds.
        if (found) return;
    }
    result.clear();
}

void MultiReader::recognize(BarcodeData& result, mv::ICameraFrame& frame, BarcodeCallbackAdapter& adapter) {
    const bool still = frame.isStillImage();
    recognizeImage(result, frame.grayImage(), adapter, still);
    // The second pass repeats the whole sequence, so it runs only when the setting asks for it and
    // the normal image gave nothing.
    if (result.barcodeFormat != 0 || !settings_.shouldScanInverse) return;
    BarcodeData inverted;
    recognizeImage(inverted, frame.invertedGrayImage(), adapter, still);
    // Moved without a check: if the inverted pass also failed, the record is empty and so is the
    // result.
    result = std::move(inverted);
}

}  // namespace qzx
