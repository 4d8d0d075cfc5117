/*
 * Stores the identifier and parser handed to a new scan element.
 */
#include "CommonFramework/UI/Settings/QZVScanElement.h"

QZVScanElement::QZVScanElement(std::string identifier, std::shared_ptr<QZVParser> parser)
    : identifier_(std::move(identifier)), parser_(std::move(parser)) {}
