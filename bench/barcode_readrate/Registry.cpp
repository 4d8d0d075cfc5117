/*
 * Collects the symbologies that register themselves during static initialization and hands them
 * out as a sorted copy.
 */
#include "ReadRate.h"

#include <algorithm>

namespace readrate {

namespace {

// A function-local static exists by the first registration, whichever source file is initialized
// first.
std::vector<Symbology>& registry() {
    static std::vector<Symbology> entries;
    return entries;
}

}  // namespace

bool registerSymbology(Symbology symbology) {
    registry().push_back(std::move(symbology));
    return true;
}

std::vector<Symbology> symbologies() {
    std::vector<Symbology> sorted = registry();
    // Stable, so entries with equal `order` keep their registration order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Symbology& a, const Symbology& b) { return a.order < b.order; });
    return sorted;
}

}  // namespace readrate
