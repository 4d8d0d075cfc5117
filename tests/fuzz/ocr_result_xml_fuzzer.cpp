// OCR result XML from untrusted text: the reader must give a status and a
// result, never crash; whatever it reads must write and read back to the
// same document, and survive the multi-frame combination.

#include "core/runtime/Log.h"
#include "ocr/result/OcrResultCombiner.h"
#include "ocr/result/OcrResultXmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ocr::OcrResultXmlSerializer serializer;
    int status = -1;
    ocr::OcrResult result = serializer.read(text.c_str(), status);
    if (status != 0 && status != 27 && status != 28) std::abort();
    if (status != 0) return 0;

    int writeStatus = -1;
    const std::string written = serializer.write(result, writeStatus);
    ocr::OcrResult again = serializer.read(written.c_str(), status);
    if (status != 0 || serializer.write(again, writeStatus) != written) std::abort();

    (void)result.text();
    if (result.charCount() > 400) return 0;  // keep each run short
    OcrResultCombiner combiner;
    ocr::OcrResult current = result;
    combiner.combine(current);
    current = again;
    combiner.combine(current);
    return 0;
}
