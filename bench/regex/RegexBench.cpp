// Pattern compilation (time, automaton sizes) for the field parsers' built-in
// patterns (taken from the parsers themselves) and for patterns the bounds
// refuse, and the search of a 3,000-character page with the regex parser
// core under each parser's settings.
//
//   build/release/bench/regex/regex_bench

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
#include "parsing/RecognitionContext.h"
#include "parsing/parsers/AmountParser.h"
#include "parsing/parsers/DateParser.h"
#include "parsing/parsers/EMailParser.h"
#include "parsing/parsers/LicensePlatesParser.h"
#include "parsing/parsers/RegexParser.h"
#include "parsing/parsers/TopUpParser.h"
#include "parsing/regex/CompiledPattern.h"

namespace {

// Times compiling the field parsers' patterns, having over-large patterns refused, and searching a
// generated page. The built-in settings are collected once and feed both the compile and the page
// benchmarks, so the two groups can be matched by name. Registration happens while the file's
// static objects are initialised, before the main function from the closing macro runs what was
// registered. Texts and parsers are prepared ahead of the timed loops, and the counters are
// written after them.
std::u16string u16(const std::string& s) {
    std::u16string out;
    return qzx::unicode::utf8ToUtf16(s.data(), s.data() + s.size(), out);
}

struct Named {
    const char* name;
    // The field parser's own settings for the internal regex parser.
    qzx::parser::Parsers::RegexParser::Settings settings;
};

// The list is built on the first call and kept for the life of the process, so the two
// registration loops walk the same entries without building the patterns twice.
const std::vector<Named>& builtInPatterns() {
    using namespace qzx::parser::Parsers;
    static const std::vector<Named> patterns = [] {
        DateParser::Layout layout;
        DateParser::Settings allFormats;
        // Sixteen values, 0 to 15, go into the set, which makes this the widest date pattern of
        // the two.
        for (uint8_t f = 0; f <= 15; ++f) allFormats.dateFormats.insert(static_cast<cdc::DateFormat>(f));
        AmountParser::Settings allSwitches;
        allSwitches.allowNegativeAmounts = allSwitches.allowSpaceSeparators = allSwitches.allowMissingDecimals = true;
        TopUpParser::Settings preset0, anyPrefix;
        preset0.prefixLengthPair = qzx::TopUp::Preset::Preset0;
        anyPrefix.allowNoPrefix = true;
        return std::vector<Named>{
            {"date_default", DateParser::buildDatePattern({}, layout)},
            {"date_all_formats", DateParser::buildDatePattern(allFormats, layout)},
            {"amount_default", AmountParser::regexSettings({})},
            {"amount_all_switches", AmountParser::regexSettings(allSwitches)},
            {"email", EMailParser::regexSettings()},
            {"licence_plate", LicensePlatesParser::regexSettings()},
            {"top_up_preset_0", TopUpParser::regexSettings(preset0, TopUpParser::resolve(preset0))},
            {"top_up_preset_3_no_prefix", TopUpParser::regexSettings(anyPrefix, TopUpParser::resolve(anyPrefix))},
        };
    }();
    return patterns;
}

void BM_Compile(benchmark::State& state, const Named& named) {
    const std::u16string& pattern = named.settings.regex;
    size_t nfaStates = 0, dfaStates = 0;
    qzx::regex::DfaBuildStats spent;
    // A null automaton is the failure signal here: without an NFA the DFA step is skipped and both
    // sizes become 0. The sizes are overwritten in every pass, so the counters show the last one.
    for (auto _ : state) {
        uint32_t status = 0;
        auto nfa = qzx::regex::compileNfa(pattern, status, named.settings.allowedChars);
        nfaStates = nfa ? nfa->states_.size() : 0;
        auto dfa = nfa ? qzx::regex::convertToDfa(*nfa, status, &spent) : nullptr;
        dfaStates = dfa ? dfa->states_.size() : 0;
        benchmark::DoNotOptimize(dfa);
    }
    state.counters["nfa_states"] = static_cast<double>(nfaStates);
    state.counters["dfa_states"] = static_cast<double>(dfaStates);
    state.counters["work"] = static_cast<double>(spent.work);
}

void BM_Refused(benchmark::State& state, const char* pattern) {
    const std::u16string text = u16(pattern);
    uint32_t status = 0;
    for (auto _ : state) {
        // A new object per pass makes build() start from scratch. The UTF-16 conversion is done
        // before the loop, but copying the text into the object is part of the measured time.
        qzx::regex::CompiledPattern compiled;
        compiled.regex = text;
        compiled.build();
        status = compiled.status_;
        benchmark::DoNotOptimize(compiled.dfa_);
    }
    state.counters["status"] = status;
}

// 50 lines of 60 characters: prose with a date, an amount and an address
// here and there, as a page of a document reads.
ocr::OcrResult page() {
    // The list must keep 16 entries to match the % 16 below. Some hold letters where digits
    // belong, such as the letter O in O1.12.2O24 and the letter l in l2345, which gives the
    // substitution settings something to work on.
    const char* words[] = {"invoice", "total", "the", "of", "payment", "due", "O1.12.2O24", "1.234,56", "mail",
                           "name@example.com", "reference", "l2345", "account", "Zurich", "15/03/2025", "EUR"};
    std::string text;
    unsigned seed = 7;
    for (int line = 0; line < 50; ++line) {
        std::string l;
        while (l.size() < 60) {
            // The unsigned product wraps by definition, so the page is the same in every run. Bits
            // from 16 up are used because the low bits of such a generator repeat quickly. From
            // seed 7 the first value is 3429651764; shifted it is 52332, and 52332 % 16 = 12 picks
            // "account".
            seed = seed * 1103515245u + 12345u;
            l += words[(seed >> 16) % 16];
            l += ' ';
        }
        // The loop stops at 60 characters or more, so the last word may be cut: with 55 characters
        // present, "reference " makes 65 and only "refer" stays.
        l.resize(60);
        text += l + "\n";
    }
    return ocr::OcrResult(text);
}

void BM_ParsePage(benchmark::State& state, const Named& named, bool confusions) {
    // The search alone: no frame merging.
    qzx::parser::Parsers::RegexParser::Settings settings = named.settings;
    settings.filters.clear();
    // The name suffix "/confusions" marks the runs that keep the parser's substitutions; the
    // others search with that table emptied.
    if (!confusions) settings.substitutions.clear();
    qzx::parser::RegexParserEntity parser(settings);
    parser.initialize();
    const ocr::OcrResult text = page();
    qzx::RecognitionContext context;
    for (auto _ : state) {
        // Parser and context are shared by all passes, so initialize() stays outside the timing
        // while this reset is counted in it.
        parser.reset(false);
        parser.parse(text, context);
        benchmark::DoNotOptimize(parser.result_.value_);
    }
    state.counters["chars"] = static_cast<double>(text.charCount());
}

int registerAll() {
    // The empty sink drops log messages, which would otherwise mix with the results table and add
    // output time to the measurements.
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    for (const Named& named : builtInPatterns()) {
        benchmark::RegisterBenchmark((std::string("compile/") + named.name).c_str(), BM_Compile, named)
            ->Unit(benchmark::kMicrosecond);
    }
    // These grow in different ways. The first must remember which of the last 25 characters were
    // an a, so a full DFA needs 2^25 = 33,554,432 states; the nested repeat stands for 1000 x 1000
    // = 1,000,000 copies of x. The pointers stay valid until the benchmarks run because they point
    // to string literals.
    for (const char* refused : {"(a|b)*a(a|b){24}", "x{100000}", "((x{1000}){1000})", "\\w{722}[a-z]", "(\\w|\\d){300}\\s", "(a?){1000}", "[A-Za-z0-9]{1000}"}) {
        benchmark::RegisterBenchmark((std::string("refuse/") + refused).c_str(), BM_Refused, refused)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Named& named : builtInPatterns()) {
        for (bool confusions : {false, true}) {
            benchmark::RegisterBenchmark(
                (std::string("parse_page/") + named.name + (confusions ? "/confusions" : "")).c_str(), BM_ParsePage,
                named, confusions)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}

// The variable exists for its initialiser, which registers everything before main starts.
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
