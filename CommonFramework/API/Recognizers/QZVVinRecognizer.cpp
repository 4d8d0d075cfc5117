#include "CommonFramework/API/Recognizers/QZVVinRecognizer.h"

#include "CommonFramework/API/Utils/StringCrypto.h"

std::string QZVVinRecognizerResult::vin() const {
    return StringCrypto::jqv_stringWithUtf8String(
        recognizerResult()->vinData_[qzx::Recognizers::VinRecognizer::kWholeVinField]);
}

std::shared_ptr<QZVRecognizerResult> QZVVinRecognizerResult::copy() const {
    return std::make_shared<QZVVinRecognizerResultOwner>(*recognizerResult());
}

std::shared_ptr<QZVVinRecognizer> QZVVinRecognizer::create() {
    return std::shared_ptr<QZVVinRecognizer>(new QZVVinRecognizer);
}
