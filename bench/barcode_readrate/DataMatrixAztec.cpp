// Data Matrix (against libdmtx) and Aztec (no reference reader in Debian
// reads it: ZBar does not) read through the symbol decoder set with the
// two-dimensional readers of this library: "ours" also reads the inverted
// image when the first read finds nothing (the multi-reader's inverse scan,
// which libdmtx does on its own), "ours (fast)" does not.
#include "ReadRate.h"

#include "barcode/SymbolDecoderDriver.h"
#include "barcode/common/DecodeOptions.h"

#include <opencv2/core.hpp>

#include <dmtx.h>
#include <zint.h>

namespace readrate {

namespace {

namespace bits = qzx::barcode::OptionBits;

int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Text of mixed kinds, so that the encoder switches encodations: digit runs
// (ASCII pairs), capitals (C40), lower case (Text), punctuation, and now and
// then bytes above 127 (Base 256 or upper shift; binary shift in Aztec).
std::string mixedPayload(Rng& rng, int maxLength) {
    const int length = between(rng, 3, maxLength);
    std::string s;
    while (static_cast<int>(s.size()) < length) {
        const int run = between(rng, 1, 8);
        switch (between(rng, 0, 9)) {
            case 0:
            case 1:
                for (int i = 0; i < run; ++i) s.push_back(static_cast<char>('0' + between(rng, 0, 9)));
                break;
            case 2:
            case 3:
                for (int i = 0; i < run; ++i) s.push_back(static_cast<char>('A' + between(rng, 0, 25)));
                break;
            case 4:
            case 5:
                for (int i = 0; i < run; ++i) s.push_back(static_cast<char>('a' + between(rng, 0, 25)));
                break;
            case 6: s += " "; break;
            case 7: s.push_back("-./:;,!?*+"[between(rng, 0, 9)]); break;
            case 8: s.push_back(static_cast<char>(between(rng, 128, 255))); break;
            default: s.push_back(static_cast<char>(between(rng, 32, 126))); break;
        }
    }
    s.resize(static_cast<size_t>(length));
    return s;
}

std::optional<std::string> readOnce(const cv::Mat& gray, uint32_t optionBits) {
    qzx::BarcodeData result;
    qzx::barcode::DecodeOptions options{optionBits, {}};
    qzx::barcode::decodeMatWithOptions(result, options, gray, {});
    if (result.empty()) return std::nullopt;
    return result.stringData;
}

// With `scanInverse` an image that reads nothing is read again inverted, as
// the multi-reader does when its settings ask for it.
std::optional<std::string> readWith(const cv::Mat& gray, uint32_t optionBits, bool scanInverse) {
    std::optional<std::string> text = readOnce(gray, optionBits);
    if (text || !scanInverse) return text;
    cv::Mat inverted;
    cv::bitwise_not(gray, inverted);
    return readOnce(inverted, optionBits);
}

// libdmtx as its dmtxread tool uses it: every candidate region in turn
// until one decodes, no time limit.
std::optional<std::string> readWithLibdmtx(const cv::Mat& gray) {
    cv::Mat img = gray.isContinuous() ? gray.clone() : gray.clone();
    DmtxImage* image = dmtxImageCreate(img.data, img.cols, img.rows, DmtxPack8bppK);
    if (!image) return std::nullopt;
    dmtxImageSetProp(image, DmtxPropImageFlip, DmtxFlipNone);
    DmtxDecode* decode = dmtxDecodeCreate(image, 1);
    std::optional<std::string> text;
    while (decode && !text) {
        DmtxRegion* region = dmtxRegionFindNext(decode, nullptr);
        if (!region) break;
        DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined);
        if (message) {
            text = std::string(reinterpret_cast<const char*>(message->output), static_cast<size_t>(message->outputIdx));
            dmtxMessageDestroy(&message);
        }
        dmtxRegionDestroy(&region);
    }
    if (decode) dmtxDecodeDestroy(&decode);
    dmtxImageDestroy(&image);
    return text;
}

std::string samePayload(const std::string& payload, const Encoded&) { return payload; }

const bool registered = [] {
    Symbology dataMatrix;
    dataMatrix.name = "DataMatrix";
    dataMatrix.order = 20;
    dataMatrix.zintSymbology = BARCODE_DATAMATRIX;
    dataMatrix.zintInputMode = DATA_MODE;
    dataMatrix.payload = [](Rng& rng) { return mixedPayload(rng, 60); };
    dataMatrix.expected = samePayload;
    dataMatrix.minPxPerModule = 2.0;
    dataMatrix.maxPxPerModule = 6.0;
    dataMatrix.quietModules = 2;
    dataMatrix.ours = [](const cv::Mat& gray) { return readWith(gray, bits::kDataMatrix, true); };
    dataMatrix.oursFast = [](const cv::Mat& gray) { return readWith(gray, bits::kDataMatrix, false); };
    dataMatrix.referenceName = "libdmtx";
    dataMatrix.reference = readWithLibdmtx;
    registerSymbology(std::move(dataMatrix));

    Symbology aztec;
    aztec.name = "Aztec";
    aztec.order = 30;
    aztec.zintSymbology = BARCODE_AZTEC;
    aztec.zintInputMode = DATA_MODE;
    aztec.payload = [](Rng& rng) { return mixedPayload(rng, 120); };
    aztec.expected = samePayload;
    aztec.minPxPerModule = 2.0;
    aztec.maxPxPerModule = 6.0;
    aztec.quietModules = 2;
    aztec.ours = [](const cv::Mat& gray) { return readWith(gray, bits::kAztec, true); };
    aztec.oursFast = [](const cv::Mat& gray) { return readWith(gray, bits::kAztec, false); };
    aztec.referenceName = "none";
    registerSymbology(std::move(aztec));
    return true;
}();

}  // namespace

}  // namespace readrate
