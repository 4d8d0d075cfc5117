// ocr_test_images: writes the images the ocr example's tests read, lines of
// text drawn with a real font (DejaVu Sans) on white pages, into a folder:
//   date-1.png, date-2.png  a line holding one date each, different dates
//   date-3.png, date-4.png  a date between words, in smaller print
//   email.png               an e-mail address
//   text.png                a line of plain words
//   link.png                a line of words in blue, as a web page links
//   mark.png                a word and a filled square, a mark no model knows
//   blank.png               an empty white page
//   page.png                five lines of a letter on one page, each under
//                           a tenth of the page's height
//   long.png                24 lines of smaller print, over 600 glyphs
//                           (more than a field holds)
//   band.png                a line of light print on a dark band across a
//                           light page, and a line in a thin frame under it
//   zone.png, zone.txt      a photographed machine-readable zone (zone 63 of
//                           layout 3 of zone_readrate --seed=2) and its lines
//   zone-turned.png         the same zone turned upside down
//
//   ocr_test_images [-h|--help] FOLDER

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/ocr/tarvic/engine/RenderedPage.h"
#include "tools/tarvic-models/ZoneText.h"

namespace {

constexpr const char* kUsage =
    "usage: ocr_test_images FOLDER\n"
    "Writes the ocr example's test images (date-1.png to date-4.png, email.png, text.png, link.png,\n"
    "mark.png, blank.png, page.png, long.png, band.png, zone.png, zone.txt, zone-turned.png)\n"
    "into FOLDER, made when missing.\n"
    "  -h, --help  print this help and exit\n";

struct Page {
    const char* name;
    const char* text;
    cv::Scalar ink = cv::Scalar(0, 0, 0);  // blue, green, red
};

const Page kPages[] = {
    {"date-1.png", "Due 12.03.2024"},
    {"date-2.png", "Paid 25.11.2019"},
    {"email.png", "jane_doe99@mail.example.com"},
    {"text.png", "The quick brown fox jumps"},
    {"link.png", "Visit the website", cv::Scalar(196, 122, 66)},
    {"mark.png", "Mesh"},
    {"blank.png", ""},
};

/// Dates between words, each drawn at its own size: a digits-only reading
/// turns the words into digits, the stem of a 'd' or 'n' into a narrow '1'.
const struct {
    const char* name;
    const char* text;
    int size;
} kDatesInWords[] = {{"date-3.png", "Paid 12.03.2024 ok", 36}, {"date-4.png", "Invoice 2024-11-05 due", 34}};

/// The lines of page.png, top to bottom.
const char* const kPageLines[] = {"Invoice 2026-11-30", "Amount due 1,284.50 EUR", "Account DE44 5001 0517",
                                  "Contact info@example.org", "Thank you"};

/// Line k of long.png: 26 glyphs and the dots of two i (28 pieces a line, 672
/// in all).
constexpr int kLongPageLines = 24;
std::string longPageLine(int k) {
    char line[64];
    std::snprintf(line, sizeof line, "Line %02d of a page with many words", k);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        if (argc == 2) std::fprintf(stderr, "ocr_test_images: unknown option '%s'\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const ocr::testing::FontRenderer font(ocr::testing::kDejaVuSans, 40);
    if (!font.ok()) {
        std::fprintf(stderr, "ocr_test_images: cannot open the font '%s'\n", ocr::testing::kDejaVuSans);
        return 1;
    }
    for (const Page& page : kPages) {
        cv::Mat image = ocr::testing::whitePage(720, 100);
        const int end = font.draw(image, page.text, 30, 64);
        if (std::strcmp(page.name, "mark.png") == 0) {
            // A square a little taller than the capitals after the word.
            cv::rectangle(image, cv::Rect(end + 12, 28, 36, 36), cv::Scalar(0), cv::FILLED);
        }
        if (page.ink != cv::Scalar(0, 0, 0)) {
            // The drawn coverage, in the ink's colour on white.
            cv::Mat coverage, colour(image.size(), CV_8UC3);
            image.convertTo(coverage, CV_32F, 1.0 / 255.0);
            for (int y = 0; y < image.rows; ++y) {
                for (int x = 0; x < image.cols; ++x) {
                    const float white = coverage.at<float>(y, x);
                    for (int c = 0; c < 3; ++c) {
                        colour.at<cv::Vec3b>(y, x)[c] =
                            cv::saturate_cast<uchar>(255.0f * white + float(page.ink[c]) * (1.0f - white));
                    }
                }
            }
            image = colour;
        }
        const std::string path = (folder / page.name).string();
        if (!cv::imwrite(path, image)) {
            std::fprintf(stderr, "ocr_test_images: cannot write '%s'\n", path.c_str());
            return 1;
        }
    }
    for (const auto& dated : kDatesInWords) {
        const ocr::testing::FontRenderer sized(ocr::testing::kDejaVuSans, dated.size);
        cv::Mat image = ocr::testing::whitePage(720, 3 * dated.size);
        sized.draw(image, dated.text, 30, 2 * dated.size);
        const std::string path = (folder / dated.name).string();
        if (!sized.ok() || !cv::imwrite(path, image)) {
            std::fprintf(stderr, "ocr_test_images: cannot write '%s'\n", path.c_str());
            return 1;
        }
    }
    // A dark band's edge is one component holding the band's glyphs; a thin
    // frame's region, taking in the paper inside it, stands out no more than
    // the paper.
    cv::Mat band = ocr::testing::whitePage(720, 240);
    font.draw(band, "Total 1,284.50 EUR", 40, 76);
    cv::Mat onBand = band(cv::Rect(20, 20, 680, 80));
    onBand = 255 - onBand;
    const ocr::testing::FontRenderer framed(ocr::testing::kDejaVuSans, 20);
    cv::rectangle(band, cv::Rect(20, 140, 300, 60), cv::Scalar(0), 1);
    framed.draw(band, "Due 12.03.2024", 40, 178);
    if (!framed.ok() || !cv::imwrite((folder / "band.png").string(), band)) {
        std::fprintf(stderr, "ocr_test_images: cannot write '%s'\n", (folder / "band.png").string().c_str());
        return 1;
    }
    cv::Mat page = ocr::testing::whitePage(900, 560);
    for (size_t k = 0; k < std::size(kPageLines); ++k) font.draw(page, kPageLines[k], 40, 80 + 100 * int(k));
    if (!cv::imwrite((folder / "page.png").string(), page)) {
        std::fprintf(stderr, "ocr_test_images: cannot write '%s'\n", (folder / "page.png").string().c_str());
        return 1;
    }
    const ocr::testing::FontRenderer small(ocr::testing::kDejaVuSans, 28);
    cv::Mat longPage = ocr::testing::whitePage(980, 40 + 44 * kLongPageLines);
    for (int k = 1; k <= kLongPageLines; ++k) {
        small.draw(longPage, longPageLine(k).c_str(), 30, 36 + 44 * (k - 1));
    }
    if (!small.ok() || !cv::imwrite((folder / "long.png").string(), longPage)) {
        std::fprintf(stderr, "ocr_test_images: cannot write '%s'\n", (folder / "long.png").string().c_str());
        return 1;
    }
    // The zone as zone_readrate draws it: the seed's generator, the zones of
    // the layout before it drawn first.
    std::mt19937 rng(2u * 7919u + 3u);
    ocr::rendering::ZoneSample zone;
    for (int z = 0; z <= 63; ++z) zone = ocr::rendering::zoneSample(rng, 3, z % 2, false);
    const std::string zonePath = (folder / "zone.png").string();
    std::FILE* lines = std::fopen((folder / "zone.txt").string().c_str(), "w");
    cv::Mat turned;
    cv::rotate(zone.zone.image, turned, cv::ROTATE_180);
    bool written = cv::imwrite(zonePath, zone.zone.image) && cv::imwrite((folder / "zone-turned.png").string(), turned) &&
                   lines != nullptr;
    for (const std::string& line : zone.lines) written = written && std::fprintf(lines, "%s\n", line.c_str()) > 0;
    if (lines != nullptr) written = std::fclose(lines) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "ocr_test_images: cannot write the zone into '%s'\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
