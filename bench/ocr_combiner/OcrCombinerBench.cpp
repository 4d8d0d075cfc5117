// Multi-frame combination of two OCR results of 60 characters each: the
// same field read in two frames, shifted by a few pixels, one character
// misread in the second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ocr/result/OcrResultCombiner.h"

namespace {

ocr::OcrResult fieldResult(const std::vector<std::string>& lines, int dx, int dy) {
    std::list<ocr::OcrLine> out;
    int y = 20 + dy;
    for (const std::string& text : lines) {
        std::list<ocr::CharWithVariants> chars;
        for (size_t i = 0; i < text.size(); ++i) {
            ocr::CharWithVariants p;
            p.char_.value = static_cast<uint8_t>(text[i]);
            // Since 7 * i is taken modulo 21, the quality cycles through 80, 87 and 94.
            p.char_.quality = static_cast<uint8_t>(80 + (i * 7) % 21);
            p.char_.box = ocr::Box{static_cast<int16_t>(10 + dx + 14 * i), static_cast<int16_t>(y), 12, 22};
            p.char_.height = 22;
            chars.push_back(p);
        }
        ocr::OcrLine line(std::move(chars), ocr::Box{});
        // Must run before the push below, as the empty list marks the first line. That line gets a
        // feed on both ends, so n lines carry n + 1 feeds: 58 + 2 = 60 characters, or 56 + 4 = 60.
        if (out.empty()) line.prependLineFeed();
        line.appendLineFeed();
        out.push_back(std::move(line));
        y += 40;
    }
    std::list<ocr::OcrBlock> blocks;
    blocks.emplace_back(std::move(out), ocr::Box{});
    ocr::OcrResult result(std::move(blocks), ocr::Box{}, false);
    // The lines, the block and the result were all given default boxes above.
    result.calculateBox(true);
    return result;
}

void combineTwo(benchmark::State& state, const std::vector<std::string>& first, const std::vector<std::string>& second) {
    const ocr::OcrResult a = fieldResult(first, 0, 0);
    // Shifted by (3, 2), a character still shares 9 of its 12 columns with its counterpart but
    // only 1 with the next character.
    const ocr::OcrResult b = fieldResult(second, 3, 2);
    for (auto _ : state) {
        // A fresh combiner for each iteration, otherwise earlier iterations would feed into the
        // combination. Copying a and b into current is part of the measured time.
        OcrResultCombiner combiner;
        ocr::OcrResult current = a;
        combiner.combine(current);
        current = b;
        combiner.combine(current);
        benchmark::DoNotOptimize(current.blocks_.size());
    }
    state.counters["chars"] = static_cast<double>(a.charCount());
}

// 58 characters and the two line feeds of one line.
void BM_CombineOneLine(benchmark::State& state) {
    // The misread is the letter O for the last zero of the amount.
    combineTwo(state, {"PAYMENT REFERENCE 2024-0117-0042 TOTAL EUR 1,250.00 DUE 15"},
               {"PAYMENT REFERENCE 2024-0117-0042 TOTAL EUR 1,250.0O DUE 15"});
}
BENCHMARK(BM_CombineOneLine)->Unit(benchmark::kMicrosecond);

// Lines of 28, 27 and 1 characters with their four line feeds.
void BM_CombineThreeLines(benchmark::State& state) {
    combineTwo(state, {"PAYMENT REFERENCE NO 2024-17", "TOTAL EUR 1,250.00 DUE 15.0", "3"},
               {"PAYMENT REFERENCE NO 2024-17", "TOTAL EUR 1,Z50.00 DUE 15.0", "3"});
}
BENCHMARK(BM_CombineThreeLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
