#pragma once
// Stand-ins shared by the parser-group tests: a classic engine that answers
// prepared results, parsers that follow a script, and a delegate that
// records what it is told.

#include <deque>
#include <string>
#include <vector>

#include "ocr/result/ClassicOcrEngine.h"
#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/RecognitionContext.h"
#include "parsing/RecognizerDelegate.h"

namespace qzx::fakes {

/// Answers each call with the next prepared result (the last one again when
/// the queue is empty) and records the images and options it was given.
class TextEngine : public ocr::ClassicOcrEngine {
public:
    ocr::OcrResult recognize(const cv::Mat& image, const ocr::TarvicEngineOptions& options,
                             OcrEngineDelegate& delegate) override {
        sizes.push_back(image.size());
        seenOptions.push_back(options);
        if (cancelDuringRead) delegate.cancel_ = true;
        if (results.empty()) return ocr::OcrResult();
        ocr::OcrResult next = results.front();
        if (results.size() > 1) results.pop_front();
        return next;
    }
    void say(const std::string& text) { results.emplace_back(text); }

    std::deque<ocr::OcrResult> results;
    std::vector<cv::Size> sizes;
    std::vector<ocr::TarvicEngineOptions> seenOptions;
    bool cancelDuringRead = false;
};

struct ReportedResult {
    std::string text;
    std::string name;
};

class RecordingDelegate : public RecognizerDelegate {
public:
    void onOcrResult(const ocr::OcrResult& result, std::string_view name) override {
        reported.push_back({result.text(), std::string(name)});
    }
    void drawOcrResult(const cv::Mat&, const ocr::OcrResult&, std::string_view name) override {
        drawn.emplace_back(name);
    }
    cv::Matx33d computeScreenTransform(cv::Size frameSize, const Quadrangle& source, const Quadrangle&,
                                       bool flipped) override {
        locations.push_back(source);
        return cv::Matx33d(frameSize.width, frameSize.height, flipped ? 1 : 0, 0, 1, 0, 0, 0, 1);
    }
    std::vector<ReportedResult> reported;
    std::vector<std::string> drawn;
    std::vector<Quadrangle> locations;
};

/// A parser whose state on the n-th parse is script[n] (the last entry once
/// the script is used up); a top-up parser instead becomes Valid on a text
/// holding "TOPUP" and Empty otherwise.
template <parser::ParserKind K>
struct ScriptedParser {
    struct Settings {
        bool required = true;
        std::vector<ParserResultState> script{ParserResultState::Valid};
        parser::ParserEngineOptions engineOptions;
        /// Cancels the run when it parses.
        RecognizerDelegate* cancelOnParse = nullptr;
    };
    struct Result : EntityResult {
        std::string seenText;
    };
    struct Impl {
        Impl() { ++builds; }
        size_t parses = 0;
        int resets = 0;
        bool lastHard = false;
        void reset(bool hard) {
            ++resets;
            lastHard = hard;
        }
        static inline int builds = 0;
    };
    static constexpr parser::ParserKind kKind = K;
};

using AmountKind = ScriptedParser<parser::ParserKind::Amount>;
using TopUpKind = ScriptedParser<parser::ParserKind::TopUp>;
using ScriptedParserEntity = parser::ParserImpl<AmountKind>;
using TopUpParserEntity = parser::ParserImpl<TopUpKind>;

}  // namespace qzx::fakes

namespace qzx::parser {

template <>
inline ParserEngineOptions& fakes::ScriptedParserEntity::ocrEngineOptions() {
    return settings_.engineOptions;
}
template <>
inline void fakes::ScriptedParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext&) {
    const auto& script = settings_.script;
    const size_t n = pImpl_->parses++;
    result_.state_ = script[std::min(n, script.size() - 1)];
    result_.seenText = ocrResult.text();
    if (settings_.cancelOnParse) settings_.cancelOnParse->cancel_ = true;
}
template <>
inline ParserEngineOptions& fakes::TopUpParserEntity::ocrEngineOptions() {
    return settings_.engineOptions;
}
template <>
inline void fakes::TopUpParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext&) {
    ++pImpl_->parses;
    result_.seenText = ocrResult.text();
    result_.state_ = result_.seenText.find("TOPUP") != std::string::npos ? ParserResultState::Valid
                                                                          : ParserResultState::Empty;
}

}  // namespace qzx::parser
