/*
 * Passes setting changes to the native PDF417 settings through modifySettings, and makes copies of
 * results and recognizers.
 */
#include "CommonFramework/API/Recognizers/QZVPdf417Recognizer.h"

std::shared_ptr<QZVRecognizerResult> QZVPdf417RecognizerResult::copy() const {
    return std::make_shared<QZVPdf417RecognizerResultOwner>(*recognizerResult());
}

std::shared_ptr<QZVPdf417Recognizer> QZVPdf417Recognizer::create() {
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<QZVPdf417Recognizer>(new QZVPdf417Recognizer);
}

void QZVPdf417Recognizer::setScanInverse(bool value) {
    modifySettings([&](auto& settings) { settings.shouldScanInverse = value; });
}

void QZVPdf417Recognizer::setNullQuietZoneAllowed(bool value) {
    modifySettings([&](auto& settings) { settings.nullQuietZoneAllowed = value; });
}

void QZVPdf417Recognizer::setScanUncertain(bool value) {
    modifySettings([&](auto& settings) { settings.uncertainDecoding = value; });
}

std::shared_ptr<QZVRecognizer> QZVPdf417Recognizer::copy() const {
    auto copy = create();
    // Only the settings are carried over; the new recognizer keeps its own result.
    copySettingsTo(*copy);
    return copy;
}
