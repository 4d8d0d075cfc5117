#pragma once
// Turns a traced PDF417 symbol into data: reads the row indicators for the
// layout, reads every data column (in parallel), lays the codewords out as a
// matrix with erasures, corrects it over GF(929) and decodes it. When too few
// rows were read for correction and uncertain decoding is on, the data
// codewords read are delivered uncorrected and marked uncertain, voted over
// several frames for video.

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "barcode/BarcodeData.h"
#include "barcode/common/CountedArrays.h"
#include "barcode/pdf417/CodewordVoteAccumulator.h"
#include "barcode/pdf417/Pdf417LayoutReader.h"
#include "core/imaging/PixelConverter.h"

namespace qzx::barcode {

class Pdf417BoundaryGrid;

/// A traced symbol: the side it was entered from (1 the start pattern, 2 the
/// stop pattern), the image the lines were traced on and the boundary lines
/// in the direction of travel (the entry pattern's outer and inner edges,
/// then every further column boundary).
struct Pdf417Detection {
    int side = 1;
    cv::Mat image;
    /// The image's scale against the frame.
    float scale = 1.0f;
    std::vector<std::vector<cv::Point>> lines;
};

class Pdf417MatrixAssembler {
public:
    /// Frames the uncertain votes may go without a decode before they are
    /// dropped.
    static constexpr int32_t kMaxFramesWithoutDecode = 8;
    /// Error-correction codewords kept in reserve against miscorrection, by
    /// level.
    static constexpr std::array<int32_t, 9> kReserve{0, 0, 1, 1, 2, 3, 3, 4, 5};

    /// A null converter means the default gray converter.
    explicit Pdf417MatrixAssembler(Ref<mv::PixelConverter> converter = {});
    virtual ~Pdf417MatrixAssembler() = default;

    /// The layout unknown and both vote accumulators empty.
    void reset();

    /// Reads the layout from the row-indicator column between two boundary
    /// lines (filter kind 0, then 1). Status 0 or 1.
    int readLayout(Pdf417LayoutReader::Indicator rules, const cv::Mat& image, float barCorrection,
                   float spaceCorrection, const std::vector<cv::Point>& left, const std::vector<cv::Point>& right);
    /// Reads, corrects and decodes the symbol into `data` (text, bytes and the
    /// uncertain flag). Status 0 when `data` holds decoded data, else 1.
    int assemble(const Pdf417Detection& detection, BarcodeData& data, bool secondPass, bool stillImage);
    /// Decodes codewords (the length descriptor first) into `data`. With
    /// `clampLength` a descriptor beyond the codewords is cut to them; without,
    /// it fails. Status 0 or 25.
    int decodeCodewords(const IntArrayHandle& codewords, BarcodeData& data, bool clampLength) const;
    /// Called once per frame that did not decode; drops the votes after
    /// kMaxFramesWithoutDecode such frames in a row.
    void noteFrameWithoutDecode();
    /// Corrects the matrix of the layout's column rows (erasure rows and rows
    /// a column lacks as erasures) and decodes it into `data`. Status 0, 25
    /// (not decodable) or 26 (not corrected, or not tried because the
    /// erasures leave too little in reserve).
    int correctAndDecode(BarcodeData& data);
    /// Whether a matrix with `erasures` erased codewords is worth correcting
    /// at error-correction level `ecLevel`: the erasures and twice the
    /// level's reserve leave two check codewords.
    static bool correctionAttempted(int32_t erasures, int32_t ecLevel);

    Pdf417LayoutReader layout;
    CodewordVoteAccumulator votesFirstPass;
    CodewordVoteAccumulator votesSecondPass;
    bool uncertainDecoding = false;

private:
    // Reads one data column between two lines into the layout.
    void readDataColumn(const cv::Mat& image, const std::vector<cv::Point>& left, const std::vector<cv::Point>& right,
                        size_t column);
    // Reads every data column again with its rows placed by their position
    // between the boundary ends rebuilt from the traced lines (the boundaries
    // a damage stopped continued from the others), rows not read as erasures,
    // then corrects and decodes. Status 0 or 1; the rows read by the cluster
    // rule are kept.
    int assembleOnGrid(const Pdf417Detection& detection, BarcodeData& data);
    void placeColumnRows(const Pdf417Detection& detection, const Pdf417BoundaryGrid& grid, size_t column,
                         Pdf417ColumnRows& out);
    int decodeUncertain(BarcodeData& data, bool secondPass, bool stillImage);

    Ref<mv::PixelConverter> converter_;
    // The layout and length the votes were collected for.
    std::array<int32_t, 4> votedFor_{-1, -1, -1, -1};
    int32_t framesWithoutDecode_ = 0;
};

}  // namespace qzx::barcode
