#pragma once
// The one entry point through which the decode driver runs the symbol
// readers: the option bits choose a list of readers (the linear group, QR
// Code, Data Matrix, Aztec) and the first symbol one of them decodes wins.

#include "barcode/common/SymbolReader.h"

#include <vector>

namespace qzx::barcode {

/// How the decoder set makes each kind of reader. A null entry means that
/// kind of reader is not available, and the set leaves it out.
struct SymbolReaderFactories {
    using Make = SymbolReaderHandle (*)(const DecodeOptions& options);
    Make linear = nullptr;      // the linear group, built from the options
    Make qrCode = nullptr;
    Make dataMatrix = nullptr;
    Make aztec = nullptr;
};

/// The readers this library provides (see barcode/SymbolReaders.cpp).
const SymbolReaderFactories& installedSymbolReaders();

class SymbologyDecoderSet : public SymbolReader {
public:
    enum class Kind { Linear, QrCode, DataMatrix, Aztec };

    explicit SymbologyDecoderSet(const SymbolReaderFactories& factories = installedSymbolReaders())
        : factories_(factories) {}

    using SymbolReader::decode;
    /// setOptions(options), then decodeWithReaders(image).
    DecodeResult decode(BinaryImage& image, const DecodeOptions& options) override;

    /// Stores the options and builds a fresh reader list: normally the linear
    /// group first, then QR Code, Data Matrix, Aztec; with the thorough bit the
    /// linear group last. Bits that select nothing leave the list empty.
    void setOptions(const DecodeOptions& options);
    /// Tries the readers in order with the stored options; the first success
    /// is returned unchanged, otherwise a failure with status 0.
    DecodeResult decodeWithReaders(BinaryImage& image);

    /// The kinds the last setOptions chose, in list order (whether or not a
    /// reader of that kind is available).
    const std::vector<Kind>& plannedKinds() const noexcept { return planned_; }
    const std::vector<SymbolReaderHandle>& readers() const noexcept { return readers_; }
    const DecodeOptions& options() const noexcept { return options_; }

    /// The reader kinds that `bits` select, in decoding order.
    static std::vector<Kind> readerOrder(uint32_t bits);

private:
    SymbolReaderFactories factories_;
    std::vector<Kind> planned_;
    std::vector<SymbolReaderHandle> readers_;
    DecodeOptions options_;
};

}  // namespace qzx::barcode
