#pragma once
// The PDF417 reader of the multi-reader: finds start and stop patterns with
// the scan-line localisation, traces the symbol's vertical edges and every
// codeword column boundary, reads the layout from the row indicators, then
// reads, corrects and decodes the codeword matrix. Optionally retries a
// symbol without quiet zone above or below by cutting its boundaries back to
// the rows where its start and stop patterns really are.

#include <opencv2/core.hpp>

#include <array>
#include <memory>
#include <vector>

#include "barcode/BarcodeEngine.h"
#include "barcode/pdf417/Pdf417ColumnReader.h"
#include "barcode/pdf417/Pdf417MatrixAssembler.h"
#include "barcode/pdf417/Pdf417RowDecoder.h"
#include "barcode/scanline/BarcodeCandidate.h"
#include "barcode/scanline/EdgeExtractor.h"
#include "barcode/scanline/EdgeTracer.h"

namespace qzx::barcode {

using Pdf417BoundaryLines = std::vector<std::vector<cv::Point>>;

class Pdf417Engine : public FrameSymbolReader {
public:
    /// Images smaller than this in both directions are not searched.
    static constexpr int kMinSide = 30;
    /// An image whose noise (noiseLevel, in gray levels) reaches this is read
    /// again smoothed when it reads nothing as it is.
    static constexpr double kNoisyImage = 5.0;
    /// Sigma of the Gaussian that smooths a noisy image.
    static constexpr double kSmoothingSigma = 0.8;
    /// Bars more than this many degrees from both axes (strictly between it
    /// and 90 minus it) are read in the image turned upright when nothing
    /// reads otherwise.
    static constexpr float kSteepBars = 20.0f;
    /// Where along the last column boundary the next one is looked for, as a
    /// fraction of its length, in this order: the middle and its neighbours,
    /// then towards the ends, which glare or a blot over the middle of the
    /// symbol leaves readable.
    static constexpr std::array<double, 7> kScanFractions{0.5, 0.4, 0.6, 0.25, 0.75, 0.1, 0.9};

    /// A null converter means the default gray converter.
    explicit Pdf417Engine(Ref<mv::PixelConverter> converter = {});
    ~Pdf417Engine() override = default;

    /// Factory of the multi-reader: takes nullQuietZoneAllowed and
    /// uncertainDecoding.
    static std::unique_ptr<FrameSymbolReader> create(const MultiReaderSettings& settings);

    /// Reads one symbol of an 8-bit image (one, three or four channels) into
    /// `data`: its corners (upper-left, upper-right, lower-left, lower-right),
    /// text, bytes and the uncertain flag. Status 0 when decoded, else 1.
    int detect(const cv::Mat& image, BarcodeData& data, BarcodeCallbackAdapter& adapter, bool isStillImage) override;
    /// Forgets the layout and the votes of earlier frames.
    void reset() override;

    /// The part of the image searched, as fractions of its width and height,
    /// clamped to the image.
    void setScanRegion(float x, float y, float width, float height);
    cv::Rect2f scanRegion() const { return scanRegion_; }

    bool nullQuietZoneAllowed() const { return nullQuietZoneAllowed_; }
    void setNullQuietZoneAllowed(bool allowed) { nullQuietZoneAllowed_ = allowed; }
    bool uncertainDecoding() const { return assembler_.uncertainDecoding; }
    void setUncertainDecoding(bool on) { assembler_.uncertainDecoding = on; }

    /// Traces the entry pattern's two edges and every column boundary of the
    /// candidate's symbol, reading the layout at the first boundary. Status 0,
    /// 35 (too weak: try the other pattern kind), 1 or 7.
    int traceColumnBoundaries(const cv::Mat& image, scanline::BarcodeCandidate& candidate, Pdf417BoundaryLines& lines);
    /// Bridges short gaps at both ends of a traced line.
    void extendBoundaryLine(const cv::Mat& image, std::vector<cv::Point>& line, const scanline::EdgeTraceParams& params,
                            bool polarity, float columnWidth);
    /// Whether a start (`stop` false) or stop pattern lies between two points.
    bool hasPatternBetween(const cv::Mat& image, cv::Point a, cv::Point b, bool stop);
    /// Trims the two edges of a pattern to the rows where the pattern is
    /// found between them; `a` is the edge where the pattern begins read in
    /// its own direction. Status 0 or 1.
    int trimToPattern(const cv::Mat& image, std::vector<cv::Point>& a, std::vector<cv::Point>& b, bool stop);
    /// Cuts the data column boundaries back to the symbol's top and bottom
    /// edges (through the ends of the pattern lines) and decodes again.
    int retryWithoutQuietZone(Pdf417Detection& detection, BarcodeData& data, bool stillImage, BarcodeCallbackAdapter& adapter);

    /// Index of the point of `line` nearest to `p` (the first on a tie; 0 for
    /// fewer than two points).
    static size_t nearestPointIndex(const std::vector<cv::Point>& line, cv::Point p);

    /// Estimated sigma of the image's noise in gray levels (from the median
    /// second difference, which flat areas dominate).
    static double noiseLevel(const cv::Mat& gray);

    const Pdf417MatrixAssembler& assembler() const { return assembler_; }
    Pdf417RowDecoder& rowDecoder() { return *rowDecoder_; }

    /// The image read again another way: smoothed, or turned (`back` maps
    /// its points to the image's; empty when not turned).
    struct View {
        cv::Mat image;
        cv::Mat back;
    };
    /// The views worth a second reading after the image failed: the image
    /// smoothed when it is noisy, then (from the smoothed image when there
    /// is one) turned upright both ways when its bars (`barAngle`, 90:
    /// upright) are steep.
    static std::vector<View> otherViews(const cv::Mat& gray, float barAngle);

private:
    // Finds and traces a symbol: true when a candidate's tracing succeeded.
    // `barAngle` receives the bar angle (90: upright) of the first candidate
    // that holds both a start and a stop pattern, else 90.
    bool locate(const cv::Mat& gray, Pdf417Detection& detection, float& barAngle);
    // The symbol's corners in the image (upper-left, upper-right, lower-left,
    // lower-right).
    static std::array<cv::Point, 4> corners(const Pdf417Detection& detection, const cv::Mat& back);
    bool lineEndsInRegion(const std::vector<cv::Point>& line, cv::Size size) const;
    void drawLineEnds(cv::Mat* debug, const Pdf417BoundaryLines& lines, float inverseScale) const;

    Ref<mv::PixelConverter> converter_;
    scanline::EdgeExtractor extractor_;
    scanline::EdgeTracer tracer_;
    Ref<Pdf417RowDecoder> rowDecoder_;
    cv::Rect2f scanRegion_{0.0f, 0.0f, 1.0f, 1.0f};
    Pdf417MatrixAssembler assembler_;
    Pdf417ColumnReader patternReader_;
    bool nullQuietZoneAllowed_ = false;
    scanline::EdgeTrace trace_;
};

}  // namespace qzx::barcode
