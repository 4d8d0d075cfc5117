/*
 * Fills the confusion table for IBAN candidates and answers whether a country code is accepted.
 * The constructor does the setup: it hands two switches to the base class, adds the built-in
 * confusions and then the application's own. The IBAN parser gives its elements a base-class
 * pointer to this extractor, so what they read has to live in the base or behind a virtual method.
 */
#include "parsing/parsers/IbanExtractor.h"

namespace ode {
namespace {

// One read text may have several meanings at different costs: S is 5 at 1.0, 8 at 1.8 and 3 at
// 3.2.
struct BuiltInConfusion {
    const char16_t* read;
    const char16_t* meant;
    float cost;
};

// Read text, the text it may stand for, cost; same read texts stay in this
// order.
constexpr BuiltInConfusion kConfusions[] = {
    {u"O", u"0", 0.1f},  {u"o", u"0", 0.1f},  {u"D", u"0", 1.4f},  {u"Q", u"0", 0.4f},   {u"U", u"0", 1.2f},
    {u"()", u"0", 1.8f}, {u"a", u"0", 1.8f},  {u"C", u"0", 2.0f},  {u"U", u"11", 1.6f},  {u"I", u"1", 0.7f},
    {u"l", u"1", 1.0f},  {u"i", u"1", 0.1f},  {u"Z", u"2", 1.0f},  {u"z", u"2", 1.3f},   {u"ä", u"3", 2.0f},
    {u"$", u"3", 2.5f},  {u"S", u"3", 3.2f},  {u"A", u"4", 1.6f},  {u"<", u"4", 1.4f},   {u"S", u"5", 1.0f},
    {u"s", u"5", 1.4f},  {u"&", u"5", 1.7f},  {u"G", u"6", 1.4f},  {u"(", u"6", 1.5f},   {u"b", u"6", 1.2f},
    {u"h", u"6", 1.4f},  {u"t", u"6", 1.8f},  {u"&", u"8", 1.7f},  {u"B", u"8", 1.0f},   {u"t", u"8", 1.8f},
    {u"S", u"8", 1.8f},  {u"0", u"9", 3.8f},  {u"0", u"3", 3.8f},  {u"6", u"H", 1.0f},   {u"8", u"H", 1.0f},
    {u"11", u"H", 4.1f}, {u"6", u"5", 1.3f},  {u"8", u"6", 0.9f},  {u"8", u"3", 1.0f},   {u"5", u"S", 1.8f},
    {u"1", u"I", 0.7f},  {u"i", u"I", 1.3f},  {u"f", u"I", 1.3f},  {u"T", u"I", 1.5f},   {u"£", u"S", 1.8f},
    {u"8", u"S", 1.4f},  {u"s", u"S", 1.8f},  {u"3", u"S", 1.8f},  {u"C", u"6", 1.0f},   {u"c", u"6", 1.0f},
    {u"E", u"6", 1.3f},  {u"€", u"6", 1.4f},  {u"£", u"S", 1.0f},  {u"^", u"A", 1.0f},   {u"a", u"A", 1.0f},
    {u"I", u"T", 1.5f},  {u"r", u"T", 1.0f},  {u"1", u"T", 2.0f},  {u"I", u"D", 1.0f},   {u"()", u"D", 1.0f},
    {u"C", u"E", 1.0f},  {u"8", u"B", 1.2f},  {u"3", u"B", 2.5f},  {u"9", u"B", 2.8f},   {u"6", u"E", 1.9f},
    {u"a", u"B", 2.0f},  {u"B", u"E", 2.0f},
};

}  // namespace

IbanExtractor::IbanExtractor(const IbanExtractorOptions& options) : options_(options) {
    // Copied once here, so a later change to options_ does not reach these two, while the
    // whitelist is read from options_ at each call.
    alwaysReturnPrefix = options.alwaysReturnPrefix;
    allowIbanWithoutPrefix = options.allowIbanWithoutPrefix;
    for (const BuiltInConfusion& c : kConfusions) add(c.read, c.meant, c.cost);
    for (const IbanExtractorOptions::ConfusionEntry& c : options.confusions_) add(c.read, c.meant, c.cost);
}

bool IbanExtractor::admitsCountryCode(const std::string& code) const {
    return options_.countryCodeWhitelist.empty() || options_.countryCodeWhitelist.count(code) != 0;
}

}  // namespace ode
