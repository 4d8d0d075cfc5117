#pragma once
// The readers a multi-reader holds: the own frame readers (PDF417, Code 39,
// Code 128), each present only when switched on, and the decode options of
// the two decoder groups (two-dimensional and one-dimensional symbologies).

#include <memory>
#include <opencv2/core.hpp>
#include <optional>

#include "barcode/BarcodeData.h"
#include "barcode/ReaderSettings.h"
#include "barcode/common/DecodeOptions.h"

namespace qzx {

class BarcodeCallbackAdapter;

/// A reader that works on the gray image itself rather than through a
/// decoder set: the PDF417 reader and the Code 39 and Code 128 detectors.
class FrameSymbolReader {
public:
    /// Status of a successful detect.
    static constexpr int kFound = 0;
    /// Status when nothing was read.
    static constexpr int kNothingFound = 1;

    virtual ~FrameSymbolReader() = default;

    /// Reads one symbol of `gray` into `result` and returns kFound, or
    /// another status when nothing was read (the result is then discarded).
    /// Reports detections through `adapter`.
    virtual int detect(const cv::Mat& gray, BarcodeData& result, BarcodeCallbackAdapter& adapter,
                       bool isStillImage) = 0;
    /// Forgets what was kept from earlier frames.
    virtual void reset() {}
};

/// How a multi-reader makes its own frame readers. A null entry means that
/// reader is not available in this build and a switch asking for it adds
/// nothing.
struct FrameReaderFactories {
    using Make = std::unique_ptr<FrameSymbolReader> (*)(const MultiReaderSettings& settings);
    Make pdf417 = nullptr;   // takes nullQuietZoneAllowed and uncertainDecoding
    Make code39 = nullptr;   // takes slowerThoroughScan as its thorough flag
    Make code128 = nullptr;  // takes slowerThoroughScan as its thorough flag
};

/// The frame readers this library provides (see barcode/FrameReaders.cpp).
const FrameReaderFactories& installedFrameReaders();

struct BarcodeEngine {
    std::unique_ptr<FrameSymbolReader> pdf417;
    std::unique_ptr<FrameSymbolReader> code39;
    std::unique_ptr<FrameSymbolReader> code128;
    std::optional<barcode::DecodeOptions> linearOptions;
    std::optional<barcode::DecodeOptions> twoDimensionalOptions;
};

}  // namespace qzx
