// The "rotation sweep" table: symbols of the two-dimensional symbologies at
// 4 pixels per module turned by every angle from 0 to 355 degrees in steps
// of 5, clean and with blur and JPEG compression; per symbology and
// condition, the share of angles read by this library and by the
// reference reader, and the angles this library missed.
#include "ReadRate.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

namespace readrate {

namespace {

cv::Mat turned(const cv::Mat& symbol, double degrees) {
    cv::Mat padded;
    const int m = std::max(symbol.cols, symbol.rows) / 4 + 8;
    cv::copyMakeBorder(symbol, padded, m, m, m, m, cv::BORDER_CONSTANT, cv::Scalar(255));
    return rotate(padded, degrees);
}

cv::Mat blurredJpeg(const cv::Mat& img) {
    cv::Mat out;
    cv::GaussianBlur(img, out, cv::Size(), 1.2);
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, 50});
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

}  // namespace

void printRotationSweep(uint32_t seed, const std::string& only) {
    std::printf("\nrotation sweep: 4 px per module, every 5 degrees from 0 to 355 (72 angles), one symbol per\n"
                "symbology; blur+jpeg = Gaussian sigma 1.2 then JPEG quality 50\n");
    for (const Symbology& symbology : symbologies()) {
        if (symbology.order >= 100) continue;  // the linear ones have their own rows
        if (!only.empty() && ("," + only + ",").find("," + symbology.name + ",") == std::string::npos) continue;
        Rng rng(seed ^ static_cast<uint32_t>(std::hash<std::string>{}(symbology.name)));
        const std::string payload = symbology.payload(rng);
        const Encoded encoded = encode(symbology.zintSymbology, payload, symbology.zintInputMode);
        if (!encoded.ok()) continue;
        const std::string expected = symbology.expected(payload, encoded);
        const cv::Mat symbol = render(encoded, 4.0, symbology.quietModules, symbology.linearHeight);
        for (int condition = 0; condition < 2; ++condition) {
            int ours = 0, reference = 0;
            std::string missed;
            for (int degrees = 0; degrees < 360; degrees += 5) {
                cv::Mat img = turned(symbol, degrees);
                if (condition == 1) img = blurredJpeg(img);
                if (symbology.ours(img) == expected) {
                    ++ours;
                } else {
                    missed += " " + std::to_string(degrees);
                }
                if (symbology.reference && symbology.reference(img) == expected) ++reference;
            }
            char ref[32] = "-";
            if (symbology.reference) std::snprintf(ref, sizeof ref, "%d/72", reference);
            std::printf("%-10s %-10s | ours %2d/72 | %-8s %-7s | missed:%s\n", symbology.name.c_str(),
                        condition == 0 ? "clean" : "blur+jpeg", ours, symbology.referenceName.c_str(), ref,
                        missed.empty() ? " none" : missed.c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace readrate
