// Pattern compilation (time, automaton sizes) for the field parsers' built-in
// patterns and for patterns the bounds refuse, and the search of a
// 3,000-character page with the regex parser core.
//
//   build/release/bench/regex/regex_bench

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
#include "parsing/RecognitionContext.h"
#include "parsing/parsers/RegexParser.h"
#include "parsing/regex/CompiledPattern.h"

namespace {

std::u16string u16(const std::string& s) {
    std::u16string out;
    return qzx::unicode::utf8ToUtf16(s.data(), s.data() + s.size(), out);
}

// The date parser's pattern for the given alternatives (year of either width,
// separators '-', '.', '/', borders line feed and space).
std::string datePattern(bool withMonthNames) {
    const std::string b = "(\n| )", s = "(-|\\.|/)", p = "(\\.)?";
    const std::string d = "(0?[1-9]|[12]\\d|3[01])", m = "(0?[1-9]|1[012])", y = "((19|2[01])?\\d\\d)";
    const std::string n =
        "(JAN(UARY)?|FEB(RUARY)?|MAR(CH)?|APR(IL)?|MAY|JUNE?|JULY?|AUG(UST)?|SEP(TEMBER)?|OCT(OBER)?|NOV(EMBER)?|"
        "DEC(EMBER)?|Jan(uary)?|Feb(ruary)?|Mar(ch)?|Apr(il)?|May|June?|July?|Aug(ust)?|Sep(tember)?|Oct(ober)?|"
        "Nov(ember)?|Dec(ember)?)";
    std::string out = b + d + s + m + s + y + p + b + "|" + b + m + s + d + s + y + p + b + "|" + b + y + s + m + s +
                      d + p + b;
    if (withMonthNames) {
        out += "|" + b + d + s + n + s + y + p + b + "|" + b + n + s + d + s + y + p + b + "|" + b + y + s + n + s + d +
               p + b + "|" + b + m + s + y + p + b + "|" + b + y + p + b;
    }
    return out;
}

std::string amountPattern(bool allSwitches) {
    const std::string i = "([1-9]\\d*)", t = "([1-9]\\d{0,2}(\\.\\d{3})+)", d = "(([1-9]\\d*|0),\\d{2})",
                      td = "([1-9]\\d{0,2}(\\.\\d{3})+,\\d{2})", sg = "([1-9]\\d{0,2} (\\d{3} )*\\d{3})";
    if (!allSwitches) return " ?(" + td + "|" + d + ") ?";
    return " ?([-]?)(" + td + "|" + d + "|" + t + "|" + i + "|" + sg + ") ?";
}

struct Named {
    const char* name;
    std::string pattern;
    bool alphabet;  // the date parser's allowed characters
};

const std::vector<Named>& builtInPatterns() {
    static const std::vector<Named> patterns = {
        {"date_default", datePattern(false), true},
        {"date_all_formats", datePattern(true), true},
        {"amount_default", amountPattern(false), false},
        {"amount_all_switches", amountPattern(true), false},
        {"email", "[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]+", false},
        {"licence_plate", "[A-ZÄÖÜ]{1,3} [A-ZÄÖÜ]{1,2} ?[0-9]{1,4}", false},
        {"top_up_preset_0", "\\*123\\*(\\d ?){14}#?", false},
        {"top_up_preset_3_no_prefix", "\\*\\d{3}(\\*\\d)?\\*(\\d ?){13,16}#?|(\\d ?){13,16}", false},
    };
    return patterns;
}

qzx::regex::Alphabet dateAlphabet() {
    qzx::regex::Alphabet a;
    for (char16_t c = u'0'; c <= u'9'; ++c) a.insert(c);
    for (char16_t c : std::u16string(u"-./\n ")) a.insert(c);
    return a;
}

void BM_Compile(benchmark::State& state, const Named& named) {
    const std::u16string pattern = u16(named.pattern);
    size_t nfaStates = 0, dfaStates = 0;
    for (auto _ : state) {
        uint32_t status = 0;
        auto nfa = qzx::regex::compileNfa(pattern, status, named.alphabet ? dateAlphabet() : qzx::regex::Alphabet{});
        nfaStates = nfa ? nfa->states_.size() : 0;
        auto dfa = nfa ? qzx::regex::convertToDfa(*nfa, status) : nullptr;
        dfaStates = dfa ? dfa->states_.size() : 0;
        benchmark::DoNotOptimize(dfa);
    }
    state.counters["nfa_states"] = static_cast<double>(nfaStates);
    state.counters["dfa_states"] = static_cast<double>(dfaStates);
}

void BM_Refused(benchmark::State& state, const char* pattern) {
    const std::u16string text = u16(pattern);
    uint32_t status = 0;
    for (auto _ : state) {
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
    const char* words[] = {"invoice", "total", "the", "of", "payment", "due", "O1.12.2O24", "1.234,56", "mail",
                           "name@example.com", "reference", "l2345", "account", "Zurich", "15/03/2025", "EUR"};
    std::string text;
    unsigned seed = 7;
    for (int line = 0; line < 50; ++line) {
        std::string l;
        while (l.size() < 60) {
            seed = seed * 1103515245u + 12345u;
            l += words[(seed >> 16) % 16];
            l += ' ';
        }
        l.resize(60);
        text += l + "\n";
    }
    return ocr::OcrResult(text);
}

void BM_ParsePage(benchmark::State& state, const Named& named, bool confusions) {
    qzx::parser::Parsers::RegexParser::Settings settings;
    settings.regex = u16(named.pattern);
    if (named.alphabet) settings.allowedChars = dateAlphabet();
    if (confusions) {
        settings.substitutions = {{0.2f, u"O", u"0"}, {0.4f, u"l", u"1"}, {0.08f, u"S", u"5"},
                                  {0.4f, u"I", u"1"}, {0.15f, u"Z", u"2"}, {0.2f, u",", u"."}};
    }
    qzx::parser::RegexParserEntity parser(settings);
    parser.initialize();
    const ocr::OcrResult text = page();
    qzx::RecognitionContext context;
    for (auto _ : state) {
        parser.reset(false);
        parser.parse(text, context);
        benchmark::DoNotOptimize(parser.result_.value_);
    }
    state.counters["chars"] = static_cast<double>(text.charCount());
}

int registerAll() {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    for (const Named& named : builtInPatterns()) {
        benchmark::RegisterBenchmark((std::string("compile/") + named.name).c_str(), BM_Compile, named)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const char* refused : {"(a|b)*a(a|b){24}", "x{100000}", "((x{1000}){1000})"}) {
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

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
