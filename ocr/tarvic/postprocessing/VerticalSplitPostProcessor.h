#pragma once
// Re-reads characters too tall for their line: in lines of even height an
// uncertain tall character is read again from its lowest part, one line
// height high; and (when switched on) uncertain components spanning several
// lines are cut into one band per line, each certain band joining its line.

#include "core/imaging/Line.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The direction of a text line near column x: the band through a few
/// neighbouring characters of the one nearest x, from its left to its right
/// end. A line without characters gives the default line.
mv::Line lineMidlineAt(const TarvicLine& line, int32_t x);

class VerticalSplitPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// The re-reading of tall characters always; the cutting into bands with
    /// verticalSplitPostprocessorEnabled_.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// Classifies the new characters (crops and bands).
    virtual void classify(const std::vector<TarvicChar*>& chars, const TarvicImageSet& images,
                          const TarvicEngineOptions& options);

private:
    void rereadTallChars(TarvicLine& line, const TarvicImageSet& images, const TarvicEngineOptions& options);
    void cutIntoBands(TarvicBlock& block, const TarvicImageSet& images, const TarvicEngineOptions& options);
};

}  // namespace ocr
