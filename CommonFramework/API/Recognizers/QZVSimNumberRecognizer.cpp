/*
 * Shows the native SIM number as a string; a snapshot copies the whole native result, so it keeps
 * its number when the recognizer reads on.
 */
#include "CommonFramework/API/Recognizers/QZVSimNumberRecognizer.h"

#include "CommonFramework/API/Utils/StringCrypto.h"

std::string QZVSimNumberRecognizerResult::simNumber() const {
    return StringCrypto::jqv_stringWithUtf8String(recognizerResult()->simNumber_);
}

std::shared_ptr<QZVRecognizerResult> QZVSimNumberRecognizerResult::copy() const {
    return std::make_shared<QZVSimNumberRecognizerResultOwner>(*recognizerResult());
}

std::shared_ptr<QZVSimNumberRecognizer> QZVSimNumberRecognizer::create() {
    return std::shared_ptr<QZVSimNumberRecognizer>(new QZVSimNumberRecognizer);
}
