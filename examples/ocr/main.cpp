// ocr: reads the text of image files with the library's classic engine.
//
//   ocr [--type NAME] FILE...
//   ocr --parser KIND [--pattern REGEX] FILE...
//
// NAME is a document type (solvane_ocr by default, general, mrtd, ...). For
// each file it prints the recognised text, one line per text line. With
// --parser the image is read the way an application reads a field: the
// public parser of that kind in a field-by-field recognizer, through a
// runner; the typed value is printed (nothing when none was found). The exit
// status is 1 when a file cannot be read or the type is unknown, 2 for a
// usage error.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Recognizers/QZVAmountParser.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Recognizers/QZVDateParser.h"
#include "CommonFramework/API/Recognizers/QZVEmailParser.h"
#include "CommonFramework/API/Recognizers/QZVIbanParser.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVLicensePlatesParser.h"
#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "CommonFramework/API/Recognizers/QZVRegexParser.h"
#include "CommonFramework/API/Recognizers/QZVTopUpParser.h"
#include "CommonFramework/API/Recognizers/QZVVinParser.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/result/NameTables.h"
#include "parsing/SharedTarvicEngine.h"

namespace {

const char* const kUsage =
    "usage: ocr [--type NAME] FILE...\n"
    "       ocr --parser KIND [--pattern REGEX] FILE...\n"
    "  FILE            an image file (PNG, JPEG, ...)\n"
    "  --type NAME     the document type whose model reads the text (default solvane_ocr)\n"
    "  --parser KIND   read the field with a public parser: raw, regex, date, amount, e-mail, iban, vin,\n"
    "                  plate or top-up, and print its typed value\n"
    "  --pattern REGEX the expression of the regex parser\n"
    "  -h, --help      print this help\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

/// The public parser of a kind, or nothing for an unknown kind.
std::shared_ptr<QZVParser> parserOfKind(const std::string& kind, const std::string& pattern) {
    if (kind == "raw") return QZVRawParser::create();
    if (kind == "regex") return QZVRegexParser::create(pattern);
    if (kind == "date") return QZVDateParser::create();
    if (kind == "amount") return QZVAmountParser::create();
    if (kind == "e-mail") return QZVEmailParser::create();
    if (kind == "iban") return QZVIbanParser::create();
    if (kind == "vin") return QZVVinParser::create();
    if (kind == "plate") return QZVLicensePlatesParser::create();
    if (kind == "top-up") return QZVTopUpParser::create();
    return nullptr;
}

/// The typed value of a parser's result as one line.
std::string typedValue(QZVParser& parser) {
    if (auto* date = dynamic_cast<QZVDateParser*>(&parser)) {
        auto value = date->result()->date();
        if (date->result()->resultState() == 0) return "";
        char text[64];
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld (%s)", (long long)value->year(),
                      (long long)value->month(), (long long)value->day(), value->originalDateString().c_str());
        return text;
    }
    std::string text = parser.baseResult()->description();
    // The raw text begins and ends with line feeds.
    text.erase(0, text.find_first_not_of('\n'));
    text.erase(text.find_last_not_of('\n') + 1);
    return text;
}

/// Reads each file through a runner with `parser` in a field-by-field
/// recognizer and prints the typed value.
int readWithParser(const std::shared_ptr<QZVParser>& parser, const std::vector<std::string>& files) {
    auto recognizer = QZVFennoraRecognizer::create({QZVParserGroupProcessor::create({parser})});
    auto runner =
        QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));
    int status = 0;
    for (const std::string& file : files) {
        const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
        if (image.empty()) {
            std::fprintf(stderr, "ocr: %s: %s\n", file.c_str(),
                         std::filesystem::exists(file) ? "not a readable image" : "no such file");
            status = 1;
            continue;
        }
        runner->processImage(QZVImage::imageWithUIImage(plat::Image::create(image)));
        QZVCoordinator::terminateProcessingQueues();
        const std::string value = typedValue(*parser);
        std::printf("%s\n", value.c_str());
    }
    runner.reset();
    QZVCoordinator::terminateProcessingQueues();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string typeName = "solvane_ocr";
    std::optional<std::string> parserKind;
    std::optional<std::string> pattern;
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
        } else if (arg == "--parser") {
            if (i + 1 >= argc) return usage();
            parserKind = argv[++i];
        } else if (arg == "--pattern") {
            if (i + 1 >= argc) return usage();
            pattern = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "ocr: unknown option %s\n", arg.c_str());
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usage();
    std::shared_ptr<QZVParser> parser;
    if (parserKind) {
        parser = parserOfKind(*parserKind, pattern.value_or(""));
        if (!parser) {
            std::fprintf(stderr, "ocr: unknown parser %s\n", parserKind->c_str());
            return usage();
        }
        if (*parserKind == "regex" && !pattern) {
            std::fputs("ocr: --parser regex needs --pattern\n", stderr);
            return usage();
        }
    } else if (pattern) {
        std::fputs("ocr: --pattern needs --parser regex\n", stderr);
        return usage();
    }
    const std::optional<uint8_t> type = ocr::documentTypeNames().idOf(typeName);
    if (!type) {
        std::fprintf(stderr, "ocr: unknown document type %s\n", typeName.c_str());
        return 1;
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    const std::filesystem::path exe = std::filesystem::absolute(argv[0]).parent_path();
    qzx::setResourcesBundlePath((exe / "Ombrelith.bundle").string());

    if (parser) return readWithParser(parser, files);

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
