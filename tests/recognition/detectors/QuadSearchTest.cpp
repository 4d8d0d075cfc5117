#include "recognition/detectors/QuadSearcher.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qzx {
namespace {

using scanner::DocumentSpecification;

const DocumentSpecification kCard = DocumentSpecification::createFromPreset(0);

TEST(SearchWindowTest, WindowsFromSpecifications) {
    DocumentSpecification centred = kCard;
    centred.xRange_ = {0.0, 0.0};
    centred.yRange_ = {0.0, 0.0};
    const DocumentSpecification unset;  // ratio 0: the frame's own ratio
    DocumentSpecification portraitOnly = kCard;
    portraitOnly.scanningMode_ = DocumentSpecification::kPortraitOnly;

    const SearchWindows w = makeSearchWindows(1, {1280, 720}, {1280, 720}, {&kCard, &portraitOnly, &centred, &unset});
    ASSERT_EQ(w.windows.size(), 3u);
    const SearchWindow& card = w.windows[0];
    EXPECT_EQ(card.specification, &kCard);
    EXPECT_EQ(std::vector<int>({card.minWidth, card.minHeight, card.nominalWidth, card.nominalHeight, card.maxWidth,
                                card.maxHeight}),
              std::vector<int>({456, 288, 1141, 720, 1141, 720}));
    EXPECT_EQ(std::vector<float>({card.left, card.top, card.width, card.height}),
              std::vector<float>({0, 0, 1280, 720}));
    const SearchWindow& box = w.windows[1];
    EXPECT_EQ(std::vector<float>({box.left, box.top, box.width, box.height}),
              std::vector<float>({69.5f, 0, 1141, 720}));
    const SearchWindow& own = w.windows[2];
    EXPECT_EQ(std::vector<int>({own.minWidth, own.minHeight, own.maxWidth, own.maxHeight}),
              std::vector<int>({1280, 720, 1280, 720}));

    // A portrait frame searches the card upright with the portrait scales.
    const SearchWindows p = makeSearchWindows(0, {720, 1280}, {720, 1280}, {&kCard, &portraitOnly});
    ASSERT_EQ(p.windows.size(), 2u);
    EXPECT_EQ(std::vector<int>({p.windows[0].minWidth, p.windows[0].minHeight, p.windows[0].maxWidth,
                                p.windows[0].maxHeight}),
              std::vector<int>({432, 685, 720, 1141}));
    EXPECT_DOUBLE_EQ(expectedAspectRatio(kCard, false), 53.98 / 85.6);
    EXPECT_EQ(expectedAspectRatio(unset, true), -1.0);
}

// A candidate on the rectangle (x, y, w, h) with its side lengths.
QuadCandidate candidate(cv::Point2f ul, cv::Point2f ur, cv::Point2f ll, cv::Point2f lr) {
    QuadCandidate c;
    c.upperLeft = ul, c.upperRight = ur, c.lowerLeft = ll, c.lowerRight = lr;
    c.top = cv::norm(ur - ul), c.bottom = cv::norm(lr - ll), c.left = cv::norm(ll - ul), c.right = cv::norm(lr - ur);
    return c;
}
QuadCandidate rectCandidate(float x, float y, float w, float h) {
    return candidate({x, y}, {x + w, y}, {x, y + h}, {x + w, y + h});
}

LineCandidate line(float x1, float y1, float x2, float y2, std::uint32_t index = 0) {
    LineCandidate l;
    l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
    l.length = std::hypot(x2 - x1, y2 - y1);
    l.dx = (x2 - x1) / l.length, l.dy = (y2 - y1) / l.length;
    l.index = index;
    return l;
}

TEST(QuadCandidateScorerTest, ScorersPinTheirFormulas) {
    QuadSearchContext ctx;
    ctx.minWidth = 200, ctx.maxWidth = 300, ctx.minHeight = 150, ctx.maxHeight = 250;
    ctx.expectedAspectRatio = 1.5;
    ctx.maxArea = 300.0 * 250.0;
    const auto chain = makeQuadScorerChain();
    ASSERT_EQ(chain.size(), 7u);
    const double weights[] = {0.0, 3.62507876435, 2.5, 32.7546015271, 27.4109508643, 1.0, 50.0};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(chain[i]->weight(), weights[i]);
    const QuadCandidateScorer &size = *chain[0], &aspect = *chain[1], &area = *chain[2], &balance = *chain[4],
                              &angle = *chain[6];

    EXPECT_EQ(size.score(rectCandidate(0, 0, 300, 200), ctx), 0.0);
    EXPECT_EQ(size.score(rectCandidate(0, 0, 301, 200), ctx), kQuadVeto);
    EXPECT_EQ(size.score(rectCandidate(0, 0, 300, 149), ctx), kQuadVeto);

    EXPECT_DOUBLE_EQ(aspect.score(rectCandidate(0, 0, 300, 200), ctx), 3.62507876435 / 0.1);
    EXPECT_DOUBLE_EQ(aspect.score(rectCandidate(0, 0, 320, 200), ctx), 3.62507876435 / 0.2);
    EXPECT_EQ(aspect.score(rectCandidate(0, 0, 350, 200), ctx), kQuadVeto);  // 1.75: off by 0.25
    QuadSearchContext unset = ctx;
    unset.expectedAspectRatio = -1.0;
    EXPECT_EQ(aspect.score(rectCandidate(0, 0, 350, 200), unset), 0.0);

    EXPECT_DOUBLE_EQ(area.score(rectCandidate(10, 10, 300, 200), ctx), 2.5 / 0.3);  // 60000 of 75000
    EXPECT_DOUBLE_EQ(area.score(rectCandidate(10, 10, 300, 250), ctx), 2.5 / 0.1);

    EXPECT_DOUBLE_EQ(balance.score(candidate({0, 0}, {300, 0}, {30, 200}, {270, 200}), ctx),
                     27.4109508643 * (0.8 + cv::norm(cv::Point2f(30, 200)) / cv::norm(cv::Point2f(30, 200))));
    EXPECT_EQ(balance.score(candidate({0, 0}, {300, 0}, {50, 200}, {250, 200}), ctx), kQuadVeto);  // 200 / 300
    // 216 / 300 = 0.72 passes, 204 / 300 = 0.68 does not.
    const double side = cv::norm(cv::Point2f(42, 200));
    EXPECT_DOUBLE_EQ(balance.score(candidate({0, 0}, {300, 0}, {42, 200}, {258, 200}), ctx),
                     27.4109508643 * (0.72 + side / side));
    EXPECT_EQ(balance.score(candidate({0, 0}, {300, 0}, {48, 200}, {252, 200}), ctx), kQuadVeto);

    EXPECT_NEAR(angle.score(rectCandidate(0, 0, 300, 200), ctx), 200.0, 1e-3);
    // Parallelogram with |cos| = 60 / sqrt(60^2 + 200^2) at every corner.
    const double c = 60.0 / std::hypot(60.0, 200.0);
    EXPECT_NEAR(angle.score(candidate({0, 0}, {300, 0}, {60, 200}, {360, 200}), ctx), 50.0 * (4.0 - 4.0 * c), 1e-3);
    EXPECT_EQ(angle.score(candidate({0, 0}, {300, 0}, {80, 200}, {380, 200}), ctx), kQuadVeto);  // cos 0.371
}

TEST(QuadCandidateScorerTest, EdgeSupportAndEnclosure) {
    const EdgeSupportScorer support(32.7546015271);
    const QuadCandidate rect = rectCandidate(0, 0, 300, 200);  // perimeter 1000
    const LineCandidate top = line(0, 0, 300, 0), bottomHalf = line(0, 200, 150, 200), left = line(0, 0, 0, 200);
    const LineCandidate offEdge = line(0, 203, 300, 203), beyond = line(-5, 200, 290, 200),
                        across = line(0, 0, 0, 100);
    // Lines along the top edge whose directions part from it by 0.09 and
    // 0.11 in y: within 0.1 a line counts.
    const LineCandidate slant = line(0, 0, 22, 2), steep = line(0, 0, 18, 2);
    // Lines along the bottom edge 2 and 2.3 pixels off it: within 2 a line
    // counts.
    const LineCandidate near = line(0, 202, 300, 202), nearish = line(0, 202.3f, 300, 202.3f);
    const struct {
        const char* name;
        std::vector<const LineCandidate*> horizontal, vertical;
        double expected;
    } cases[] = {
        {"650 of 1000", {&top, &bottomHalf}, {&left}, 32.7546015271 * 0.65 * 0.65},
        {"300 of 1000", {&top}, {}, 32.7546015271 * 0.09},
        {"3 pixels off and beyond the corner count nothing: exactly 15 %", {&offEdge, &beyond, &bottomHalf}, {},
         32.7546015271 * 0.15 * 0.15},
        {"below 15 %", {&offEdge, &beyond}, {&across}, kQuadVeto},
        {"a vertical line among the horizontal ones counts nothing", {&left}, {&across, &left},
         32.7546015271 * 0.09},
        {"a line 0.09 off the edge's direction counts", {&top, &bottomHalf, &slant}, {},
         32.7546015271 * std::pow(0.45 + std::hypot(22.0, 2.0) / 1000.0, 2)},
        {"a line 0.11 off does not", {&top, &bottomHalf, &steep}, {}, 32.7546015271 * 0.45 * 0.45},
        {"a line 2 pixels off the edge counts, 2.3 off does not", {&top, &near, &nearish}, {},
         32.7546015271 * 0.6 * 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuadSearchContext ctx;
        ctx.horizontal = c.horizontal, ctx.vertical = c.vertical;
        EXPECT_NEAR(support.score(rect, ctx), c.expected, 1e-4);
    }

    // Enclosure: lines before the top and left lines and from the bottom and
    // right lines on count as outside.
    std::vector<LineCandidate> hs, vs;
    for (std::uint32_t i = 0; i < 5; ++i) hs.push_back(line(0, float(i * 50), 300, float(i * 50), i));
    for (std::uint32_t i = 0; i < 4; ++i) vs.push_back(line(float(i * 80), 0, float(i * 80), 200, i));
    QuadSearchContext ctx;
    for (const LineCandidate& l : hs) ctx.horizontal.push_back(&l);
    for (const LineCandidate& l : vs) ctx.vertical.push_back(&l);
    ctx.buildRanks(hs.size(), vs.size());
    QuadCandidate c = rect;
    c.topLine = 1, c.bottomLine = 3, c.leftLine = 0, c.rightLine = 2;  // outside: 1 + 2 + 0 + 2
    EXPECT_DOUBLE_EQ(LineEnclosureScorer(1.0).score(c, ctx), 1.0 - 5.0 / 9.0);
    c.topLine = 4, c.bottomLine = 0, c.leftLine = 3, c.rightLine = 0;  // 4 + 5 + 3 + 4 > 9
    EXPECT_EQ(LineEnclosureScorer(1.0).score(c, ctx), 0.0);
}

TEST(QuadSearcherTest, SplitsSortsAndPrunesSegments) {
    const std::vector<cv::Vec4f> segments = {
        {500, 300, 100, 310},   // horizontal, reversed
        {100, 100, 500, 90},    // horizontal
        {50, 500, 45, 100},     // vertical, reversed, reaching far below every horizontal line
        {0, 0, 100, 60},        // 31 degrees: neither family
        {10, 10, 40, 10},       // too short
        {95, 95, 100, 305},     // vertical
        {500, 95, 505, 305},    // vertical
        {900, 100, 905, 700},   // vertical, reaching far below
        {800, 200, 1200, 205},  // horizontal, reaching far right of the remaining verticals
    };
    QuadSearcher::Families f = QuadSearcher::splitSegments(segments, 25.0, 0.06482f * 720);
    ASSERT_EQ(f.horizontal.size(), 3u);
    ASSERT_EQ(f.vertical.size(), 4u);
    // Sorted by mid y (95, 202.5, 305), numbered in arrival order.
    EXPECT_EQ(f.horizontal[0].index, 1u);
    EXPECT_EQ(f.horizontal[1].index, 2u);
    EXPECT_EQ(f.horizontal[2].index, 0u);
    EXPECT_EQ(f.horizontal[2].x1, 100.0f);
    EXPECT_EQ(f.horizontal[2].y1, 310.0f);
    EXPECT_FLOAT_EQ(f.horizontal[2].mid, 305.0f);
    EXPECT_NEAR(f.horizontal[2].dx, 400 / std::hypot(400.0, 10.0), 1e-5);
    EXPECT_NEAR(f.horizontal[2].dy, -10 / std::hypot(400.0, 10.0), 1e-5);
    EXPECT_NEAR(f.horizontal[2].absCos, 400 / std::hypot(400.0, 10.0), 1e-5);
    EXPECT_EQ(f.vertical[0].index, 0u);
    EXPECT_EQ(f.vertical[0].y1, 100.0f);
    EXPECT_EQ(f.vertical[0].x1, 45.0f);

    // The least length in a 1280 x 720 frame: 0.06482 of 720, 46.7 pixels.
    const QuadSearcher::Families lengths = QuadSearcher::splitSegments(
        {{0, 0, 50, 0}, {0, 10, 45, 10}}, 25.0, QuadSearcher::kMinLengthFraction * 720);
    ASSERT_EQ(lengths.horizontal.size(), 1u);
    EXPECT_EQ(lengths.horizontal[0].x2, 50.0f);

    QuadSearcher::prune(f, {1280, 720});
    // Horizontal lines span y 90 to 310 (with a tenth of the frame, 18 to 382).
    EXPECT_EQ(std::vector<int>({f.vertical[0].valid, f.vertical[1].valid, f.vertical[2].valid, f.vertical[3].valid}),
              std::vector<int>({0, 1, 1, 0}));
    // The remaining verticals span x 95 to 505 (with a tenth, 0 to 633).
    EXPECT_EQ(std::vector<int>({f.horizontal[0].valid, f.horizontal[1].valid, f.horizontal[2].valid}),
              std::vector<int>({1, 0, 1}));
}

std::vector<cv::Vec4f> rectangleSegments(float x, float y, float w, float h) {
    return {{x, y, x + w, y}, {x, y + h, x + w, y + h}, {x, y, x, y + h}, {x + w, y, x + w, y + h}};
}

TEST(QuadSearcherTest, FindsTheRectangleOfTheSegments) {
    const QuadSearcher searcher;
    const std::atomic<bool> running{false}, cancelled{true};
    const DocumentSpecification twin = kCard;
    const SearchWindows windows = makeSearchWindows(1, {1280, 720}, {1280, 720}, {&kCard, &twin});
    std::vector<cv::Vec4f> segments = rectangleSegments(200, 150, 800, 504);
    // A line of text inside the card.
    segments.push_back({300, 300, 700, 300});

    const QuadSearchResult found = searcher.search(segments, windows, running, nullptr);
    EXPECT_EQ(found.specification, &kCard);  // equal scores: the earlier window
    EXPECT_EQ(found.quadrangle, Quadrangle::fromPoints({200, 150}, {1000, 150}, {200, 654}, {1000, 654}));

    EXPECT_EQ(searcher.search(segments, windows, cancelled, nullptr).specification, nullptr);
    const std::vector<cv::Vec4f> oneHorizontal = {{200, 150, 1000, 150}, {200, 150, 200, 654}, {1000, 150, 1000, 654}};
    EXPECT_EQ(searcher.search(oneHorizontal, windows, running, nullptr).specification, nullptr);
    EXPECT_EQ(searcher.searchWindow(QuadSearcher::splitSegments(oneHorizontal, 25, 46), windows.windows[0], windows,
                                    running)
                  .score,
              -1.0);
    // Too small for the card's window (at least 456 x 288).
    EXPECT_EQ(searcher.search(rectangleSegments(400, 250, 400, 252), windows, running, nullptr).specification,
              nullptr);
    // A cheque-shaped rectangle is vetoed by the card's ratio.
    EXPECT_EQ(searcher.search(rectangleSegments(100, 150, 1000, 434), windows, running, nullptr).specification,
              nullptr);

    // A cluttered card: 35 lines of text longer than its top and bottom
    // edges. A window combines the 40 longest lines of a family, so the edges
    // still count; with 30 they would be dropped.
    std::vector<cv::Vec4f> cluttered = rectangleSegments(200, 150, 800, 504);
    for (int k = 0; k < 35; ++k) {
        const float reach = 0.5f * float(k + 1);
        cluttered.push_back({200 - reach, 190.0f + 12.0f * float(k), 1000 + reach, 190.0f + 12.0f * float(k)});
    }
    EXPECT_EQ(searcher.search(cluttered, windows, running, nullptr).quadrangle,
              Quadrangle::fromPoints({200, 150}, {1000, 150}, {200, 654}, {1000, 654}));

    // A tilted card whose upper-right corner lies above the frame: the frame
    // holds only the parts of its top and right edges below y = 1, and the
    // corner where they meet is searched up to 10 pixels outside the window.
    const struct {
        float cornerY;
        bool found;
    } corners[] = {{-9.0f, true}, {-11.0f, false}};
    for (const auto& c : corners) {
        SCOPED_TRACE(c.cornerY);
        const cv::Point2f ul(200, 60), ur(1000, c.cornerY);
        const cv::Point2f along = (ur - ul) / float(cv::norm(ur - ul));
        const cv::Point2f down = cv::Point2f(-along.y, along.x) * 504.0f;
        const cv::Point2f ll = ul + down, lr = ur + down;
        const cv::Point2f topCut = ul + (ur - ul) * ((ul.y - 1.0f) / (ul.y - ur.y));
        const cv::Point2f rightCut = ur + (lr - ur) * ((1.0f - ur.y) / (lr.y - ur.y));
        const std::vector<cv::Vec4f> clipped = {{ul.x, ul.y, topCut.x, topCut.y},
                                                {ll.x, ll.y, lr.x, lr.y},
                                                {ul.x, ul.y, ll.x, ll.y},
                                                {rightCut.x, rightCut.y, lr.x, lr.y}};
        const QuadSearchResult r = searcher.search(clipped, windows, running, nullptr);
        EXPECT_EQ(r.specification != nullptr, c.found);
        if (c.found) {
            EXPECT_NEAR(r.quadrangle.upperRight().y, c.cornerY, 1.0);
        }
    }

    // Debug drawing of the surviving lines.
    cv::Mat buffer(720, 1280, CV_8UC3, cv::Scalar::all(0));
    searcher.search(segments, windows, running, &buffer);
    EXPECT_EQ(buffer.at<cv::Vec3b>(150, 600), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(buffer.at<cv::Vec3b>(400, 200), cv::Vec3b(0, 255, 0));
}

}  // namespace
}  // namespace qzx
