// PDF417 codewords from untrusted bytes. The first byte picks the stage:
//   0: codeword decoding of the codewords that follow;
//   1: error correction of the codewords with a check-codeword count and
//      erasure positions taken from the input;
//   others: a valid word made from the input, damaged by the input, through
//      correction and then decoding.
// Codewords are two bytes each, taken modulo 940 so that values beyond the
// field occur too. Every result is checked for the invariants promised.

#include "barcode/pdf417/Pdf417BitstreamDecoder.h"
#include "barcode/pdf417/Pdf417ErrorCorrector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qzx::barcode;

namespace {

std::vector<int32_t> codewords(const uint8_t* data, size_t size, int32_t modulus) {
    std::vector<int32_t> c;
    for (size_t i = 0; i + 1 < size; i += 2) c.push_back(((data[i] << 8) | data[i + 1]) % modulus);
    return c;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void decodeCodewords(const std::vector<int32_t>& c) {
    const auto result = Pdf417BitstreamDecoder::decode(makeCounted<IntArray>(c));
    if (!result) return;
    const SymbolDecodeOutcome& out = *result.value();
    std::string joined;
    for (const auto& segment : out.byteSegments->segments) {
        check(segment->values.size() > 1 && segment->values[0] <= 1);
        joined.append(segment->values.begin() + 1, segment->values.end());
    }
    check(joined == out.text->text);
}

bool isCodeword(const std::vector<int32_t>& word, int32_t nEC) {
    const auto s = Pdf417ErrorCorrector::syndromes(word, nEC);
    return std::all_of(s.begin(), s.end(), [](int32_t v) { return v == 0; });
}

void correct(std::vector<int32_t>& word, int32_t nEC, const std::vector<int32_t>& erasures) {
    const auto received = word;
    int32_t corrected = 0;
    if (!Pdf417ErrorCorrector::decode(word, nEC, erasures, &corrected)) {
        check(word == received);
        return;
    }
    check(isCodeword(word, nEC));
    int32_t outsideErasures = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != received[i] &&
            std::find(erasures.begin(), erasures.end(), static_cast<int32_t>(i)) == erasures.end()) {
            ++outsideErasures;
        }
    }
    std::vector<int32_t> distinct(erasures);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    check(2 * outsideErasures + static_cast<int32_t>(distinct.size()) <= nEC);
    check(corrected <= outsideErasures + static_cast<int32_t>(distinct.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t stage = data[0];
    if (stage == 0) {
        decodeCodewords(codewords(data + 1, size - 1, 940));
        return 0;
    }
    const int32_t nEC = 1 + data[1] % 64;
    const uint8_t erasureCount = data[2] % 16;
    if (size < 3u + erasureCount) return 0;
    std::vector<int32_t> erasures;
    for (uint8_t k = 0; k < erasureCount; ++k) erasures.push_back(data[3 + k] % 100);
    std::vector<int32_t> word = codewords(data + 3 + erasureCount, size - 3 - erasureCount, stage == 1 ? 940 : 929);
    if (stage == 1) {
        correct(word, nEC, erasures);
        return 0;
    }
    // Make the word a codeword by correcting its tail as erasures, then damage
    // it with the erasure list and run the reader's path.
    if (word.size() <= static_cast<size_t>(nEC)) return 0;
    std::vector<int32_t> tail;
    for (int32_t k = 0; k < nEC; ++k) tail.push_back(static_cast<int32_t>(word.size()) - 1 - k);
    if (!Pdf417ErrorCorrector::decode(word, nEC, tail)) return 0;
    const auto valid = word;
    for (const int32_t p : erasures) {
        if (static_cast<size_t>(p) < word.size()) word[static_cast<size_t>(p)] = (word[static_cast<size_t>(p)] + 1) % 929;
    }
    correct(word, nEC, {});
    if (static_cast<int32_t>(erasures.size()) * 2 <= nEC && isCodeword(word, nEC)) check(word == valid);
    if (!word.empty()) word[0] = std::min<int32_t>(word[0], static_cast<int32_t>(word.size()));
    decodeCodewords(word);
    return 0;
}
