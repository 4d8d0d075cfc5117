/*
 * Turns one gray image into decoded text, either through this library or through ZBar. Library
 * reads go through the decoder set chosen by option bits, or through a multi-reader that the
 * caller owns. ZBar reads end in one helper that wraps the pixels in a ZBar image, scans it and
 * copies the texts out. The reader factories and the ZBar scanners are built on first use and kept
 * for later calls, so their setup is not repeated per image.
 */
#include "Readers.h"

#include "barcode/MultiReader.h"
#include "barcode/SymbolDecoderDriver.h"
#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/BarcodeCallbackAdapter.h"
#include "barcode/oned/LinearSymbolReaderSet.h"

#include <zbar.h>

#include <map>
#include <memory>

namespace readrate {

namespace {

// Built on the first call and then shared. The linear slot is filled only when the installation
// left it empty, so an installed linear reader is kept.
const qzx::barcode::SymbolReaderFactories& factories() {
    static const qzx::barcode::SymbolReaderFactories installed = [] {
        qzx::barcode::SymbolReaderFactories f = qzx::barcode::installedSymbolReaders();
        if (!f.linear) f.linear = &qzx::barcode::LinearSymbolReaderSet::create;
        return f;
    }();
    return installed;
}

std::optional<std::string> decodeOnce(const cv::Mat& gray, uint32_t bits) {
    qzx::BarcodeData result;
    qzx::barcode::DecodeOptions options{bits, {}};
    qzx::barcode::decodeMatWithOptions(result, options, gray, {}, factories());
    if (result.empty()) return std::nullopt;
    return result.stringData;
}

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};

// The texts of the symbols `scanner` finds, only those of `type` or `also`
// when `type` is not 0.
std::vector<std::string> scanWithZbarTyped(void* scanner, const cv::Mat& gray, int type, int also) {
    using namespace zbar;
    // ZBar gets one pointer and a pixel count, with no row stride, so the rows must lie back to
    // back. A view into a larger image has gaps between its rows, and cloning packs them.
    cv::Mat img = gray.isContinuous() ? gray : gray.clone();
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(img.cols), static_cast<unsigned>(img.rows));
    // With no cleanup handler the pixels stay owned by `img`, which must outlive `image`.
    zbar_image_set_data(image, img.data, img.total(), nullptr);
    std::vector<std::string> texts;
    if (zbar_scan_image(static_cast<zbar_image_scanner_t*>(scanner), image) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
            const int found = static_cast<int>(zbar_symbol_get_type(s));
            // Type 0 lets every symbol through, and `also` counts only when it is not 0 itself.
            if (type != 0 && found != type && (also == 0 || found != also)) continue;
            texts.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
        }
    }
    zbar_image_destroy(image);
    return texts;
}

}  // namespace

std::vector<std::string> scanWithZbar(void* scanner, const cv::Mat& gray) {
    return scanWithZbarTyped(scanner, gray, 0, 0);
}

qzx::BarcodeData recognizeFrame(qzx::MultiReader& reader, const cv::Mat& gray, bool stillImage) {
    mv::MatFrameOptions options;
    options.isStillImage = stillImage;
    mv::MatCameraFrame frame(gray, options, nullptr, nullptr);
    qzx::RecognizerDelegate delegate;
    qzx::BarcodeCallbackAdapter adapter(delegate);
    qzx::BarcodeData data;
    reader.recognize(data, frame, adapter);
    return data;
}

std::optional<std::string> readWithDecoderSet(const cv::Mat& gray, uint32_t bits, bool scanInverse) {
    std::optional<std::string> text = decodeOnce(gray, bits);
    if (text || !scanInverse) return text;
    cv::Mat inverted;
    cv::bitwise_not(gray, inverted);
    return decodeOnce(inverted, bits);
}

std::optional<std::string> readWithZbar(const cv::Mat& gray, int zbarSymbolType, int alsoEnabled) {
    using namespace zbar;
    static std::map<std::pair<int, int>, std::unique_ptr<zbar_image_scanner_t, ScannerDeleter>> scanners;
    auto& scanner = scanners[{zbarSymbolType, alsoEnabled}];
    if (!scanner) {
        scanner.reset(zbar_image_scanner_create());
        // ZBAR_NONE addresses all symbologies, so everything is switched off first and the
        // requested types are switched on after it. The other order would leave nothing enabled.
        zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_TEST_INVERTED, 1);
        for (int type : {zbarSymbolType, alsoEnabled}) {
            if (type != 0) {
                zbar_image_scanner_set_config(scanner.get(), static_cast<zbar_symbol_type_t>(type), ZBAR_CFG_ENABLE, 1);
            }
        }
    }
    std::optional<std::string> text;
    // Only the first text is taken. With no symbol found the loop body never runs and the result
    // stays empty.
    for (const std::string& found : scanWithZbarTyped(scanner.get(), gray, zbarSymbolType, alsoEnabled)) {
        text = found;
        break;
    }
    return text;
}

}  // namespace readrate
