// ocr: reads the text of image files with the library's classic engine.
//
//   ocr [--type NAME] FILE...
//
// NAME is a document type (solvane_ocr by default, general, mrtd, ...). For
// each file it prints the recognised text, one line per text line. The exit
// status is 1 when a file cannot be read or the type is unknown, 2 for a
// usage error.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/runtime/ResourceBundle.h"
#include "ocr/result/NameTables.h"
#include "parsing/SharedTarvicEngine.h"

namespace {

const char* const kUsage =
    "usage: ocr [--type NAME] FILE...\n"
    "  FILE         an image file (PNG, JPEG, ...)\n"
    "  --type NAME  the document type whose model reads the text (default solvane_ocr)\n"
    "  -h, --help   print this help\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string typeName = "solvane_ocr";
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--type") {
            if (i + 1 >= argc) return usage();
            typeName = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "ocr: unknown option %s\n", arg.c_str());
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usage();
    const std::optional<uint8_t> type = ocr::documentTypeNames().idOf(typeName);
    if (!type) {
        std::fprintf(stderr, "ocr: unknown document type %s\n", typeName.c_str());
        return 1;
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    const std::filesystem::path exe = std::filesystem::absolute(argv[0]).parent_path();
    qzx::setResourcesBundlePath((exe / "Ombrelith.bundle").string());

    ocr::ClassicOcrEngine* engine = qzx::sharedTarvicEngine();
    if (!engine) {
        std::fputs("ocr: no classic engine\n", stderr);
        return 1;
    }
    ocr::TarvicEngineOptions options;
    options.documentType_ = *type;
    int status = 0;
    for (const std::string& file : files) {
        const cv::Mat image = cv::imread(file, cv::IMREAD_UNCHANGED);
        if (image.empty() || image.depth() != CV_8U) {
            std::fprintf(stderr, "ocr: %s: %s\n", file.c_str(),
                         std::filesystem::exists(file) ? "not a readable 8-bit image" : "no such file");
            status = 1;
            continue;
        }
        OcrEngineDelegate delegate;
        const ocr::OcrResult result = engine->recognize(image, options, delegate);
        std::string text = result.text();
        // One line per text line: blank lines between blocks are dropped.
        std::string out;
        for (char c : text) {
            if (c == '\n' && (out.empty() || out.back() == '\n')) continue;
            out.push_back(c);
        }
        if (!out.empty() && out.back() != '\n') out.push_back('\n');
        std::fputs(out.c_str(), stdout);
    }
    return status;
}
