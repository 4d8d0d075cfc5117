#pragma once
// Containment tree of the text detector's components (edge rings around
// background holes around edge rings ...) and the choice of text from it:
// shallow subtrees are text, each becomes a region with its polarity, and
// regions of low local contrast or that do not stand out are dropped.

#include <cstdint>
#include <deque>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/tarvic/engine/Components.h"
#include "ocr/tarvic/engine/TextRegion.h"

namespace ocr {

struct ComponentNode {
    enum Kind : int32_t { kEdge = 0, kLine = 1, kBackground = 2, kRoot = 3 };

    const Component* component = nullptr;  // none for the root
    int32_t kind = kRoot;
    int32_t index = -1;
    cv::Rect box;
    ComponentNode* parent = nullptr;
    std::vector<ComponentNode*> children;
    int32_t height = 0;
    bool isText = false;

    int64_t pixelCount() const { return component ? component->pixelCount : 0; }
};

class ComponentTree {
public:
    /// A candidate is dropped when its mean differs from that of the paper
    /// around it (its box widened by 5, or by 2 under 10 pixels, without its
    /// runs) by this many grey levels or less ...
    static constexpr double kStandOut = 7.0;
    /// ... and a frame (an edge ring around a hole holding more) when its
    /// mean differs from the widened box's by this many or less.
    static constexpr double kFrameStandOut = 5.0;

    /// Builds the tree over the page P, its smoothed form S and the edge,
    /// background and boundary components (the last empty without line
    /// removal). The components must outlive the tree.
    ComponentTree(const cv::Mat& page, const cv::Mat& smoothed, const std::vector<Component>& edgeComponents,
                  const std::vector<Component>& backgroundComponents, const std::vector<Component>& lineComponents);

    /// Marks text, collects the candidate regions, filters them and appends
    /// the survivors in collection order. A region dropped for not standing
    /// out whose top node is a ring around a hole holding rings (a thin frame
    /// drawn around a field, its inside as light as the page) gives way to
    /// the regions inside it, filtered in turn and appended after the others.
    void selectText(std::vector<TextRegion>& out);

    const ComponentNode& root() const { return *root_; }

private:
    struct Candidate {
        std::vector<TarvicRun> runs;
        bool lightOnDark = false;
        cv::Rect box;
        bool keep = true;
        int32_t contrast = 0;
        ComponentNode* node = nullptr;  // the region's top node
    };

    ComponentNode* newNode(const Component* component, int32_t kind, int32_t index);
    ComponentNode* deepCopy(const ComponentNode& node);
    void adopt(ComponentNode* parent, ComponentNode* child);
    void build(const std::vector<Component>& edges, const std::vector<Component>& background,
               const std::vector<Component>& lines);
    void computeHeights(ComponentNode* node);
    void prune(ComponentNode* node);
    void mark(ComponentNode* node, bool inherited);
    void collect(ComponentNode* node, std::vector<Candidate>& out);
    void gatherRuns(const ComponentNode* node, std::vector<TarvicRun>& runs) const;
    /// The grid and mean filters over `candidates`; `strongest` holds the
    /// largest contrast of each grid cell and grows with theirs. Returns the
    /// frames the mean filter dropped (see selectText).
    std::vector<ComponentNode*> filter(std::vector<Candidate>& candidates, std::vector<int32_t>& strongest) const;

    cv::Mat page_, smoothed_;
    std::deque<ComponentNode> nodes_;
    ComponentNode* root_ = nullptr;
};

}  // namespace ocr
