/*
 * Writes the dewarping settings as C++ setter calls to the raw log. The base version first
 * declares a local converter variable and then prints the shared settings; the derived version
 * calls it and adds the contrast settings.
 */
#include "core/imaging/DewarpParams.h"

#include "core/runtime/Log.h"

namespace mv {

void DewarpParams::printAsCode(const char* name) const {
    if (colorConverter_) {
        const PixelConverter& c = *colorConverter_;
        qzx::logRaw(70, "\n");
        switch (c.type()) {
            case PCType::RGBToColorDropoutConverter:
                qzx::logRaw(72, "Ref<mv::PixelConverter> converter(new mv::RGBToColorDropoutConverter());\n");
                break;
            case PCType::MultiplicativePixelConverter:
                // The last argument is printed as NULL whatever table the converter holds.
                qzx::logRaw(82, "Ref<mv::PixelConverter> converter(new mv::MultiplicativePixelConverter(%d, %d, %d, %d, NULL));\n",
                            c.bFactor(), c.gFactor(), c.rFactor(), c.offset());
                break;
            case PCType::RGBToHSIColorDropPixelConverter:
                qzx::logRaw(89, "Ref<mv::PixelConverter> converter(new mv::RGBToHSIColorDropPixelConverter(%d, %d, %d, %d));\n",
                            c.bFactor(), c.gFactor(), c.rFactor(), c.offset());
                break;
            // Other converter types print the same text as no converter at all, so the output does
            // not tell the two apart.
            default:
                qzx::logRaw(91, "Ref<mv::PixelConverter> converter(NULL);\n");
                break;
        }
    } else {
        qzx::logRaw(94, "Ref<mv::PixelConverter> converter(NULL);\n");
    }
    // Each branch above declares the variable named here, so this line must follow them.
    qzx::logRaw(96, "%s->setColorConverter(converter);\n", name);
    qzx::logRaw(98, "%s->setUseAdaptiveThreshold(%s);\n", name, useAdaptiveThreshold_ ? "true" : "false");
    // Six decimals and a literal suffix: 0.04 is written as 0.040000f, and finer digits are lost.
    qzx::logRaw(99, "%s->setAvgPercPatchSize(%ff);\n", name, static_cast<double>(avgPercPatchSize_));
    qzx::logRaw(100, "%s->setStdPercPatchSize(%ff);\n", name, static_cast<double>(stdPercPatchSize_));
    qzx::logRaw(101, "%s->setSubsampleFactor(%d);\n", name, subsampleFactor_);
}

void AdapContrastDewarpParams::printAsCode(const char* name) const {
    // The base part goes first, so the converter's declaration opens the printed text.
    DewarpParams::printAsCode(name);
    qzx::logRaw(178, "%s->setAtanOffset(%ff);\n", name, static_cast<double>(atanOffset_));
    qzx::logRaw(179, "%s->setAtanSlope(%ff);\n", name, static_cast<double>(atanSlope_));
    qzx::logRaw(180, "%s->setCutoffPercOffset(%ff);\n", name, static_cast<double>(cutoffPercOffset_));
    qzx::logRaw(181, "%s->setCutoffSlope(%ff);\n", name, static_cast<double>(cutoffSlope_));
    qzx::logRaw(182, "%s->setMinAllowedStdMax(%ff);\n", name, static_cast<double>(minAllowedStdMax_));
    qzx::logRaw(183, "%s->setMaxAllowedStdMax(%ff);\n", name, static_cast<double>(maxAllowedStdMax_));
    qzx::logRaw(184, "%s->setSauvolaK(%ff);\n", name, static_cast<double>(sauvolaK_));
}

}  // namespace mv
