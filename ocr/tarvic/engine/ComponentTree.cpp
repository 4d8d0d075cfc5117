/*
 * Finds text on a page by nesting its connected components and keeping the shallow nests.
 * Construction links edge and background components that touch, peels those links into a tree by
 * comparing boxes, hangs in the boundary components and prunes specks. selectText then marks nodes
 * by subtree height, turns the topmost marked nodes into candidates and filters them by contrast,
 * opening dropped frames to look inside. The steps share the height and isText fields of the
 * nodes, so heights must be computed before marking, and marking done before collecting.
 */
#include "ocr/tarvic/engine/ComponentTree.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ocr {

namespace {

// In pixels. A candidate's contrast is compared with the strongest one in its cell; a box wider or
// higher than a cell takes no part in that comparison.
constexpr int kGridCell = 200;

// Equal boxes count as inside each other, so the order in which a caller tests the two directions
// decides which one becomes the parent.
bool boxInside(const cv::Rect& inner, const cv::Rect& outer) { return inner.area() == (inner & outer).area(); }

// The clipping keeps the result usable as a submatrix: x = 3 with margin 5 starts at 0, not at -2.
cv::Rect widened(const cv::Rect& box, int margin, const cv::Size& size) {
    return cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) &
           cv::Rect(0, 0, size.width, size.height);
}

// Mean of the image over the runs; nan when they hold no pixel.
double meanOverRuns(const cv::Mat& image, const std::vector<TarvicRun>& runs) {
    int64_t sum = 0, count = 0;
    for (const TarvicRun& r : runs) {
        const uint8_t* p = image.ptr<uint8_t>(r.row);
        for (int x = r.first; x <= r.last; ++x) sum += p[x];
        count += r.last - r.first + 1;
    }
    // A nan makes the comparisons on it false: such a region counts as dark on light, and the mean
    // filter drops it.
    return count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : std::nan("");
}

double meanOverBox(const cv::Mat& image, const cv::Rect& box) {
    return box.area() > 0 ? cv::mean(image(box))[0] : std::nan("");
}

// Mean of the image over the box without the pixels of the runs; nan when
// the runs cover the box.
double meanAround(const cv::Mat& image, const cv::Rect& box, const std::vector<TarvicRun>& runs) {
    if (box.area() <= 0) return std::nan("");
    // Starts from the whole box and takes the run pixels out of both sum and count: a box of 100
    // pixels with 40 under runs leaves a mean over 60. Runs are clipped to the box because pixels
    // outside it never entered the sum.
    double sum = cv::sum(image(box))[0];
    int64_t count = box.area();
    for (const TarvicRun& r : runs) {
        if (r.row < box.y || r.row >= box.y + box.height) continue;
        const uint8_t* p = image.ptr<uint8_t>(r.row);
        for (int x = std::max(r.first, box.x); x <= std::min(r.last, box.x + box.width - 1); ++x, --count) sum -= p[x];
    }
    return count > 0 ? sum / static_cast<double>(count) : std::nan("");
}

}  // namespace

// The two Mats are kept as headers onto the caller's pixels, so the images must not change until
// selectText has read them.
ComponentTree::ComponentTree(const cv::Mat& page, const cv::Mat& smoothed, const std::vector<Component>& edgeComponents,
                             const std::vector<Component>& backgroundComponents,
                             const std::vector<Component>& lineComponents)
    : page_(page), smoothed_(smoothed) {
    build(edgeComponents, backgroundComponents, lineComponents);
}

// Nodes live in a deque because appending to it leaves earlier elements in place; the parent and
// child pointers rely on that.
ComponentNode* ComponentTree::newNode(const Component* component, int32_t kind, int32_t index) {
    ComponentNode& n = nodes_.emplace_back();
    n.component = component;
    n.kind = kind;
    n.index = index;
    if (component) n.box = runsBox(component->runs);
    return &n;
}

// The copy shares the component and index but gets child nodes of its own. Height and isText start
// at their defaults, so copies have to be made before computeHeights and mark run.
ComponentNode* ComponentTree::deepCopy(const ComponentNode& node) {
    ComponentNode* copy = newNode(node.component, node.kind, node.index);
    copy->box = node.box;
    for (const ComponentNode* child : node.children) adopt(copy, deepCopy(*child));
    return copy;
}

void ComponentTree::adopt(ComponentNode* parent, ComponentNode* child) {
    if (child->parent) {
        // A node has one parent: the last containment found wins.
        auto& siblings = child->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), child));
    }
    child->parent = parent;
    parent->children.push_back(child);
}

// Edge nodes come first and background nodes after them, so a node's position serves both as its
// value in the label image and as its key in the neighbour sets.
void ComponentTree::build(const std::vector<Component>& edges, const std::vector<Component>& background,
                          const std::vector<Component>& lines) {
    std::vector<ComponentNode*> nodes;
    nodes.reserve(edges.size() + background.size());
    for (const Component& c : edges)
        nodes.push_back(newNode(&c, ComponentNode::kEdge, static_cast<int32_t>(nodes.size())));
    for (const Component& c : background)
        nodes.push_back(newNode(&c, ComponentNode::kBackground, static_cast<int32_t>(nodes.size())));

    cv::Mat label(page_.size(), CV_32SC1, cv::Scalar(-1));
    auto paint = [&](size_t from, size_t to) {
        for (size_t n = from; n < to; ++n)
            for (const TarvicRun& r : nodes[n]->component->runs)
                std::fill_n(label.ptr<int32_t>(r.row) + r.first, r.last - r.first + 1, static_cast<int32_t>(n));
    };
    paint(edges.size(), nodes.size());
    // Edges are painted last and so win any pixel that a background component also claims.
    paint(0, edges.size());

    std::vector<std::set<int32_t>> neighbours(nodes.size());
    auto link = [&](int32_t a, int32_t b) {
        // Pixels of no component (-1) and neighbours of the same kind give no link, so links run
        // only between edges and background.
        if (b < 0 || nodes[b]->kind == nodes[a]->kind) return;
        neighbours[a].insert(b);
        neighbours[b].insert(a);
    };
    // Looking left and up from the edge runs finds both sides of a ring: its leftmost run has the
    // outside on its left, and the run closing a hole on the right has the hole on its left.
    for (size_t n = 0; n < edges.size(); ++n) {
        const int32_t self = static_cast<int32_t>(n);
        for (const TarvicRun& r : edges[n].runs) {
            const int32_t* row = label.ptr<int32_t>(r.row);
            if (r.first > 0) link(self, row[r.first - 1]);
            if (r.row == 0) continue;
            const int32_t* above = label.ptr<int32_t>(r.row - 1);
            // -2 is no label, so the first column is looked up even when it holds -1; after that a
            // stretch of equal labels is linked once.
            int32_t previous = -2;
            for (int x = r.first; x <= r.last; ++x) {
                if (above[x] == previous) continue;
                previous = above[x];
                link(self, above[x]);
            }
        }
    }

    const cv::Size size = page_.size();
    auto touchesBorder = [&](const cv::Rect& b) {
        return b.x == 0 || b.y == 0 || b.x + b.width == size.width || b.y + b.height == size.height;
    };
    std::deque<int32_t> queue;
    for (size_t n = 0; n < nodes.size(); ++n) queue.push_back(static_cast<int32_t>(n));
    // Peels leaves off the neighbour graph. With a page background P, a ring R and its hole H, R
    // has two neighbours and is passed over; P has one, adopts R and is unlinked; H then goes
    // under R. Each requeue follows the removal of a link, so the loop ends, and nodes on a cycle
    // stay without a parent.
    while (!queue.empty()) {
        const int32_t n = queue.front();
        queue.pop_front();
        if (neighbours[n].size() != 1) continue;
        const int32_t m = *neighbours[n].begin();
        ComponentNode *node = nodes[n], *other = nodes[m];
        // Two components that both reach the page border are not nested, even if one box lies in
        // the other; their link is still removed below so that peeling can go on.
        if (!(touchesBorder(node->box) && touchesBorder(other->box))) {
            if (boxInside(node->box, other->box))
                adopt(other, node);
            else if (boxInside(other->box, node->box))
                adopt(node, other);
        }
        neighbours[n].clear();
        neighbours[m].erase(n);
        queue.push_back(m);
    }

    root_ = newNode(nullptr, ComponentNode::kRoot, -1);
    // Whatever found no container, such as the page background, hangs from the root, so a walk
    // from there reaches it.
    for (ComponentNode* node : nodes)
        if (!node->parent) adopt(root_, node);

    int32_t index = static_cast<int32_t>(nodes.size());
    for (const Component& c : lines) {
        if (c.runs.empty()) continue;
        // The first pixel of the boundary component tells which node it belongs to.
        const int32_t at = label.at<int32_t>(c.runs[0].row, c.runs[0].first);
        if (at < 0) continue;
        ComponentNode* host = nodes[at];
        // With equal pixel counts the line is taken to be the host itself, and a second node would
        // add nothing.
        if (host->pixelCount() == c.pixelCount) continue;
        ComponentNode* line = newNode(&c, ComponentNode::kLine, index++);
        // The holes are copied rather than moved, so they stay under the host and also appear
        // under the line. The list is taken before the line joins it.
        const std::vector<ComponentNode*> hostChildren = host->children;
        adopt(host, line);
        for (const ComponentNode* child : hostChildren)
            if (child->kind == ComponentNode::kBackground && boxInside(child->box, line->box))
                adopt(line, deepCopy(*child));
    }

    // Pruning reads the heights and can lower them, hence the second computation.
    computeHeights(root_);
    prune(root_);
    computeHeights(root_);
}

void ComponentTree::computeHeights(ComponentNode* node) {
    node->height = 0;
    for (ComponentNode* child : node->children) {
        computeHeights(child);
        // A line is a part of its edge component, not something nested in it, so it adds no level
        // to the edge. Its own height is already set by the call above.
        if (node->kind == ComponentNode::kEdge && child->kind == ComponentNode::kLine) continue;
        node->height = std::max(node->height, child->height + 1);
    }
}

void ComponentTree::prune(ComponentNode* node) {
    if (node->kind == ComponentNode::kBackground) {
        auto& c = node->children;
        // Drops childless specks of up to 10 pixels lying in a background; they would otherwise
        // raise the height of everything around them and could push a letter over the text limit.
        c.erase(std::remove_if(c.begin(), c.end(),
                               [](const ComponentNode* child) { return child->height == 0 && child->pixelCount() < 11; }),
                c.end());
    }
    for (ComponentNode* child : node->children) prune(child);
}

// `inherited` is true below a node that was turned down as text. A background starts over with
// false, so the rings in its hole are judged on their own; a line is judged by its own height
// either way.
void ComponentTree::mark(ComponentNode* node, bool inherited) {
    if (node->kind == ComponentNode::kBackground || node->kind == ComponentNode::kRoot) {
        node->isText = false;
        for (ComponentNode* child : node->children) mark(child, false);
        return;
    }
    if (node->kind == ComponentNode::kEdge && inherited) {
        for (ComponentNode* child : node->children) mark(child, true);
        return;
    }
    // A ring, its hole, a ring in that hole and that ring's hole give the outer ring height 3,
    // which is text. One more piece inside makes it 4, and the search moves down to the children.
    node->isText = node->height < 4;
    if (node->height > 3) {
        for (ComponentNode* child : node->children) mark(child, true);
        return;
    }
    // A hole holding several rings that each hold several pieces is a frame
    // around text rather than text.
    auto holdsPieces = [](const ComponentNode* n) {
        return std::count_if(n->children.begin(), n->children.end(),
                             [](const ComponentNode* c) { return c->pixelCount() >= 5; }) >= 3;
    };
    // One ring with at least three pieces of 5 or more pixels is enough, provided its hole has at
    // least three children.
    const bool framesText = std::any_of(node->children.begin(), node->children.end(), [&](const ComponentNode* c) {
        return c->kind == ComponentNode::kBackground && c->children.size() >= 3 &&
               std::any_of(c->children.begin(), c->children.end(), holdsPieces);
    });
    if (framesText) {
        node->isText = false;
        for (ComponentNode* child : node->children) mark(child, true);
        return;
    }
    // Marks the holes and what lies directly in them, so that gatherRuns takes them into this
    // node's region.
    for (ComponentNode* child : node->children) {
        if (child->kind != ComponentNode::kBackground) continue;
        child->isText = true;
        for (ComponentNode* grandchild : child->children)
            if (grandchild->kind != ComponentNode::kBackground) grandchild->isText = true;
    }
}

// Stops at the first unmarked node of a branch. The runs come in tree order, not sorted by row.
void ComponentTree::gatherRuns(const ComponentNode* node, std::vector<TarvicRun>& runs) const {
    if (node->component) runs.insert(runs.end(), node->component->runs.begin(), node->component->runs.end());
    for (const ComponentNode* child : node->children)
        if (child->isText) gatherRuns(child, runs);
}

void ComponentTree::collect(ComponentNode* node, std::vector<Candidate>& out) {
    // The topmost marked node yields the candidate and its subtree is not searched again, so
    // marked descendants do not become regions of their own.
    if (!node->isText) {
        for (ComponentNode* child : node->children) collect(child, out);
        return;
    }
    Candidate c;
    gatherRuns(node, c.runs);
    // Polarity compares the top node's own runs, without its holes, with the surrounding box; a
    // tie counts as dark on light.
    const double inner = meanOverRuns(smoothed_, node->component->runs);
    const double outer = meanOverBox(smoothed_, widened(node->box, 5, smoothed_.size()));
    c.lightOnDark = inner > outer;
    int lo = 255, hi = 0;
    for (const TarvicRun& r : c.runs) {
        const uint8_t* s = smoothed_.ptr<uint8_t>(r.row);
        // Two extra columns on either side let the paper beside a stroke count: levels from 40 to
        // 210 give a contrast of 170.
        for (int x = std::max(r.first - 2, 0); x <= std::min(r.last + 2, smoothed_.cols - 1); ++x) {
            lo = std::min<int>(lo, s[x]);
            hi = std::max<int>(hi, s[x]);
        }
    }
    c.contrast = hi >= lo ? hi - lo : 0;
    c.box = node->box;
    c.node = node;
    out.push_back(std::move(c));
}

std::vector<ComponentNode*> ComponentTree::filter(std::vector<Candidate>& candidates,
                                                  std::vector<int32_t>& strongest) const {
    // The extra column takes the remainder: a page 450 wide has 3 columns, and a box at x = 410, y
    // = 250 falls in cell 1 * 3 + 2 = 5. The caller must size `strongest` by the same formula.
    const int gridWidth = page_.cols / kGridCell + 1;
    auto cellOf = [&](const Candidate& c) { return (c.box.y / kGridCell) * gridWidth + c.box.x / kGridCell; };
    auto gridded = [](const Candidate& c) { return c.keep && c.box.width <= kGridCell && c.box.height <= kGridCell; };
    // The maxima are complete before any candidate is tested, so the order of candidates does not
    // matter. Where the strongest contrast is 150, one of 40 is dropped and one of 50 stays.
    for (const Candidate& c : candidates)
        if (gridded(c)) strongest[cellOf(c)] = std::max(strongest[cellOf(c)], c.contrast);
    for (Candidate& c : candidates)
        if (gridded(c) && static_cast<float>(strongest[cellOf(c)]) * 0.3f > static_cast<float>(c.contrast))
            c.keep = false;

    std::vector<ComponentNode*> frames;
    for (Candidate& c : candidates) {
        // A frame's runs take in the whole hole inside it, as light as the
        // page around: it is measured against its widened box, and does not
        // stand out where the text inside does. Any other candidate is
        // measured against the paper around it: a wide word of dense strokes
        // fills most of its box, and the box's mean follows its own.
        const bool frameShaped =
            c.node && c.node->kind == ComponentNode::kEdge &&
            std::any_of(c.node->children.begin(), c.node->children.end(), [](const ComponentNode* h) {
                // An empty hole does not make a frame, so a plain ring such as an O is measured
                // like other text.
                return h->kind == ComponentNode::kBackground && !h->children.empty();
            });
        const double inner = meanOverRuns(page_, c.runs);
        const cv::Rect box = widened(c.box, c.box.height < 10 ? 2 : 5, page_.size());
        if (frameShaped ? std::fabs(inner - meanOverBox(page_, box)) > kFrameStandOut
                        : std::fabs(inner - meanAround(page_, box, c.runs)) > kStandOut)
            continue;
        // A frame already dropped by the grid filter is not reported, so its inside is not
        // searched.
        if (c.keep && frameShaped) frames.push_back(c.node);
        c.keep = false;
    }
    return frames;
}

void ComponentTree::selectText(std::vector<TextRegion>& out) {
    mark(root_, false);
    std::vector<Candidate> candidates;
    collect(root_, candidates);
    std::vector<int32_t> strongest(static_cast<size_t>(page_.cols / kGridCell + 1) * (page_.rows / kGridCell + 1), 0);
    std::vector<ComponentNode*> frames = filter(candidates, strongest);
    for (const Candidate& c : candidates)
        if (c.keep) out.push_back({c.runs, c.lightOnDark});
    // The text inside a dropped frame: its holes marked as under a frame
    // that is no text, each frame's regions filtered on their own.
    while (!frames.empty()) {
        // Frames found in this round are opened in the next one. They lie deeper in the tree each
        // time, so the loop ends.
        std::vector<ComponentNode*> inner;
        for (ComponentNode* frame : frames) {
            frame->isText = false;
            std::vector<Candidate> inside;
            for (ComponentNode* child : frame->children) {
                // Overwrites the marks the frame's holes got while the frame passed as text;
                // without this, collect would take a whole hole as one region.
                mark(child, true);
                collect(child, inside);
            }
            // `strongest` carries over from the earlier passes, so faint pieces inside a frame are
            // still compared with strong text elsewhere in their cell.
            const std::vector<ComponentNode*> nested = filter(inside, strongest);
            inner.insert(inner.end(), nested.begin(), nested.end());
            for (const Candidate& c : inside)
                if (c.keep) out.push_back({c.runs, c.lightOnDark});
        }
        frames = std::move(inner);
    }
}

}  // namespace ocr
