// VIN labels end to end: the public VIN recognizer in a collection, a runner
// over it, symbols made by libzint handed to processImage, and the VIN read
// in the scanning delegate.

#include <gtest/gtest.h>
#include <zint.h>

#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "CommonFramework/API/Recognizers/QZVVinRecognizer.h"

namespace vin_runner_test {

// A white colour page with the symbol libzint makes of `data`, 3 pixels per
// module (linear symbols 40 modules high) and a margin of 20 modules.
cv::Mat page(int symbology, const std::string& data) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    EXPECT_LT(ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), int(data.size())), 5) << data;
    const bool linear = s->rows == 1;
    const int rows = linear ? 40 : s->rows;
    constexpr int kModule = 3, kMargin = 20;
    cv::Mat out((rows + 2 * kMargin) * kModule, (s->width + 2 * kMargin) * kModule, CV_8UC3,
                cv::Scalar(255, 255, 255));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < s->width; ++x) {
            if ((s->encoded_data[linear ? 0 : y][x >> 3] >> (x & 7)) & 1) {
                out(cv::Rect((kMargin + x) * kModule, (kMargin + y) * kModule, kModule, kModule))
                    .setTo(cv::Scalar(0, 0, 0));
            }
        }
    }
    ZBarcode_Delete(s);
    return out;
}

class Recorder : public QZVScanningRecognizerRunnerDelegate {
public:
    explicit Recorder(std::shared_ptr<QZVVinRecognizer> recognizer) : recognizer_(std::move(recognizer)) {}

    void recognizerRunnerDidFinishScanningWithState(QZVRecognizerRunner&, QZVRecognizerResultState state) override {
        auto result = recognizer_->result();
        std::lock_guard<std::mutex> lock(mutex_);
        states.push_back(state);
        vins.push_back(result->vin());
        fields.push_back(result->recognizerResult()->vinData_);
    }

    std::vector<QZVRecognizerResultState> states;
    std::vector<std::string> vins;
    std::vector<ode::VinFields> fields;

private:
    std::shared_ptr<QZVVinRecognizer> recognizer_;
    std::mutex mutex_;
};

TEST(VinRunnerTest, VinSymbolsReadThroughTheRunner) {
    struct Case {
        int symbology;
        std::string data;
        std::string vin;  // empty: no VIN
        std::string wmi;
    };
    const std::vector<Case> cases = {
        {BARCODE_CODE39, "1M8GDM9AXKP042788", "1M8GDM9AXKP042788", "1M8"},
        // A stray leading character (an I, as on import labels) before the VIN.
        {BARCODE_CODE39, "I1M8GDM9AXKP042788", "1M8GDM9AXKP042788", "1M8"},
        {BARCODE_CODE128, "%01M8GDM9AXKP042788", "1M8GDM9AXKP042788", "1M8"},
        {BARCODE_DATAMATRIX, "WVWZZZ1J0XW000001", "WVWZZZ1J0XW000001", "WVW"},
        {BARCODE_DATAMATRIX, "Not a vehicle number", "", ""},
    };
    for (const Case& c : cases) {
        auto recognizer = QZVVinRecognizer::create();
        auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer});
        auto runner = QZVRecognizerRunner::create(collection);
        auto recorder = std::make_shared<Recorder>(recognizer);
        runner->setScanningRecognizerRunnerDelegate(recorder);
        runner->processImage(QZVImage::imageWithUIImage(plat::Image::create(page(c.symbology, c.data))));
        QZVCoordinator::terminateProcessingQueues();

        ASSERT_EQ(recorder->states.size(), 1u) << c.data;
        EXPECT_EQ(recorder->states[0], c.vin.empty() ? QZVRecognizerResultStateEmpty : QZVRecognizerResultStateValid)
            << c.data;
        EXPECT_EQ(recorder->vins[0], c.vin) << c.data;
        EXPECT_EQ(recorder->fields[0][static_cast<size_t>(ode::VinField::Wmi)], c.wmi) << c.data;
    }
}

}  // namespace vin_runner_test
