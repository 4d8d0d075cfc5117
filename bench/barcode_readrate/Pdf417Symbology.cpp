// PDF417 read by this library's own engine. No reference reader here decodes
// PDF417 (ZBar, the only candidate installed, finds its patterns but returns
// no data), so the table shows this library alone. "ours" reads the inverted
// image too when the image reads nothing (the multi-reader's inverse scan),
// "ours (fast)" does not; neither delivers uncertain (uncorrected) data.
// "PDF417 all" reads the same symbols through a multi-reader with every
// reader switched on: its "no symbol" row is the time every reader spends on
// a frame without a symbol.
#include "ReadRate.h"

#include "barcode/MultiReader.h"
#include "barcode/pdf417/Pdf417Engine.h"
#include "tests/barcode/scanline/QuietAdapter.h"

#include <opencv2/core.hpp>

#include <zint.h>

namespace readrate {

namespace {

int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string randomDocumentPayload(Rng& rng) { return documentPayload(rng, between(rng, 20, 180)); }

Reader engine(bool inverse) {
    return [inverse](const cv::Mat& gray) -> std::optional<std::string> {
        static thread_local qzx::barcode::Pdf417Engine reader;
        scanlinetest::QuietAdapter adapter;
        for (int pass = 0; pass < (inverse ? 2 : 1); ++pass) {
            cv::Mat image = gray;
            if (pass == 1) cv::bitwise_not(gray, image);
            qzx::BarcodeData result;
            if (reader.detect(image, result, adapter, true) == 0) return result.stringData;
        }
        return std::nullopt;
    };
}

std::optional<std::string> everyReader(const cv::Mat& gray) {
    static thread_local qzx::MultiReader reader = [] {
        qzx::Readers all;
        all.aztec = all.code128 = all.code39 = all.dataMatrix = all.ean13 = all.ean8 = all.itf = all.pdf417 =
            all.qrcode = all.upca = all.upce = true;
        qzx::MultiReaderSettings settings;
        settings.uncertainDecoding = false;
        return qzx::MultiReader(all, settings);
    }();
    scanlinetest::QuietAdapter adapter;
    qzx::BarcodeData result;
    reader.recognizeImage(result, gray, adapter, true);
    if (result.empty()) return std::nullopt;
    return result.stringData;
}

Symbology pdf417(std::string name, int order, Reader ours, Reader fast) {
    Symbology s;
    s.name = std::move(name);
    s.order = order;
    s.zintSymbology = BARCODE_PDF417;
    s.zintInputMode = DATA_MODE;
    s.payload = randomDocumentPayload;
    s.expected = [](const std::string& payload, const Encoded&) { return payload; };
    s.minPxPerModule = 2.0;
    s.maxPxPerModule = 4.0;
    s.quietModules = 2;
    s.ours = std::move(ours);
    s.oursFast = std::move(fast);
    s.referenceName = "none";
    return s;
}

const bool registered = [] {
    registerSymbology(pdf417("PDF417", 40, engine(true), engine(false)));
    registerSymbology(pdf417("PDF417 all", 41, everyReader, {}));
    return true;
}();

}  // namespace

std::string documentPayload(Rng& rng, int length) {
    std::string s;
    while (static_cast<int>(s.size()) < length) {
        switch (between(rng, 0, 5)) {
            case 0:
                for (int i = between(rng, 3, 12); i > 0; --i) s.push_back(static_cast<char>('0' + between(rng, 0, 9)));
                break;
            case 1:
                for (int i = between(rng, 2, 10); i > 0; --i) s.push_back(static_cast<char>('A' + between(rng, 0, 25)));
                break;
            case 2:
                for (int i = between(rng, 2, 8); i > 0; --i) s.push_back(static_cast<char>('a' + between(rng, 0, 25)));
                break;
            case 3: s.push_back("\n -/.,:"[between(rng, 0, 6)]); break;
            case 4: s.push_back(static_cast<char>(between(rng, 32, 126))); break;
            default:
                if (between(rng, 0, 3) == 0) s.push_back(static_cast<char>(between(rng, 160, 255)));
                break;
        }
    }
    s.resize(static_cast<size_t>(length));
    return s;
}

}  // namespace readrate
