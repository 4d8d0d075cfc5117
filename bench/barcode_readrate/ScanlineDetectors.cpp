// Long Code 128 and Code 39 symbols (30-60 characters, as on shipping labels
// and documents) read by the scan-line detectors, thorough (the multi-reader's
// default) and with eleven profiles per character, each trying the inverted
// image on a miss, next to ZBar.
#include "Readers.h"

#include "barcode/scanline/Code128Detector.h"
#include "barcode/scanline/Code39Detector.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/BarcodeCallbackAdapter.h"

#include <zbar.h>
#include <zint.h>

namespace readrate {

namespace {

int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string fromAlphabet(Rng& rng, std::string_view alphabet, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(alphabet[static_cast<size_t>(between(rng, 0, int(alphabet.size()) - 1))]);
    return s;
}

// Label-like text: words, digit runs (set C) and separators.
std::string longCode128(Rng& rng) {
    // Whole runs are appended until the target is reached, so the last one can overshoot: at 29 of
    // 30 characters a run of 12 digits gives 41, which the resize below cuts back to 30.
    const int length = between(rng, 30, 60);
    std::string s;
    while (static_cast<int>(s.size()) < length) {
        switch (between(rng, 0, 3)) {
            case 0: s += fromAlphabet(rng, "0123456789", between(rng, 4, 12)); break;
            case 1: s += fromAlphabet(rng, "ABCDEFGHJKLMNPRSTUVWXYZ", between(rng, 2, 6)); break;
            case 2: s += fromAlphabet(rng, "abcdefghijklmnopqrstuvwxyz", between(rng, 2, 6)); break;
            default: s += fromAlphabet(rng, " -./:", 1); break;
        }
    }
    s.resize(static_cast<size_t>(length));
    return s;
}

// These are the 43 data characters of plain Code 39, so no payload needs the extended character
// set.
std::string longCode39(Rng& rng) {
    return fromAlphabet(rng, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", between(rng, 30, 60));
}

class QuietDelegate : public qzx::RecognizerDelegate {};

// Answers the callbacks without doing any work: detected points are accepted and there is no debug
// image, so drawing adds nothing to the measured time.
class QuietAdapter : public qzx::BarcodeCallbackAdapter {
public:
    QuietAdapter() : qzx::BarcodeCallbackAdapter(delegate_) {}
    void onDetectionStarted() override {}
    bool onPointsDetected(const std::vector<cv::Point>&, cv::Size, bool) override { return true; }
    void onRecognitionStarted() override {}
    cv::Mat* debugImage() override { return nullptr; }
    void showDebugImage() override {}

private:
    QuietDelegate delegate_;
};

// Makes a reader around a detector that persists between calls. The instance is per thread and per
// `Detector` type, so the thorough and the fast reader of one type share it. That is why the scan
// mode is set again on every call.
template <class Detector>
Reader detector(bool thorough) {
    return [thorough](const cv::Mat& gray) -> std::optional<std::string> {
        static thread_local Detector reader;
        reader.setThoroughScan(thorough);
        QuietAdapter adapter;
        for (int pass = 0; pass < 2; ++pass) {
            cv::Mat image = gray;
            if (pass == 1) cv::bitwise_not(gray, image);
            // A fresh result for each pass, so nothing from a failed first pass reaches the
            // second. A return of 0 from `detect` is taken as success.
            qzx::BarcodeData result;
            if (reader.detect(image, result, adapter, true) == 0) return result.stringData;
        }
        return std::nullopt;
    };
}

// Fills in what both long symbologies share. The payload itself is the expected text, and the zint
// input mode keeps its default of 0. The orders passed in are above 100, which places them late in
// the table and also keeps them out of the rotation sweep, since that skips orders from 100 up.
Symbology longLinear(std::string name, int order, int zint, std::function<std::string(Rng&)> payload, Reader ours,
                     Reader fast, int zbarType) {
    Symbology s;
    s.name = std::move(name);
    s.order = order;
    s.zintSymbology = zint;
    s.payload = std::move(payload);
    s.expected = [](const std::string& p, const Encoded&) { return p; };
    s.minPxPerModule = 1.5;
    s.maxPxPerModule = 3.0;
    s.quietModules = 11;
    s.linearHeight = 0.12;  // a long, low symbol as on labels
    s.ours = std::move(ours);
    s.oursFast = std::move(fast);
    s.referenceName = "ZBar";
    // `zbarType` is captured by value because the reader runs long after this function has
    // returned.
    s.reference = [zbarType](const cv::Mat& gray) { return readWithZbar(gray, zbarType); };
    return s;
}

// Initializing this constant is what runs both registrations; its value is not read here.
const bool registered = [] {
    registerSymbology(longLinear("C128 long", 107, BARCODE_CODE128, longCode128,
                                 detector<qzx::scanline::Code128Detector>(true),
                                 detector<qzx::scanline::Code128Detector>(false), zbar::ZBAR_CODE128));
    registerSymbology(longLinear("C39 long", 108, BARCODE_CODE39, longCode39,
                                 detector<qzx::scanline::Code39Detector>(true),
                                 detector<qzx::scanline::Code39Detector>(false), zbar::ZBAR_CODE39));
    return true;
}();

}  // namespace

}  // namespace readrate
