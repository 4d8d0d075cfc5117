#pragma once
// The OCR confusions a VIN candidate may repair: letters and digits that
// look alike in the characters a VIN may hold.

#include "parsing/extraction/ConfusionTable.h"

namespace ode {

class VinExtractor : public ConfusionTable {
public:
    VinExtractor();
};

}  // namespace ode
