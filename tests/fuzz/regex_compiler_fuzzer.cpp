// Patterns from untrusted text: the compiler must give a status and either a
// machine or nothing, never crash, and stay within its bounds; whatever
// compiles converts to an automaton (or is refused by its bounds) whose
// states are numbered in order, and a short search over OCR text with it
// ends within its step budget.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
#include "parsing/extraction/ExtractCandidates.h"
#include "parsing/regex/CompiledPattern.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool withAlphabet = data[0] & 1;
    // The pattern is the text up to the first NUL, the search text follows.
    const auto* begin = reinterpret_cast<const char*>(data + 1);
    const auto* end = begin + (size - 1);
    const auto* split = begin;
    while (split != end && *split != '\0') ++split;
    std::u16string pattern;
    qzx::unicode::utf8ToUtf16(begin, split, pattern);

    qzx::regex::CompiledPattern compiled;
    compiled.regex = pattern;
    if (withAlphabet) compiled.allowedChars = {u'a', u'b', u'0', u'1', u' ', u'\n'};
    compiled.substitutions = {{0.5f, u"O", u"0"}, {0.0f, u"l", u"1"}};
    compiled.build();
    const uint32_t status = compiled.status_;
    if (status != 0 && status != 1 && status != 42 && status != 43) std::abort();
    if (!compiled.dfa_) return 0;
    if (status != 0 || compiled.dfa_->states_.size() > qzx::regex::kMaxDfaStates) std::abort();
    for (std::size_t i = 0; i < compiled.dfa_->states_.size(); ++i) {
        if (compiled.dfa_->states_[i]->index_ != i) std::abort();
    }

    std::string text(split == end ? split : split + 1, end);
    if (text.size() > 64) text.resize(64);
    const ocr::OcrResult ocrText(text);
    ode::RegexCandidate best = ode::RegexCandidate::createAtStart(ocr::OcrResultCharIterator(), compiled);
    bool nothingConsumed = false;
    uint32_t searchStatus = 0;
    std::atomic<bool> cancel{false};
    qzx::regex::extractCandidates(best, compiled, &ocrText, nothingConsumed, cancel, searchStatus, ocr::Box::empty(),
                                  qzx::regex::ExtractionLimits{20000, 20000});
    if (best.score() < 0 || best.score() > 1000) std::abort();
    return 0;
}
