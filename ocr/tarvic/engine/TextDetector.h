#pragma once
// Finds the regions of a grey page that carry text, from edges rather than
// grey levels: the page is smoothed, its gradient magnitude thresholded into
// an edge mask whose one-pixel gaps are closed, and the mask split into
// components of edge pixels and of the background between them. Rules,
// frames and underlines can first be taken out of the edge boundary with the
// straight-line finder. The containment tree of the components then decides
// which of them form text (ComponentTree.h).

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/tarvic/engine/Components.h"
#include "ocr/tarvic/engine/StraightLineFinder.h"
#include "ocr/tarvic/engine/TextRegion.h"

namespace ocr {

class TextDetector {
public:
    /// A page splitting into more components than this has no text regions.
    static constexpr size_t kMaxComponents = 5000;

    TextDetector(bool removeNonTextLines, int32_t lineMinSize, int32_t lineMaxGap)
        : removeNonTextLines_(removeNonTextLines), lineFinder_(lineMinSize, lineMaxGap) {}
    virtual ~TextDetector() = default;

    /// Appends the text regions of the grey page P, looking only where the
    /// contrast mask M is non-zero. Both 8-bit single-channel of one size;
    /// neither is changed. Leaves the list as it is when the page has no text.
    /// With line removal, the pixels of the removed rules are left out of the
    /// regions (a region holding nothing else is dropped), so an underline
    /// is not rewritten as text while the letters it touches are.
    void detect(std::vector<TextRegion>& out, const cv::Mat& page, const cv::Mat& contrastMask) const;

    /// The working images of the last stages, for the tests and the tools.
    struct Edges {
        cv::Mat smoothed;    // S
        cv::Mat edges;       // E after gap filling
        float threshold = 0; // t
    };
    /// `detect` with the page's edges already computed (computeEdges); edges
    /// of another size than the page find nothing.
    void detect(std::vector<TextRegion>& out, const cv::Mat& page, const cv::Mat& contrastMask,
                const Edges& edges) const;
    /// Smallest tile range against the spread of the tile extremes over the
    /// 20 x 20 tiles that end before the last row and column, on a 0..256
    /// scale; 0 for a flat page, negative without a tile. Below 31 the page
    /// is smoothed by the masked 3 x 3 mean, else by a 5 x 5 box filter.
    static int contrastRatio(const cv::Mat& page);
    /// Steps up to the edge mask; false when the page is flat.
    static bool computeEdges(const cv::Mat& page, const cv::Mat& contrastMask, Edges& result);
    /// Closes one-pixel gaps of an edge mask in place.
    static void fillGaps(cv::Mat& edges);
    /// The edge mask with the straight lines that pair up as thin rules
    /// cleared from its boundary (the pixels with an unset direct neighbour).
    /// With `cleared`, also the mask of the bands cleared for those rules.
    cv::Mat removeLines(const cv::Mat& edges, cv::Mat* cleared = nullptr) const;

    bool removeNonTextLines() const { return removeNonTextLines_; }
    const StraightLineFinder& lineFinder() const { return lineFinder_; }

private:
    bool removeNonTextLines_;
    StraightLineFinder lineFinder_;
};

}  // namespace ocr
