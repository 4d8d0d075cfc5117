/*
 * Creates one scan element and checks that it returns the identifier and parser it was given and
 * starts neither scanned nor edited, with default region sizes and texts.
 */
#include "CommonFramework/UI/Settings/QZVScanElement.h"

#include <gtest/gtest.h>

#include "CommonFramework/API/Recognizers/QZVAmountParser.h"

namespace {

TEST(QZVScanElementTest, NewElementHoldsItsArgumentsAndTheDefaults) {
    auto parser = QZVAmountParser::create();
    auto element = QZVScanElement::create("amount", parser);
    EXPECT_EQ(element->identifier(), "amount");
    EXPECT_EQ(element->parser(), parser);
    EXPECT_FALSE(element->scanned());
    EXPECT_FALSE(element->edited());
    // 0.8 and 0.1 have no exact binary form, so these are compared as floats within a small
    // tolerance.
    EXPECT_FLOAT_EQ(element->scanningRegionWidth(), 0.8f);
    EXPECT_FLOAT_EQ(element->scanningRegionHeight(), 0.1f);
    // Empty texts, not none; no value, text or image; the default keyboard.
    EXPECT_EQ(element->localizedTitle(), "");
    EXPECT_EQ(element->localizedTooltip(), "");
    // These two are optional: no value differs from the empty strings above.
    EXPECT_FALSE(element->value().has_value());
    EXPECT_FALSE(element->localizedTextfieldText().has_value());
    EXPECT_EQ(element->successfulScanImage(), nullptr);
    EXPECT_EQ(element->keyboardType(), 0);
}

}  // namespace
