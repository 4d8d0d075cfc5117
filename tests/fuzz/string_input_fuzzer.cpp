// Strings an application hands to the library, from untrusted bytes: through
// the recognizer runner's processString, and through the UTF-8 helpers and
// the OCR text model every string passes. Nothing may crash; the helpers
// never read outside their range and case mapping keeps the number of
// UTF-16 units.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
#include "ocr/result/OcrResult.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

namespace {

void checkHelpers(const std::string& text) {
    namespace u = qzx::unicode;
    std::u16string units;
    u::utf8ToUtf16(text.data(), text.data() + text.size(), units);
    if (units.size() > text.size()) std::abort();  // never more units than bytes
    std::string lower, upper;
    u::toLowerUtf8(lower, text.data(), text.size());
    u::toUpperUtf8(upper, text.data(), text.size());
    // Case mapping keeps the number of UTF-16 units.
    std::u16string lowerUnits, upperUnits;
    u::utf8ToUtf16(lower.data(), lower.data() + lower.size(), lowerUnits);
    u::utf8ToUtf16(upper.data(), upper.data() + upper.size(), upperUnits);
    if (lowerUnits.size() != units.size() || upperUnits.size() != units.size()) std::abort();
    for (char16_t c : units) {
        (void)u::isUpper(c);
        (void)u::isLower(c);
        (void)u::isLetter(c);
        (void)u::isDigit(c);
    }
    const ocr::OcrResult result(text);
    (void)result.charCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.size() > 4096) text.resize(4096);
    checkHelpers(text);

    static std::shared_ptr<QZVRecognizerRunner> runner = [] {
        auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{QZVBarcodeRecognizer::create()});
        return QZVRecognizerRunner::create(collection);
    }();
    // Off the main thread processString returns once the string is handled.
    std::thread([&] { runner->processString(text); }).join();
    return 0;
}
