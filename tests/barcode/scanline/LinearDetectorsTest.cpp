#include <gtest/gtest.h>

#include <zint.h>

#include "ScanlineTestSupport.h"
#include "barcode/scanline/Code128Detector.h"
#include "barcode/scanline/Code39Detector.h"

namespace {

using namespace qzx::scanline;
using scanlinetest::Drawing;
using scanlinetest::drawLinear;

struct ReadCase {
    std::string data;
    double px;
    double angle;
    double sigma;
};

std::string readCode128(const cv::Mat& img, int* status = nullptr) {
    Code128Detector detector;
    scanlinetest::RecordingAdapter adapter;
    qzx::BarcodeData result;
    const int s = detector.detect(img, result, adapter, true);
    if (status) *status = s;
    return s == 0 ? result.stringData : std::string("<status ") + std::to_string(s) + ">";
}

TEST(Code128DetectorRead, ReadsSetsShiftsAndChangesTiltedAndBlurred) {
    const std::vector<std::string> payloads = {
        "ABCdef123456789012xyz",       // B, C, B
        std::string("AB\tCD") + "ab\x01x",  // A with a shift or change to B
        "0123456789012345678901234567",  // C only
        "VIN1HGCM82633A004352 LOT-77/Q",
    };
    for (const std::string& data : payloads) {
        const symbols::Modules m = symbols::encode(BARCODE_CODE128, data);
        ASSERT_GT(m.width, 0);
        for (double px : {2.0, 3.0}) {
            for (double angle : {0.0, 8.0, -15.0, 20.0}) {
                Drawing d;
                d.pxPerModule = px;
                d.angleDegrees = angle;
                d.blurSigma = 1.0;
                EXPECT_EQ(readCode128(drawLinear(m, d)), data) << data << " px " << px << " angle " << angle;
            }
        }
    }
}

}  // namespace
