/*
 * Turns a sampled module grid into decoded content. QrCodewordReader reads version and format, the
 * data mask is removed in place, and the codewords are read, split into blocks, corrected and
 * joined into one byte stream for the bit-stream decoder. The order matters: version and format
 * have to be read before unmasking, because the mask also flips their modules, and the codewords
 * after it. If the first attempt fails, decode restores the grid, mirrors it, clears the reader's
 * cache and runs the same steps again.
 */
#include "barcode/qrcode/QrSymbolDecoder.h"

#include "barcode/qrcode/QrBitstreamDecoder.h"
#include "barcode/qrcode/QrMaskPattern.h"

namespace qzx::barcode {
namespace {

// Exchanges modules (x, y) and (y, x) of a square grid.
void mirrorAboutDiagonal(BitGrid& grid) noexcept {
    const int64_t n = static_cast<int64_t>(std::min(grid.width(), grid.height()));
    for (int64_t x = 0; x < n; ++x) {
        // Starting at x + 1 visits each pair once; running over the full square would swap every
        // pair back again. Flipping both modules only when they differ amounts to a swap.
        for (int64_t y = x + 1; y < n; ++y) {
            if (grid.get(x, y) != grid.get(y, x)) {
                grid.flip(x, y);
                grid.flip(y, x);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Codeword reader

Result<QrFormatInfo> QrCodewordReader::readFormatInfo() {
    // The cache is more than a shortcut. Once the mask has been applied the format modules are
    // inverted, and decode still needs the original format to undo that mask.
    if (cachedFormat_) return *cachedFormat_;
    const BitGrid& grid = *grid_;
    const int32_t dim = dimension();
    auto bit = [&grid](uint32_t bits, int32_t x, int32_t y) { return (bits << 1) | (grid.get(x, y) ? 1u : 0u); };

    uint32_t reading1 = 0;
    // The copy around the top-left finder: six modules of row 8, then (7, 8), (8, 8) and (8, 7),
    // then six going up column 8. Column 6 and row 6 are skipped because the timing patterns run
    // there, which leaves 6 + 3 + 6 = 15 bits.
    for (int32_t x = 0; x < 6; ++x) reading1 = bit(reading1, x, 8);
    reading1 = bit(reading1, 7, 8);
    reading1 = bit(reading1, 8, 8);
    reading1 = bit(reading1, 8, 7);
    for (int32_t y = 5; y >= 0; --y) reading1 = bit(reading1, 8, y);

    uint32_t reading2 = 0;
    // The second copy is split: 7 bits going up column 8 from the bottom edge, then 8 bits along
    // row 8 to the right edge, in the same bit order as the first.
    for (int32_t y = dim - 1; y >= dim - 7; --y) reading2 = bit(reading2, 8, y);
    for (int32_t x = dim - 8; x < dim; ++x) reading2 = bit(reading2, x, 8);

    Result<QrFormatInfo> format = QrFormatInfo::decode(reading1, reading2);
    // The table holds masked codes, so XORing the mask into the readings lets unmasked prints
    // match the same entries.
    if (!format) {
        // Symbols whose format information was printed without its mask.
        format = QrFormatInfo::decode(reading1 ^ QrFormatInfo::kMask, reading2 ^ QrFormatInfo::kMask);
        if (!format) return format.failure();
    }
    cachedFormat_ = format.value();
    return format;
}

Result<const QrVersionSpec*> QrCodewordReader::readVersionInfo() {
    if (cachedVersion_ != nullptr) return cachedVersion_;
    const BitGrid& grid = *grid_;
    const int32_t dim = dimension();
    // Symbols below 45 modules (versions 1 to 6) carry no version blocks, so the size alone
    // decides: 21 gives 1 and 41 gives 6.
    if (dim < 45) return QrVersionSpec::byNumber((dim - 17) >> 2);

    // 18 bits from the 3 by 6 block beside the top-right finder, most significant bit first.
    uint32_t topRight = 0;
    for (int32_t y = 5; y >= 0; --y) {
        for (int32_t x = dim - 9; x >= dim - 11; --x) topRight = (topRight << 1) | (grid.get(x, y) ? 1u : 0u);
    }
    Result<const QrVersionSpec*> version = QrVersionSpec::decodeVersionInfo(topRight);
    // A version that decodes but disagrees with the grid size is a misreading, so the other block
    // is tried instead of trusting it.
    if (version && version.value()->dimension() == dim) {
        cachedVersion_ = version.value();
        return version;
    }

    // The bottom-left block is the transpose of the top-right one, so the same walk with x and y
    // exchanged gives the bits in the same order.
    uint32_t bottomLeft = 0;
    for (int32_t x = 5; x >= 0; --x) {
        for (int32_t y = dim - 9; y >= dim - 11; --y) bottomLeft = (bottomLeft << 1) | (grid.get(x, y) ? 1u : 0u);
    }
    version = QrVersionSpec::decodeVersionInfo(bottomLeft);
    if (version && version.value()->dimension() == dim) {
        cachedVersion_ = version.value();
        return version;
    }
    return kFailure;
}

Result<ByteArrayHandle> QrCodewordReader::readCodewords(const QrVersionSpec& version) {
    const BitGrid& grid = *grid_;
    const int32_t dim = dimension();
    // The function pattern has to be as large as the grid, otherwise the two lookups below would
    // not refer to the same modules.
    if (version.dimension() != dim) return kFailure;
    const CountedHandle<BitGrid> function = version.buildFunctionPattern();

    auto codewords = makeByteArray();
    std::vector<uint8_t>& out = codewords->values;
    out.reserve(version.totalCodewords());
    bool upwards = true;
    uint32_t current = 0;
    int32_t bits = 0;
    // Walks column pairs from right to left, alternately up and down, taking the right module of a
    // pair first. After the pair 8, 7 the index 6 becomes 5, so the remaining pairs are 5-4, 3-2
    // and 1-0.
    for (int32_t j = dim - 1; j > 0; j -= 2) {
        if (j == 6) --j;  // the vertical timing pattern takes column 6
        for (int32_t count = 0; count < dim; ++count) {
            const int32_t i = upwards ? dim - 1 - count : count;
            for (int32_t col = 0; col < 2; ++col) {
                if (function->get(j - col, i)) continue;
                current = (current << 1) | (grid.get(j - col, i) ? 1u : 0u);
                if (++bits == 8) {
                    out.push_back(static_cast<uint8_t>(current));
                    current = 0;
                    bits = 0;
                }
            }
        }
        upwards = !upwards;
    }
    // Bits left over after the last full byte are dropped; version 2, for example, ends with 7 of
    // them.
    if (out.size() != version.totalCodewords()) return kFailure;
    return codewords;
}

// ---------------------------------------------------------------------------
// Blocks

Result<std::vector<QrCodewordBlock>> QrCodewordBlock::deinterleave(const std::vector<uint8_t>& codewords,
                                                                   const QrVersionSpec& version,
                                                                   const QrEcLevel& level) {
    const QrEcBlockLayout& layout = version.layout(level);
    std::vector<QrCodewordBlock> blocks;
    blocks.reserve(static_cast<size_t>(layout.blockCount()));
    size_t total = 0;
    for (const QrEcBlockGroup& group : layout.groups) {
        for (int32_t b = 0; b < group.blocks; ++b) {
            QrCodewordBlock block;
            block.dataCodewords = group.dataCodewords;
            block.codewords.assign(static_cast<size_t>(group.dataCodewords + layout.ecCodewordsPerBlock), 0);
            total += block.codewords.size();
            blocks.push_back(std::move(block));
        }
    }
    // Equal totals also keep every codewords[offset++] below within range.
    if (blocks.empty() || total != codewords.size()) return kFailure;

    // Shorter blocks come first; the longer ones hold one more data codeword.
    const int32_t shortData = blocks.front().dataCodewords;
    size_t longerStart = blocks.size();
    // Checks that the block lengths are a run of short blocks followed by a run that is exactly
    // one longer. If all are equal, longerStart stays at blocks.size() and the extra step below
    // does nothing.
    for (size_t b = 0; b < blocks.size(); ++b) {
        const int32_t extra = blocks[b].dataCodewords - shortData;
        if (extra < 0 || extra > 1) return kFailure;
        if (extra == 1 && longerStart == blocks.size()) longerStart = b;
        if (extra == 0 && longerStart != blocks.size()) return kFailure;
    }

    // Codewords are dealt out one per block in turn. With two blocks of 2 and 3 data codewords and
    // one correction codeword each, c0 to c6 become c0 c2 c5 and c1 c3 c4 c6: c4 goes only to the
    // longer block before the correction codewords start.
    size_t offset = 0;
    for (int32_t i = 0; i < shortData; ++i) {
        for (QrCodewordBlock& block : blocks) block.codewords[static_cast<size_t>(i)] = codewords[offset++];
    }
    for (size_t b = longerStart; b < blocks.size(); ++b) {
        blocks[b].codewords[static_cast<size_t>(shortData)] = codewords[offset++];
    }
    for (int32_t e = 0; e < layout.ecCodewordsPerBlock; ++e) {
        for (QrCodewordBlock& block : blocks) {
            block.codewords[static_cast<size_t>(block.dataCodewords + e)] = codewords[offset++];
        }
    }
    if (offset != codewords.size()) return kFailure;
    return blocks;
}

// ---------------------------------------------------------------------------
// Decoder

Result<void> QrSymbolDecoder::correctBlock(QrCodewordBlock& block, int32_t maxCorrections) const {
    const int32_t twoS = static_cast<int32_t>(block.codewords.size()) - block.dataCodewords;
    // Correction runs on a copy, so a failed or rejected block keeps its original codewords.
    std::vector<int32_t> received = block.codewords;
    int32_t corrected = 0;
    const Result<void> result = corrector_.decode(received, twoS, &corrected);
    if (!result) return result;
    if (corrected > maxCorrections) return kFailure;
    block.codewords = std::move(received);
    return kSuccess;
}

Result<CountedHandle<SymbolDecodeOutcome>> QrSymbolDecoder::decodeOnce(QrCodewordReader& reader) {
    const Result<const QrVersionSpec*> version = reader.readVersionInfo();
    if (!version) return version.failure();
    const Result<QrFormatInfo> format = reader.readFormatInfo();
    if (!format) return format.failure();
    const Result<const QrMaskPattern*> mask = QrMaskPattern::byNumber(format.value().maskPattern);
    if (!mask) return mask.failure();
    // Alters the grid itself. unmasked_ is set right after, so that decode knows there is a mask
    // to take off again if a later step fails.
    mask.value()->applyTo(reader.grid(), reader.dimension());
    unmasked_ = true;

    const Result<ByteArrayHandle> codewords = reader.readCodewords(*version.value());
    if (!codewords) return codewords.failure();
    const QrEcLevel& level = *format.value().ecLevel;
    Result<std::vector<QrCodewordBlock>> blocks =
        QrCodewordBlock::deinterleave(codewords.value()->values, *version.value(), level);
    if (!blocks) return blocks.failure();

    const int32_t maxCorrections = version.value()->layout(level).correctableErrorsPerBlock();
    auto data = makeByteArray();
    data->values.reserve(static_cast<size_t>(version.value()->layout(level).dataCodewords()));
    int32_t corrections = 0;
    for (QrCodewordBlock& block : blocks.value()) {
        // Corrections are counted by comparing each codeword before and after, correction
        // codewords included. Only the data part of each block goes on, in block order, which
        // restores the original stream.
        const std::vector<int32_t> before = block.codewords;
        const Result<void> corrected = correctBlock(block, maxCorrections);
        if (!corrected) return corrected.failure();
        for (size_t k = 0; k < before.size(); ++k) corrections += before[k] != block.codewords[k] ? 1 : 0;
        for (int32_t k = 0; k < block.dataCodewords; ++k) {
            data->values.push_back(static_cast<uint8_t>(block.codewords[static_cast<size_t>(k)]));
        }
    }
    Result<CountedHandle<SymbolDecodeOutcome>> outcome =
        QrBitstreamDecoder::decode(data, static_cast<int32_t>(version.value()->number()), level);
    // The count is stored only once the bit stream has decoded too, so a failed attempt leaves the
    // previous value in place.
    if (outcome) lastCorrections_ = corrections;
    return outcome;
}

Result<CountedHandle<SymbolDecodeOutcome>> QrSymbolDecoder::decode(const CountedHandle<BitGrid>& grid) {
    if (!grid) return kFailure;
    const uint64_t dim = grid->width();
    // Valid sizes are 4 * version + 17, so they start at 21 and leave remainder 1 when divided by
    // 4.
    if (dim < 21 || dim % 4 != 1 || grid->height() != dim) return kFailure;

    QrCodewordReader reader(grid);
    unmasked_ = false;
    Result<CountedHandle<SymbolDecodeOutcome>> first = decodeOnce(reader);
    if (first) return first;

    // If the attempt failed before unmasking, the grid is untouched, and applying a mask here
    // would damage it.
    if (unmasked_) {
        // Undo the data mask of the first attempt so the grid is as sampled.
        const Result<QrFormatInfo> format = reader.readFormatInfo();
        if (!format) return format.failure();
        const Result<const QrMaskPattern*> mask = QrMaskPattern::byNumber(format.value().maskPattern);
        if (!mask) return mask.failure();
        mask.value()->applyTo(*grid, static_cast<int32_t>(grid->height()));
    }
    mirrorAboutDiagonal(*grid);
    // The cached format was read in the unmirrored orientation; keeping it would unmask the
    // mirrored grid with the wrong pattern.
    reader.forget();
    unmasked_ = false;
    return decodeOnce(reader);
}

}  // namespace qzx::barcode
