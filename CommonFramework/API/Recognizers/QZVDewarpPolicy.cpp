/*
 * Factories that check a height or resolution as a 64-bit number and only then narrow it to the 16
 * bits a policy stores. A value out of range throws before an object exists.
 */
#include "CommonFramework/API/Recognizers/QZVDewarpPolicy.h"

#include <cstdio>

#include "CommonFramework/API/Utils/QZVException.h"

// The check must precede the cast: 65537 would otherwise wrap to a height of 1.
std::shared_ptr<QZVFixedDewarpPolicy> QZVFixedDewarpPolicy::create(int64_t dewarpHeight) {
    if (dewarpHeight < 1 || dewarpHeight > 65535) {
        throw QZVException(kQZVInvalidArgumentException, "Invalid dewarp height.");
    }
    return std::make_shared<QZVFixedDewarpPolicy>(static_cast<uint16_t>(dewarpHeight));
}

std::shared_ptr<QZVNoUpScalingDewarpPolicy> QZVNoUpScalingDewarpPolicy::create(int64_t maxAllowedDewarpHeight) {
    if (maxAllowedDewarpHeight < 1 || maxAllowedDewarpHeight > 65535) {
        throw QZVException(kQZVInvalidArgumentException, "Invalid max dewarp height.");
    }
    return std::make_shared<QZVNoUpScalingDewarpPolicy>(static_cast<uint16_t>(maxAllowedDewarpHeight));
}

std::shared_ptr<QZVDPIBasedDewarpPolicy> QZVDPIBasedDewarpPolicy::create(int64_t desiredDPI) {
    if (desiredDPI < 100 || desiredDPI > 400) {
        // The fixed text and a 20-digit number take about 90 characters, so 128 hold the whole
        // message.
        char reason[128];
        std::snprintf(reason, sizeof reason, "DPI value must be in range [100, 400], you are trying to set DPI to: %llu.",
                      static_cast<unsigned long long>(desiredDPI));
        throw QZVException(kQZVInvalidArgumentException, reason);
    }
    return std::make_shared<QZVDPIBasedDewarpPolicy>(static_cast<uint16_t>(desiredDPI));
}
