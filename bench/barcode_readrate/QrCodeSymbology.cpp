// QR Code: read through the multi-reader (the road of the barcode
// recognizer: QR Code switched on, thorough, inverse image on a miss) and by
// ZBar (told to try the inverted image too).
#include <zbar.h>
#include <zint.h>

#include <memory>

#include "Readers.h"
#include "barcode/MultiReader.h"
#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace readrate {

namespace {

int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Printable ASCII payloads of several lengths: short codes, URLs, and
// longer free text (versions 1 to about 10).
std::string qrPayload(Rng& rng) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -._/:?=&%+*$";
    std::string s;
    switch (between(rng, 0, 2)) {
        case 0:
            s = "https://example.org/";
            break;
        case 1:
            s = "";
            break;
        default:
            s = "ID:";
            break;
    }
    const int length = between(rng, 4, between(rng, 0, 3) == 0 ? 180 : 60);
    for (int i = 0; i < length; ++i)
        s.push_back(alphabet[static_cast<size_t>(between(rng, 0, int(alphabet.size()) - 1))]);
    return s;
}

Reader multiReader(bool stillImage, bool thorough) {
    return [stillImage, thorough](const cv::Mat& gray) -> std::optional<std::string> {
        qzx::Readers readers;
        readers.qrcode = true;
        qzx::MultiReaderSettings settings;
        settings.shouldScanInverse = true;
        settings.slowerThoroughScan = thorough;
        static thread_local std::unique_ptr<qzx::MultiReader> reader;
        static thread_local bool builtThorough = false;
        if (!reader || builtThorough != thorough) {
            reader = std::make_unique<qzx::MultiReader>(readers, settings);
            builtThorough = thorough;
        }
        const qzx::BarcodeData data = recognizeFrame(*reader, gray, stillImage);
        if (data.barcodeFormat != static_cast<uint8_t>(qzx::BarcodeType::QrCode)) return std::nullopt;
        return data.stringData;
    };
}

const bool registered = [] {
    Symbology s;
    s.name = "QR Code";
    s.order = 10;
    s.zintSymbology = BARCODE_QRCODE;
    s.zintInputMode = DATA_MODE;
    s.payload = qrPayload;
    s.expected = [](const std::string& payload, const Encoded&) { return payload; };
    s.minPxPerModule = 2.0;
    s.maxPxPerModule = 6.0;
    s.quietModules = 4;
    s.ours = multiReader(/*stillImage=*/true, /*thorough=*/true);
    s.oursFast = multiReader(/*stillImage=*/false, /*thorough=*/false);
    s.referenceName = "ZBar";
    s.reference = [](const cv::Mat& gray) { return readWithZbar(gray, zbar::ZBAR_QRCODE); };
    return registerSymbology(std::move(s));
}();

}  // namespace

}  // namespace readrate
