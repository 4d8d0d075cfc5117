// scan_test_images: writes the images the scan example's tests read, made
// with libzint, into a folder:
//   upca.png                  one UPC-A symbol (read by the EAN-13 and the
//                             UPC-A readers alike)
//   inverse-<type>.png        a white-on-black QR Code, Data Matrix, Aztec
//                             and Code 128
//   gray.png                  the UPC-A symbol amid a 2000x2000 gray page
//   pdf417.png                a PDF417 symbol of five data columns, turned
//                             by 4 degrees
//   edge-qr.png               a QR Code whose right-hand part the image
//                             edge cuts off
//   blank.png                 a white page
//
//   scan_test_images [-h|--help] FOLDER

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/barcode/ZintSymbols.h"

namespace {

constexpr const char* kUsage =
    "usage: scan_test_images FOLDER\n"
    "Writes the scan example's test images (upca.png, inverse-*.png, gray.png, pdf417.png,\n"
    "edge-qr.png, blank.png)\n"
    "into FOLDER,\n"
    "made when missing.\n"
    "  -h, --help  print this help and exit\n";

bool write(const std::string& path, const cv::Mat& image) {
    if (image.empty() || !cv::imwrite(path, image)) {
        std::fprintf(stderr, "scan_test_images: cannot write '%s'\n", path.c_str());
        return false;
    }
    return true;
}

// A linear symbol drawn as bars `height` pixels high.
cv::Mat bars(const symbols::Modules& m, int modulePx, int quiet, int height) {
    cv::Mat row = symbols::render(m, modulePx, quiet).row(quiet * modulePx);
    cv::Mat image;
    cv::repeat(row, height, 1, image);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "scan_test_images: cannot make folder '%s': %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }

    const cv::Mat upca = bars(symbols::encode(BARCODE_UPCA, "03600029145"), 3, 12, 120);
    bool ok = write(folder + "/upca.png", upca);

    cv::Mat page(2000, 2000, CV_8UC1, cv::Scalar(200));
    upca.copyTo(page(cv::Rect((page.cols - upca.cols) / 2, (page.rows - upca.rows) / 2, upca.cols, upca.rows)));
    ok = write(folder + "/gray.png", page) && ok;

    const struct {
        const char* name;
        cv::Mat image;
    } inverse[] = {
        {"qr", symbols::render(symbols::encode(BARCODE_QRCODE, "INVERSE QR"), 6, 4)},
        {"datamatrix", symbols::render(symbols::encode(BARCODE_DATAMATRIX, "INVERSE DM"), 6, 4)},
        {"aztec", symbols::render(symbols::encode(BARCODE_AZTEC, "INVERSE AZTEC"), 6, 4)},
        {"code128", bars(symbols::encode(BARCODE_CODE128, "INVERSE-128"), 3, 12, 120)},
    };
    for (const auto& symbol : inverse) {
        ok = write(folder + "/inverse-" + symbol.name + ".png", 255 - symbol.image) && ok;
    }
    // A PDF417 symbol: rows three modules tall, turned a little.
    const symbols::Modules pdf = symbols::encode(BARCODE_PDF417, "PDF417 from the scan example", 2, 5);
    cv::Mat flat(pdf.height * 9 + 48, (pdf.width + 8) * 3, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < pdf.height; ++y) {
        for (int x = 0; x < pdf.width; ++x) {
            if (pdf.at(x, y)) flat(cv::Rect((x + 4) * 3, 24 + y * 9, 3, 9)).setTo(0);
        }
    }
    cv::Mat turned;
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(flat.cols / 2.0f, flat.rows / 2.0f), 4.0, 1.0);
    cv::warpAffine(flat, turned, turn, flat.size() + cv::Size(0, 60), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(255));
    ok = write(folder + "/pdf417.png", turned) && ok;

    // A QR Code running off the image: its finder patterns are there, its
    // right-hand columns are not.
    const cv::Mat qr = symbols::render(symbols::encode(BARCODE_QRCODE, "CUT BY THE EDGE"), 6, 4);
    ok = write(folder + "/edge-qr.png", qr(cv::Rect(0, 0, qr.cols - 6 * 10, qr.rows)).clone()) && ok;
    // A white page: nothing to locate.
    ok = write(folder + "/blank.png", cv::Mat(200, 200, CV_8UC1, cv::Scalar(255))) && ok;
    return ok ? 0 : 1;
}
