/*
 * Reads a frame through the configured multi-reader, keeps the barcode in the result and reports
 * the resulting state to the delegate. Code 39 text can pass through expandCode39FullAscii first;
 * when that fails, the text stays as read. The result outlives frames without a barcode, so the
 * reported state may stem from an earlier frame.
 */
#include "barcode/recognizers/BarcodeRecognizer.h"

#include "barcode/SymbolDecoderDriver.h"
#include "barcode/recognizers/FrameBarcodeRead.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"

namespace qzx {

std::optional<std::string> expandCode39FullAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '$' && c != '%' && c != '/' && c != '+') {
            out.push_back(c);
            continue;
        }
        // A shift character needs a partner, so a text ending in one has no full-ASCII reading.
        if (i + 1 >= text.size()) return std::nullopt;
        const char next = text[++i];
        // The marker for an unknown pair is -1 because 0 is a real result, produced by %U.
        int code = -1;
        switch (c) {
            case '$':
                if (next >= 'A' && next <= 'Z') code = next - 'A' + 1;
                break;
            case '%':
                // The % pairs fill the ASCII ranges the other shifts leave out: %A gives 27, %F
                // gives 59 (';'), %K gives 91 ('[') and %P gives 123 ('{').
                if (next >= 'A' && next <= 'E') {
                    code = next - 'A' + 27;
                } else if (next >= 'F' && next <= 'J') {
                    code = next - 'F' + 59;
                } else if (next >= 'K' && next <= 'O') {
                    code = next - 'K' + 91;
                } else if (next >= 'P' && next <= 'T') {
                    code = next - 'P' + 123;
                } else if (next == 'U') {
                    code = 0;
                } else if (next == 'V') {
                    code = 64;
                } else if (next == 'W') {
                    code = 96;
                }
                break;
            case '/':
                if (next >= 'A' && next <= 'O') {
                    code = next - 'A' + 33;
                } else if (next == 'Z') {
                    code = 58;
                }
                break;
            default:  // '+'
                if (next >= 'A' && next <= 'Z') code = next - 'A' + 'a';
                break;
        }
        if (code < 0) return std::nullopt;
        out.push_back(static_cast<char>(code));
    }
    return out;
}

template <>
void BarcodeRecognizerEntity::recognize(RecognitionContext& context) {
    if (!pImpl_) {
        QZX_LOG(kLogError, "Barcode recognizer used before initialize; frame not read");
        return;
    }
    const BarcodeData read = readContextFrame(pImpl_->multiReader, context);
    RecognizerDelegate& delegate = context.delegate();

    if (read.barcodeFormat == 0) {
        delegate.onRecognizerFinished(result_.state_);
        return;
    }
    result_.barcodeData_ = read;
    if (read.type() == BarcodeType::Code39 && settings_.multiReaderSettings.readAsExtendedData) {
        const std::optional<std::string> expanded = expandCode39FullAscii(read.stringData);
        if (expanded && !expanded->empty()) {
            result_.barcodeData_.stringData = *expanded;
            // The raw bytes are rebuilt as well, so that they agree with the expanded text.
            barcode::assignRawBytesFromText(result_.barcodeData_, *expanded);
        }
    }
    result_.state_ = RecognizerResultState::Valid;
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
