#pragma once
// Locates one Aztec symbol in a thresholded image: estimates the centre,
// walks the rings of the bull's eye outwards, reads the mode message round
// it (orientation, compact or full size, layers, data codewords), extends the
// bull's-eye corners to the symbol corners and samples the module grid.

#include "barcode/common/BitGrid.h"
#include "barcode/common/BitRow.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/Result.h"

#include <vector>

namespace qzx::barcode {

/// What the Aztec detector hands to the decoder.
class AztecDetectOutcome : public SymbolDetectOutcome {
public:
    AztecDetectOutcome(CountedHandle<BitGrid> bits, SymbolPointList points, bool compact, int32_t dataBlockCount,
                       int32_t layerCount)
        : SymbolDetectOutcome(std::move(bits), std::move(points)),
          compact(compact),
          dataBlockCount(dataBlockCount),
          layerCount(layerCount) {}

    bool compact;
    int32_t dataBlockCount;  // data codewords
    int32_t layerCount;
};

/// A pixel position.
class PixelPoint : public CountedObject {
public:
    PixelPoint(int32_t x, int32_t y) noexcept : x(x), y(y) {}
    CountedHandle<SymbolPoint> toSymbolPoint() const {
        return makeCounted<SymbolPoint>(static_cast<float>(x), static_cast<float>(y));
    }

    int32_t x;
    int32_t y;
};

class AztecDetector : public CountedObject {
public:
    explicit AztecDetector(CountedHandle<BitGrid> image);

    /// The sampled grid (oriented so that module (0, 0) is the symbol's
    /// top-left), the four symbol corners A, B, C, D as found in the image,
    /// and the parameters of the mode message.
    Result<CountedHandle<AztecDetectOutcome>> detect();

    /// A second, finer look for symbols the first detection cannot read
    /// (turned, or at a module size its pixel steps do not suit): the
    /// bull's-eye centre is found by run-length cross checks, the ring
    /// boundaries along rays give the turn and module size, straight lines
    /// fitted to the boundary sides give a projective frame, the mode message
    /// is read in it, and the symbol's outer edges, fitted the same way, give
    /// the corners the grid is sampled through.
    Result<CountedHandle<AztecDetectOutcome>> detectByRings();

    /// Walks from `start` in steps of (dx, dy) over pixels of the colour, then
    /// slides along x and then along y while the colour holds; the last pixel
    /// of the colour reached.
    PixelPoint walkToColourChange(const PixelPoint& start, bool dark, int32_t dx, int32_t dy) const;
    /// +1 when the segment is dark, -1 when light, 0 when mixed (or when an
    /// end lies outside the image).
    int32_t lineColor(const PixelPoint& p1, const PixelPoint& p2) const;
    /// n samples evenly spaced from p1 to p2 (both included).
    CountedHandle<BitRow> readLineBits(const PixelPoint& p1, const PixelPoint& p2, int32_t n) const;
    /// 0 <= x < width and 1 <= y < height (row 0 counts as outside).
    bool isValid(int32_t x, int32_t y) const noexcept;

    bool compact() const noexcept { return compact_; }
    int32_t layerCount() const noexcept { return layerCount_; }
    int32_t dataBlockCount() const noexcept { return dataBlockCount_; }
    int32_t ringCount() const noexcept { return ringCount_; }
    int32_t orientation() const noexcept { return orientation_; }

private:
    struct Quad {
        PixelPoint a, b, c, d;
    };
    Result<PixelPoint> estimateCentre() const;
    /// Layers and data codewords from the mode-message words; fails when the
    /// words cannot be corrected or ask for more codewords than fit.
    Result<void> parseModeMessage(std::vector<int32_t> words);
    bool isUniformSquare(const Quad& square) const;
    Result<Quad> findBullsEyeCorners(const PixelPoint& centre);
    Result<void> readModeMessage(const Quad& bullsEye);
    Result<SymbolPointList> matrixCorners(const Quad& bullsEye) const;
    Result<CountedHandle<BitGrid>> sampleSymbol(const SymbolPointList& corners) const;
    bool pixel(int32_t x, int32_t y) const noexcept { return image_->get(x, y); }

    CountedHandle<BitGrid> image_;
    int32_t width_;
    int32_t height_;
    bool compact_ = false;
    int32_t layerCount_ = 0;
    int32_t dataBlockCount_ = 0;
    int32_t ringCount_ = 0;
    int32_t orientation_ = 0;
};

}  // namespace qzx::barcode
