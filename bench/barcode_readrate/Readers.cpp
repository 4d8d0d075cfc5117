#include "Readers.h"

#include "barcode/SymbolDecoderDriver.h"
#include "barcode/oned/LinearSymbolReaderSet.h"

#include <zbar.h>

#include <map>
#include <memory>

namespace readrate {

namespace {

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

}  // namespace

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
        zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_TEST_INVERTED, 1);
        for (int type : {zbarSymbolType, alsoEnabled}) {
            if (type != 0) {
                zbar_image_scanner_set_config(scanner.get(), static_cast<zbar_symbol_type_t>(type), ZBAR_CFG_ENABLE, 1);
            }
        }
    }
    cv::Mat img = gray.isContinuous() ? gray : gray.clone();
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(img.cols), static_cast<unsigned>(img.rows));
    zbar_image_set_data(image, img.data, img.total(), nullptr);
    std::optional<std::string> text;
    if (zbar_scan_image(scanner.get(), image) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
            const int type = static_cast<int>(zbar_symbol_get_type(s));
            if (type != zbarSymbolType && (alsoEnabled == 0 || type != alsoEnabled)) continue;
            text = std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
            break;
        }
    }
    zbar_image_destroy(image);
    return text;
}

}  // namespace readrate
