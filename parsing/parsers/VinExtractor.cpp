/*
 * Fills the confusion table with what a read character may have meant and at what cost; D/0, Z/2
 * and B/8 are listed both ways, the other pairs in one direction.
 */
#include "parsing/parsers/VinExtractor.h"

namespace ode {

VinExtractor::VinExtractor() {
    struct Confusion {
        const char16_t* read;
        const char16_t* meant;
        float cost;
    };
    static constexpr Confusion kConfusions[] = {
        {u"D", u"0", 0.85f}, {u"0", u"D", 0.85f}, {u"Z", u"2", 0.87f}, {u"2", u"Z", 0.87f}, {u"B", u"8", 0.9f},
        {u"8", u"B", 0.9f},  {u"C", u"0", 1.0f},  {u"U", u"0", 1.2f},  {u"1", u"J", 1.3f},  {u"7", u"Z", 1.4f},
        {u"C", u"6", 1.5f},  {u"G", u"0", 1.5f},  {u"0", u"6", 1.8f},
    };
    for (const Confusion& c : kConfusions) add(c.read, c.meant, c.cost);
}

}  // namespace ode
