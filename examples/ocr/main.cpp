// ocr: reads the text of image files with the library's OCR engines.
//
//   ocr [--type NAME] [--engine classic|deep] FILE...
//   ocr --parser KIND [--pattern REGEX] FILE...
//
// NAME is a document type (solvane_ocr by default, general, mrtd, ...). For
// each file it prints the recognised text, one line per text line. The deep
// engine reads with the Mrz network for the type mrtd and with the General
// network otherwise, so the two engines can be compared on a file; the Mrz
// network's reading is the zone's lines, settled by the zone's places. With
// --parser the image is read the way an application reads a field: the
// public parser of that kind in a field-by-field recognizer, through a
// runner; the typed value is printed. Every file is read by a parser of its
// own, so nothing found in one file is reported for another.
//
// With several files each file's output is headed by its name. A file in
// which nothing was found prints nothing. The exit status is 0 when text or a
// value was found in every file, 1 when a file cannot be read, a file gave
// nothing or the model that reads the files cannot be used, 2 for a usage
// error. Characters the engine could not classify print as U+FFFD.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVAmountParser.h"
#include "CommonFramework/API/Recognizers/QZVDateParser.h"
#include "CommonFramework/API/Recognizers/QZVEmailParser.h"
#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVIbanParser.h"
#include "CommonFramework/API/Recognizers/QZVLicensePlatesParser.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Recognizers/QZVRegexParser.h"
#include "CommonFramework/API/Recognizers/QZVTopUpParser.h"
#include "CommonFramework/API/Recognizers/QZVVinParser.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "core/runtime/Allocator.h"
#include "examples/common/ImageFile.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/networks/OcrNetworkPass.h"
#include "ocr/result/NameTables.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "parsing/ParserGroupProcessor.h"
#include "parsing/RecognizerDelegate.h"
#include "parsing/SharedTarvicEngine.h"

namespace {

/// The most glyphs the classic engine takes from one file: a page of small
/// print holds a few thousand (the help text gives the number).
constexpr uint32_t kPageCharsExpected = 8000;

const char* const kUsage =
    "usage: ocr [--type NAME] [--engine classic|deep] FILE...\n"
    "       ocr --parser KIND [--pattern REGEX] FILE...\n"
    "Reads the text of image files and prints it, one line per text line.\n"
    "  FILE             an image file (PNG, JPEG, ...)\n"
    "  --type NAME      the document type whose model reads the text (default solvane_ocr)\n"
    "  --engine ENGINE  classic (the default): the document type's model reads the text;\n"
    "                   deep: the deep networks read it, Mrz for --type mrtd, General otherwise\n"
    "  --parser KIND    read the field with a public parser: raw, regex, date, amount, e-mail, iban, vin,\n"
    "                   plate or top-up, and print its typed value\n"
    "  --pattern REGEX  the expression of the regex parser\n"
    "  -h, --help       print this help and exit\n"
    "Text in colour is read as well as black text: the classic engine's colour dropout is off.\n"
    "The classic engine reads a page of up to 8000 glyphs; beyond that it reads nothing.\n"
    "With several files each file's output is headed by its name; a file in which nothing was\n"
    "found prints nothing.\n"
    "Exit status: 0 when every file gave text, 1 when a file cannot be read or gave nothing or the\n"
    "model cannot be used, 2 for a usage error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

/// The resource bundle beside the program.
std::filesystem::path bundleBeside(const char* argv0) {
    return (std::filesystem::absolute(argv0).parent_path() / "Ombrelith.bundle").lexically_normal();
}

/// Prints the help with the document types: those whose model the bundle
/// holds first.
void printHelp(const std::filesystem::path& bundle) {
    std::fputs(kUsage, stdout);
    std::string bundled, others;
    for (int id = 0; id < 256; ++id) {
        const char* name = ocr::documentTypeNames().nameOf(uint8_t(id));
        if (!name) continue;
        const char* resource = ocr::modelResourceNames().nameOf(uint8_t(id));
        std::error_code error;
        const bool present = resource && std::filesystem::is_regular_file(bundle / (std::string(resource) + ".zzip"), error);
        std::string& list = present ? bundled : others;
        list += list.empty() ? "" : ", ";
        list += name;
    }
    std::printf("Document types with a model in the bundle: %s\n", bundled.c_str());
    std::printf("Other document types: %s\n", others.c_str());
}

/// The text with every code point that is no character (the noncharacters,
/// surrogates, malformed bytes) replaced by U+FFFD. An unclassified character
/// of the engine is such a code point.
std::string printable(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        uint32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
                !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFE) != 0xFFFE;
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += kReplacement;
            i += length == 0 || i + length > text.size() ? 1 : length;
        }
    }
    return out;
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

/// The typed value of a parser's result as one line; empty when it found
/// nothing.
std::string typedValue(QZVParser& parser) {
    if (auto* date = dynamic_cast<QZVDateParser*>(&parser)) {
        auto value = date->result()->date();
        if (date->result()->resultState() == 0) return "";
        char text[64];
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld (", (long long)value->year(),
                      (long long)value->month(), (long long)value->day());
        return text + value->originalDateString() + ")";
    }
    std::string text = parser.baseResult()->description();
    // The raw text begins and ends with line feeds.
    text.erase(0, text.find_first_not_of('\n'));
    text.erase(text.find_last_not_of('\n') + 1);
    return text;
}

/// The pixels of a file, or empty (reported) when it cannot be read.
cv::Mat readImage(const std::string& file, int flags) {
    std::string problem;
    cv::Mat image = example::readImageFile(file, flags, problem);
    if (!image.empty() && image.depth() != CV_8U) problem = "not an 8-bit image";
    if (!problem.empty()) {
        std::fprintf(stderr, "ocr: %s: %s\n", file.c_str(), problem.c_str());
        return {};
    }
    return image;
}

/// Prints what was found in one file, nothing for an empty text. With
/// several files the file's name heads it: on the same line for one line of
/// text, on a line of its own above several.
void printFound(const std::string& file, const std::string& text, bool named) {
    if (text.empty()) return;
    std::string shown = printable(text);
    if (shown.back() != '\n') shown.push_back('\n');
    if (named) shown = file + (shown.find('\n') + 1 == shown.size() ? ": " : ":\n") + shown;
    std::fputs(shown.c_str(), stdout);
    std::fflush(stdout);
}

/// Reads every file (with imread `flags`), hands its pixels to `read` and
/// prints the text it answers; nothing (`std::nullopt`) when it has reported
/// a failure itself. The exit status: 1 when a file could not be read or gave
/// nothing.
template <typename Read>
int readEachFile(const std::vector<std::string>& files, int flags, Read read) {
    int status = 0;
    for (const std::string& file : files) {
        const cv::Mat image = readImage(file, flags);
        const std::optional<std::string> text = image.empty() ? std::nullopt : read(file, image);
        if (!text || text->empty()) status = 1;
        if (text) printFound(file, *text, files.size() > 1);
    }
    return status;
}

/// Reads each file through a runner with a parser of `kind` in a
/// field-by-field recognizer, all made afresh for the file, and prints the
/// typed value.
int readWithParser(const std::string& kind, const std::string& pattern, const std::vector<std::string>& files) {
    return readEachFile(files, cv::IMREAD_COLOR, [&](const std::string&, const cv::Mat& image) {
        const std::shared_ptr<QZVParser> parser = parserOfKind(kind, pattern);
        auto recognizer = QZVFennoraRecognizer::create({QZVParserGroupProcessor::create({parser})});
        auto runner =
            QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));
        runner->processImage(QZVImage::imageWithUIImage(plat::Image::create(image)));
        QZVCoordinator::terminateProcessingQueues();
        const std::string value = typedValue(*parser);
        runner.reset();
        QZVCoordinator::terminateProcessingQueues();
        return std::optional<std::string>(value);
    });
}

/// The lines of a result's text: blank lines between blocks are dropped.
std::string textLines(const ocr::OcrResult& result) {
    std::string out;
    for (char c : result.text()) {
        if (c == '\n' && (out.empty() || out.back() == '\n')) continue;
        out.push_back(c);
    }
    return out;
}

int readWithClassicEngine(uint8_t type, const std::string& typeName, const std::vector<std::string>& files) {
    auto* engine = dynamic_cast<ocr::TarvicEngine*>(qzx::sharedTarvicEngine());
    if (!engine || !engine->storage() || !engine->storage()->modelFor(type)) {
        // The library has said why on standard error.
        std::fprintf(stderr, "ocr: the model of document type %s cannot be used\n", typeName.c_str());
        return 1;
    }
    // A machine-readable zone is read as the travel-document reader reads
    // it (lines from 10 pixels, no word post-processing, the zone looked for
    // upside down as well): a photo of a passport page may lie either way up.
    ocr::TarvicEngineOptions options = type == ocr::kZoneDocumentType ? ocr::zoneReaderOptions() : ocr::TarvicEngineOptions();
    options.documentType_ = type;
    // The engine drops coloured print by default (a form's printed fields
    // and lines are often in colour, what was written on it in black or
    // blue-black); a file's text may be any colour: blue links, red
    // headings.
    options.colorDropoutEnabled_ = false;
    // The engine gives up on an image of more glyphs than a field holds
    // (600), with a warning on standard error only; a file may be a page of
    // text.
    options.maxCharsExpected_ = kPageCharsExpected;
    return readEachFile(files, cv::IMREAD_UNCHANGED, [&](const std::string&, const cv::Mat& image) {
        OcrEngineDelegate delegate;
        return std::optional<std::string>(textLines(engine->recognize(image, options, delegate)));
    });
}

int readWithDeepEngine(ocr::DeepOcrModel model, const std::filesystem::path& bundle,
                       const std::vector<std::string>& files) {
    const ocr::DeepOcrNetwork& network = ocr::deepOcrNetwork(model);
    const std::string folder = (bundle / "deep").string();
    const std::filesystem::path modelFile =
        bundle / "deep" / (std::string(ocr::deepModelInfo(model).fileName) + ocr::kModelFileExtension);
    if (!network.load(folder.data(), folder.size())) {
        std::error_code error;
        std::fprintf(stderr, "ocr: the deep model %s cannot be used: %s\n", modelFile.c_str(),
                     std::filesystem::exists(modelFile, error) ? "not a usable model file" : "no such file");
        return 1;
    }
    ocr::DeepEngineOptions options;
    options.model_ = model;
    // The options' defaults are a field's: a line under a tenth of the
    // image's height is taken for a speck and dropped. A file may be a page of
    // many lines, each a small share of its height; the classic engine reads
    // them all, and so does this one.
    options.minimalLineHeight_ = 0.0f;
    const int status =
        readEachFile(files, cv::IMREAD_COLOR, [&](const std::string& file, const cv::Mat& image) -> std::optional<std::string> {
            // The network reads the image extended to its padded size.
            const cv::Mat padded = ocr::extendToPaddedSize(model, image);
            if (!qzx::allocator::reserve(network.scratchSize(uint32_t(padded.rows), uint32_t(padded.cols)))) {
                std::fprintf(stderr, "ocr: %s: too large for the deep network\n", file.c_str());
                return std::nullopt;
            }
            qzx::RecognizerDelegate delegate;
            return textLines(
                qzx::processor::Processors::ParserGroupProcessor::ocrWithDeepEngine(image, options, delegate));
        });
    network.release();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string typeName = "solvane_ocr";
    std::string engineName = "classic";
    std::optional<std::string> parserKind;
    std::optional<std::string> pattern;
    std::vector<std::string> files;
    const std::filesystem::path bundle = bundleBeside(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            printHelp(bundle);
            return 0;
        }
        if (arg == "--type" || arg == "--engine" || arg == "--parser" || arg == "--pattern") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ocr: %s needs a value\n", arg.c_str());
                return usage();
            }
            const std::string value = argv[++i];
            if (arg == "--type") typeName = value;
            if (arg == "--engine") engineName = value;
            if (arg == "--parser") parserKind = value;
            if (arg == "--pattern") pattern = value;
        } else if (arg == "--") {
            while (++i < argc) files.push_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "ocr: unknown option %s\n", arg.c_str());
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usage();
    if (parserKind) {
        if (!parserOfKind(*parserKind, pattern.value_or(""))) {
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
        std::fprintf(stderr, "ocr: unknown document type %s (ocr --help lists them)\n", typeName.c_str());
        return usage();
    }
    if (engineName != "classic" && engineName != "deep") {
        std::fprintf(stderr, "ocr: unknown engine %s\n", engineName.c_str());
        return usage();
    }
    if (parserKind && engineName != "classic") {
        std::fputs("ocr: --parser reads with the parser's own engine; --engine does not apply\n", stderr);
        return usage();
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    qzx::setResourcesBundlePath(bundle.string());

    if (parserKind) return readWithParser(*parserKind, pattern.value_or(""), files);
    if (engineName == "deep") {
        const ocr::DeepOcrModel model = typeName == "mrtd" ? ocr::DeepOcrModel::Mrz : ocr::DeepOcrModel::General;
        return readWithDeepEngine(model, bundle, files);
    }
    return readWithClassicEngine(*type, typeName, files);
}
