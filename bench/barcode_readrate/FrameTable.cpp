// The "frame" table: whole camera frames read as an application reads them,
// with every reader on and the recognizer's default settings (thorough,
// no inverse scan, camera frames rather than still images), next to ZBar with
// all its symbologies on. Frames hold no symbol (a desk, paper, a printed
// text page, sensor noise) or one symbol among clutter. Prints the time per
// frame (median and 95th percentile) and the read rate of both.
#include "ReadRate.h"
#include "Readers.h"

#include <zbar.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "barcode/BarcodeType.h"
#include "barcode/MultiReader.h"

namespace readrate {

namespace {

double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// Wood-like grain: stretched noise, smoothed along the grain, with shading.
cv::Mat desk(cv::Size size, Rng& rng) {
    cv::Mat noise(size, CV_32F);
    cv::theRNG().state = rng();
    cv::randn(noise, 0.0, 40.0);
    const bool across = uniform(rng, 0, 1) < 0.5;
    cv::GaussianBlur(noise, noise, cv::Size(), across ? 1.5 : 12, across ? 12 : 1.5);
    cv::Mat out;
    noise.convertTo(out, CV_8U, 2.0, uniform(rng, 90, 150));
    return out;
}

// Plain paper: a light surface with fine fibre noise and a soft shadow.
cv::Mat paper(cv::Size size, Rng& rng) {
    cv::Mat f(size, CV_32F);
    cv::theRNG().state = rng();
    cv::randn(f, 0.0, 6.0);
    cv::GaussianBlur(f, f, cv::Size(), 1.0);
    const double base = uniform(rng, 190, 235);
    const double shadow = uniform(rng, 0, 60);
    const double edge = uniform(rng, 0.2, 0.8) * size.width;
    for (int y = 0; y < f.rows; ++y) {
        float* row = f.ptr<float>(y);
        for (int x = 0; x < f.cols; ++x) {
            row[x] += static_cast<float>(base - shadow / (1.0 + std::exp((x - edge) / 40.0)));
        }
    }
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

// A printed page: lines of words and a few rules, slightly noisy.
cv::Mat textPage(cv::Size size, Rng& rng) {
    cv::Mat out(size, CV_8UC1, cv::Scalar(uniform(rng, 200, 235)));
    const char* words[] = {"Invoice no. 2231-88", "Total due 1 245.10 EUR", "Delivery address: 14 Mill Lane",
                           "Payment within 30 days", "Ref. A-19/77 Qty 12", "Thank you for your order",
                           "IBAN DE44 5001 0517 5407 3249 31", "|||| 1111 lllll IIII"};
    const double scale = uniform(rng, 0.45, 0.8);
    const int pitch = static_cast<int>(40 * scale + 6);
    for (int y = 30; y < size.height; y += pitch) {
        for (int x = 20; x < size.width - 100; x += static_cast<int>(700 * scale)) {
            cv::putText(out, words[rng() % 8], {x, y}, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(30), 1);
        }
    }
    for (int i = 0; i < 5; ++i) {
        const int y = static_cast<int>(uniform(rng, 0, size.height));
        cv::line(out, {0, y}, {size.width - 1, y}, cv::Scalar(60), 2);
    }
    cv::Mat noise(size, CV_8UC1);
    cv::theRNG().state = rng();
    cv::randn(noise, 0, 4);
    out -= noise;
    return out;
}

// Sensor noise at its worst: every pixel independent and uniform.
cv::Mat noiseFrame(cv::Size size, Rng& rng) {
    cv::Mat out(size, CV_8UC1);
    cv::theRNG().state = rng();
    cv::randu(out, 0, 256);
    return out;
}

struct Row {
    std::vector<double> ours, reference;
    int oursRead = 0, oursWrong = 0, referenceRead = 0, referenceWrong = 0, frames = 0;
    bool referenceReads = true;  // ZBar reads this symbology (or the frame is empty)
};

double percentile(std::vector<double> ms, double p) {
    if (ms.empty()) return 0.0;
    const size_t k = std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())));
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(k), ms.end());
    return ms[k];
}

// Every reader switched on, the recognizer's default settings.
std::optional<std::string> readWithEveryReader(const cv::Mat& gray) {
    static const std::unique_ptr<qzx::MultiReader> reader = [] {
        qzx::Readers all;
        all.aztec = all.code128 = all.code39 = all.dataMatrix = all.ean13 = all.ean8 = all.itf = all.pdf417 =
            all.qrcode = all.upca = all.upce = true;
        return std::make_unique<qzx::MultiReader>(all, qzx::MultiReaderSettings{});
    }();
    const qzx::BarcodeData data = recognizeFrame(*reader, gray, /*stillImage=*/false);
    if (data.barcodeFormat == 0) return std::nullopt;
    return data.stringData;
}

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};

// ZBar as zbarimg runs it: every symbology on, its default settings. The
// texts of every symbol it found.
std::vector<std::string> readWithZbarAll(const cv::Mat& gray) {
    using namespace zbar;
    static const std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(zbar_image_scanner_create());
    return scanWithZbar(scanner.get(), gray);
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Reads `frame` with both and adds the outcome to `row`; `expected` is
// empty for a frame without a symbol.
void measure(Row& row, const cv::Mat& frame, const std::optional<std::string>& expected) {
    ++row.frames;
    auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> ours = readWithEveryReader(frame);
    row.ours.push_back(msSince(start));
    if (ours == expected) ++row.oursRead;
    if (ours && ours != expected) ++row.oursWrong;

    start = std::chrono::steady_clock::now();
    const std::vector<std::string> texts = readWithZbarAll(frame);
    row.reference.push_back(msSince(start));
    bool found = false;
    for (const std::string& text : texts) {
        // ZBar reports UPC-A as EAN-13 with a leading zero.
        const bool same = expected && (text == *expected || (text.size() == 13 && text[0] == '0' &&
                                                              text.substr(1) == *expected));
        if (same) found = true;
        else if (expected) ++row.referenceWrong;
    }
    if (!expected) {
        if (texts.empty()) ++row.referenceRead;
        else ++row.referenceWrong;
    } else if (found) {
        ++row.referenceRead;
    }
}

void print(const std::string& name, const Row& row) {
    auto rate = [&](int read) { return row.frames ? 100.0 * read / row.frames : 0.0; };
    char reference[64] = "          -          ";
    if (row.referenceReads) {
        std::snprintf(reference, sizeof reference, "%5.1f%% %3d", rate(row.referenceRead), row.referenceWrong);
    }
    std::printf("%-28s | %5.1f%% %3d %7.2f %7.2f ms | %-11s %7.2f %7.2f ms\n", name.c_str(), rate(row.oursRead),
                row.oursWrong, percentile(row.ours, 0.5), percentile(row.ours, 0.95), reference,
                percentile(row.reference, 0.5), percentile(row.reference, 0.95));
    std::fflush(stdout);
}

}  // namespace

void printFrameTable(int samples, uint32_t seed, const std::string& only) {
    std::printf("\nframe table: %d frames per row; ours = every reader on, default settings (thorough, no inverse);\n"
                "ZBar = every symbology on, default settings; rate = exact text (empty frames: nothing read),\n"
                "wrong = frames read with another text; time per frame: median, 95th percentile\n",
                samples);
    std::printf("%-28s | %-30s | %-30s\n", "frame", "ours: rate wrong median p95", "ZBar: rate wrong median p95");
    const cv::Size sizes[] = {{1280, 720}, {1920, 1080}};
    struct Empty {
        const char* name;
        cv::Mat (*make)(cv::Size, Rng&);
    };
    const Empty empties[] = {{"desk", desk}, {"paper", paper}, {"text page", textPage},
                             {"clutter", clutter}, {"noise", noiseFrame}};
    for (const cv::Size& size : sizes) {
        const std::string suffix = " " + std::to_string(size.width) + "x" + std::to_string(size.height);
        for (size_t e = 0; e < std::size(empties); ++e) {
            Row row;
            for (int i = 0; i < samples; ++i) {
                Rng rng(seed ^ static_cast<uint32_t>(e * 7919 + static_cast<size_t>(size.width) * 31 + i));
                measure(row, empties[e].make(size, rng), std::nullopt);
            }
            print(std::string(empties[e].name) + suffix, row);
        }
        for (const Symbology& symbology : symbologies()) {
            if (!only.empty() && ("," + only + ",").find("," + symbology.name + ",") == std::string::npos) continue;
            Row row;
            row.referenceReads = symbology.referenceName == "ZBar";
            for (int i = 0; i < samples; ++i) {
                Rng rng(seed ^ static_cast<uint32_t>(std::hash<std::string>{}(symbology.name) * 37 +
                                                     static_cast<size_t>(size.width) * 31 + i));
                const std::string payload = symbology.payload(rng);
                const Encoded encoded = encode(symbology.zintSymbology, payload, symbology.zintInputMode);
                if (!encoded.ok()) continue;
                const double ppm =
                    std::uniform_real_distribution<double>(symbology.minPxPerModule, symbology.maxPxPerModule)(rng);
                const cv::Mat symbol = render(encoded, ppm, symbology.quietModules, symbology.linearHeight);
                measure(row, symbolInClutter(symbol, size, rng), symbology.expected(payload, encoded));
            }
            print(symbology.name + suffix, row);
        }
    }
}

}  // namespace readrate
