#pragma once
// The common reader of the Code 128 and Code 39 detectors: finds a candidate
// by localisation, then reads the symbol one character at a time, following
// the bar edge where the previous character ended, sampling up to eleven
// short profiles across it and letting them vote on the character.

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "barcode/BarcodeEngine.h"
#include "barcode/scanline/BarcodeCandidate.h"
#include "barcode/scanline/EdgeExtractor.h"
#include "barcode/scanline/EdgeTracer.h"
#include "barcode/scanline/RowDecoder.h"

namespace qzx {
class BarcodeCallbackAdapter;
}

namespace qzx::scanline {

/// One decoded character.
struct SymbolRecord {
    uint32_t votes = 1;
    int32_t x1 = 0, y1 = 0;    // where the character begins
    int32_t x2 = -1, y2 = -1;  // where the next begins; -1, -1 when unknown
    int32_t code = 0;
    float score = 0;  // mean matching score of the voting profiles (lower is better)
    float moduleWidth = 0;
};

/// How `readSymbolAt` reads one character.
struct ReadingFlags {
    bool polarity = false;        // polarity of the traced edge
    bool swap = false;            // sample from B towards A of the traced edge
    bool barEndStart = false;     // the profile's edges may start with a bar end
    bool reversed = false;        // the character lies mirrored on the profile
    bool alternativeFilter = false;
};

class LinearBarcodeDetector : public FrameSymbolReader {
public:
    /// Characters a row may hold before it is given up.
    static constexpr size_t kMaxCharacters = 256;

    LinearBarcodeDetector(Ref<RowDecoder> decoder, Ref<mv::PixelConverter> converter = {});
    ~LinearBarcodeDetector() override = default;

    /// Locates and reads one symbol of an 8-bit image, reporting through the
    /// adapter: 0 read, 1 too small, nothing found or located only (the
    /// adapter said not to go on), 7 invalid image, 35 not read.
    int detect(const cv::Mat& gray, BarcodeData& result, BarcodeCallbackAdapter& adapter,
               bool isStillImage) override;
    /// The two reading attempts of a candidate: from its current hit, then
    /// from the other kind when the first ends with status 35.
    int run(const cv::Mat& image, BarcodeCandidate& candidate, BarcodeData& result, cv::Mat* debug);
    int readCandidate(const cv::Mat& image, BarcodeCandidate& candidate, BarcodeData& result, cv::Mat* debug);
    /// Reads the character whose first edge passes through (x, y).
    int readSymbolAt(float x, float y, float moduleWidth, const cv::Mat& image, EdgeTraceParams& params,
                     const ReadingFlags& flags, SymbolRecord& record);

    void setThoroughScan(bool thorough) { thorough_ = thorough; }
    bool thoroughScan() const { return thorough_; }
    /// The detector keeps the region clamped to the image; the row decoder
    /// gets the values as given.
    void setScanRegion(float x, float y, float width, float height);
    cv::Rect2f scanRegion() const { return scanRegion_; }
    bool secondPass() const { return secondPass_; }
    RowDecoder& rowDecoder() { return *decoder_; }
    const std::vector<cv::Point>& tracePoints() const { return trace_.points; }

    /// Points of the profiles to sample among `n` traced points (positions
    /// into the list).
    static std::vector<size_t> profilePositions(size_t n, bool thorough);
    /// The vote winner: most votes, then lowest score, then lowest code.
    static const SymbolRecord* winner(const std::vector<SymbolRecord>& records);

protected:
    virtual SymbolRecord makeSymbolRecord(const std::vector<cv::Point>& samplePoints, std::span<const float> edges,
                                          int32_t code) const = 0;
    /// Decodes a character from a profile's edges; status 0 and the score.
    virtual float matchSymbol(std::span<const float> edges, bool reversed, int32_t& code, int& status) const = 0;
    virtual int scanRow(const cv::Mat& image, BarcodeCandidate& candidate, std::vector<int32_t>& codes,
                        cv::Mat* debug) = 0;
    virtual int codesToText(const std::vector<int32_t>& codes, std::string& text) const = 0;

    /// The sample point nearest an edge position of a profile; -1, -1 outside
    /// the profile.
    static cv::Point profilePoint(const std::vector<cv::Point>& samplePoints, float position);
    /// A detector of type `Detector` for the multi-reader: thorough from
    /// slowerThoroughScan.
    template <class Detector>
    static std::unique_ptr<FrameSymbolReader> makeForReader(const MultiReaderSettings& settings) {
        auto detector = std::make_unique<Detector>();
        detector->setThoroughScan(settings.slowerThoroughScan);
        return detector;
    }

    /// The reading mark of a character start in the debug image.
    void drawMark(cv::Mat* debug, float x, float y, float scale) const;

    Ref<RowDecoder> decoder_;
    EdgeTracer tracer_;
    EdgeExtractor extractor_;
    EdgeTrace trace_;
    bool thorough_ = false;
    cv::Rect2f scanRegion_{0.0f, 0.0f, 1.0f, 1.0f};
    bool secondPass_ = false;
};

}  // namespace qzx::scanline
