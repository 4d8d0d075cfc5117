#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "parsing/RecognizerDelegate.h"
#include "recognition/detectors/MrzLineSets.h"
#include "recognition/detectors/MrzZoneQuad.h"

namespace qzx {
namespace {

// A straight group of `count` characters 20 pixels apart starting at (x, y).
MrzTextLine row(std::size_t count, int x, int y, std::uint32_t firstMember = 0, float height = 24.0f) {
    MrzTextLine line;
    for (std::size_t i = 0; i < count; ++i)
        line.add(firstMember + std::uint32_t(i), {x + 20 * int(i), y}, height, 14.0f);
    return line;
}

std::vector<std::size_t> counts(const std::vector<MrzTextLine>& lines) {
    std::vector<std::size_t> out;
    for (const MrzTextLine& l : lines) out.push_back(l.count());
    return out;
}

TEST(MrzLineSets, ChoosesTwoLongOrThreeShortLines) {
    struct Case {
        const char* name;
        std::vector<std::size_t> lineCounts;
        bool chosen;
        std::vector<std::size_t> selected;
    };
    const Case cases[] = {
        {"two of 44", {44, 44}, true, {44, 44}},
        {"two of 30", {30, 30}, false, {30, 30}},
        {"three of 30", {30, 30, 30}, true, {30, 30, 30}},
        {"36 and 30 form a set that is not chosen", {36, 30}, false, {36, 30}},
        {"counts 8 apart never share a set", {44, 36}, false, {}},
        {"24 is no candidate", {24, 24}, false, {}},
        {"50 is no candidate", {50, 50}, false, {}},
        {"36 and 33", {36, 33}, true, {36, 33}},
    };
    for (const Case& c : cases) {
        std::vector<MrzTextLine> groups;
        std::uint32_t member = 0;
        for (std::size_t k = 0; k < c.lineCounts.size(); ++k) {
            groups.push_back(row(c.lineCounts[k], 100, 100 + 40 * int(k), member));
            member += std::uint32_t(c.lineCounts[k]);
        }
        const MrzLineSetChoice choice = chooseMrzLineSet(groups);
        EXPECT_EQ(choice.chosen, c.chosen) << c.name;
        EXPECT_EQ(counts(choice.selected), c.selected) << c.name;
        EXPECT_EQ(choice.lineCount, c.lineCounts.size()) << c.name;
    }
}

TEST(MrzLineSets, PiecesOfOneLineJoin) {
    // Two halves of a 44-character line, a single character far along it, and
    // one off its axis.
    std::vector<MrzTextLine> groups = {row(20, 100, 300, 0), row(22, 540, 300, 20)};
    MrzTextLine far;
    far.add(100, {1900, 302}, 24.0f, 14.0f);
    MrzTextLine off;
    off.add(101, {900, 420}, 24.0f, 14.0f);
    groups.push_back(far);
    groups.push_back(off);
    const MrzLineSetChoice choice = chooseMrzLineSet(groups);
    EXPECT_EQ(choice.lineCount, 2u);

    // Groups of very different character heights never join.
    const std::vector<MrzTextLine> mixed = {row(20, 100, 300, 0, 24.0f), row(22, 540, 300, 20, 11.0f)};
    EXPECT_EQ(chooseMrzLineSet(mixed).lineCount, 2u);
    const std::vector<MrzTextLine> similar = {row(20, 100, 300, 0, 24.0f), row(22, 540, 300, 20, 12.0f)};
    EXPECT_EQ(chooseMrzLineSet(similar).lineCount, 1u);

    // Two single characters stay apart.
    MrzTextLine a, b;
    a.add(0, {10, 10}, 24.0f, 14.0f);
    b.add(1, {30, 10}, 24.0f, 14.0f);
    EXPECT_EQ(chooseMrzLineSet({a, b}).lineCount, 2u);
}

TEST(MrzLineSets, ALoneCharacterJoinsALineWithin3Point5Degrees) {
    // A straight line of 20 characters about (290, 300) and one character
    // 1000 pixels along a direction 3.21 or 3.78 degrees off the line's.
    const struct {
        int y;
        bool aligns;
    } cases[] = {{356, true}, {366, false}, {244, true}, {234, false}};
    for (const auto& c : cases) {
        MrzTextLine line = row(20, 100, 300);
        MrzTextLine single;
        single.add(100, {1289, c.y}, 24.0f, 14.0f);
        bool neutral = true;
        EXPECT_EQ(mrzGroupsAlign(line, single, neutral), c.aligns) << c.y;
        EXPECT_FALSE(neutral);
    }
}

TEST(MrzLineSets, AngleBetweenDirections) {
    EXPECT_FLOAT_EQ(angleBetweenDirections({65536, 0}, {65536, 0}), 0.0f);
    EXPECT_FLOAT_EQ(angleBetweenDirections({65536, 0}, {-65536, 0}), 0.0f);
    EXPECT_NEAR(angleBetweenDirections({65536, 0}, {0, 65536}), 90.0f, 1e-4);
    EXPECT_NEAR(angleBetweenDirections({65536, 0}, {65413, 4011}), 3.509f, 2e-3);
}

class PointsDelegate : public RecognizerDelegate {
public:
    void onPointsDetection(const DisplayablePoints& p) override { shown.push_back(p); }
    std::vector<DisplayablePoints> shown;
};

TEST(MrzLineSets, SamplePointsShownOnlyForNineToThirtySixLines) {
    for (const auto& [lineCount, expectShown] : {std::pair{8, false}, std::pair{9, true}, std::pair{36, true},
                                                 std::pair{37, false}}) {
        MrzLineSetChoice choice;
        choice.selected = {row(44, 100, 100, 0), row(44, 100, 140, 44)};
        choice.lineCount = std::size_t(lineCount);
        PointsDelegate delegate;
        std::srand(4);
        showMrzZonePoints(choice, {1280, 720}, delegate);
        const int next = std::rand();
        std::srand(4);
        if (!expectShown) {
            EXPECT_TRUE(delegate.shown.empty()) << lineCount;
            EXPECT_EQ(next, std::rand()) << "no number drawn with " << lineCount << " lines";
            continue;
        }
        ASSERT_EQ(delegate.shown.size(), 1u) << lineCount;
        const DisplayablePoints& p = delegate.shown[0];
        EXPECT_EQ(p.detectionCode, 1);
        EXPECT_EQ(p.detectionStatus, 1);
        EXPECT_EQ(p.pointsFlag, 0);
        const int step1 = std::rand() % 4 + 5, step2 = std::rand() % 4 + 5;
        EXPECT_EQ(next, std::rand()) << "one number per line";
        const std::size_t expected = (43 / std::size_t(step1) + 1) + (43 / std::size_t(step2) + 1);
        ASSERT_EQ(p.points.size(), expected);
        EXPECT_EQ(p.points[0], cv::Point(100, 100));
        EXPECT_EQ(p.points[43 / std::size_t(step1) + 1], cv::Point(100, 140));
        EXPECT_EQ(p.points[1], cv::Point(100 + 20 * step1, 100));
    }
}

TEST(MrzZoneQuad, StraightRowsAreWidenedOnly) {
    std::vector<std::uint32_t> kept;
    const Quadrangle q = computeZoneQuad({row(44, 100, 200, 0), row(44, 100, 240, 44)}, &kept);
    EXPECT_EQ(q, Quadrangle({74, 188}, {986, 188}, {74, 252}, {986, 252}));
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{44, 44}));
}

TEST(MrzZoneQuad, StrayCharactersBeyondAGapAreCut) {
    struct Case {
        const char* name;
        std::vector<cv::Point> strays;
        bool empty;
    };
    const Case cases[] = {
        {"left", {{-300, 200}}, false},
        {"right", {{1500, 240}}, false},
    };
    for (const Case& c : cases) {
        MrzTextLine strays;
        for (const cv::Point& p : c.strays) strays.add(900, p, 24.0f, 14.0f);
        std::vector<std::uint32_t> kept;
        const Quadrangle q = computeZoneQuad({row(44, 100, 200, 0), row(44, 100, 240, 44), strays}, &kept);
        EXPECT_EQ(q, Quadrangle({74, 188}, {986, 188}, {74, 252}, {986, 252})) << c.name;
        EXPECT_EQ(kept, (std::vector<std::uint32_t>{44, 44, 0})) << c.name;
    }
    // Gaps on both sides leave 30 of 44 characters: no zone.
    MrzTextLine split;
    for (int i = 0; i < 7; ++i) split.add(std::uint32_t(i), {20 * i, 100}, 24.0f, 14.0f);
    for (int i = 0; i < 30; ++i) split.add(std::uint32_t(10 + i), {400 + 20 * i, 100}, 24.0f, 14.0f);
    for (int i = 0; i < 7; ++i) split.add(std::uint32_t(50 + i), {1300 + 20 * i, 100}, 24.0f, 14.0f);
    EXPECT_EQ(computeZoneQuad({split}), Quadrangle());
}

TEST(MrzZoneQuad, OrientedRectangleHasItsLongSideOnTop) {
    const Quadrangle wide = orientedQuadFromRect(cv::RotatedRect({500, 300}, {400, 100}, 0.0f));
    EXPECT_EQ(wide, Quadrangle({300, 250}, {700, 250}, {300, 350}, {700, 350}));
    const Quadrangle tall = orientedQuadFromRect(cv::RotatedRect({500, 300}, {100, 400}, 0.0f));
    EXPECT_GT(std::abs(tall.upperRight().x - tall.upperLeft().x) + std::abs(tall.upperRight().y - tall.upperLeft().y), 390);
    // A square takes the last of the four orderings.
    cv::Point2f c[4];
    const cv::RotatedRect square({50, 50}, {20, 20}, 0.0f);
    square.points(c);
    const Quadrangle s = orientedQuadFromRect(square);
    EXPECT_EQ(s, Quadrangle::fromPoints(cv::Point(c[3]), cv::Point(c[0]), cv::Point(c[2]), cv::Point(c[1])));
}

// Outline corners within half a pixel (the centres are whole pixels).
void expectOutline(const std::optional<QuadPoints>& outline, const QuadPoints& expected, const char* name) {
    ASSERT_TRUE(outline.has_value()) << name;
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR((*outline)[k].x, expected[k].x, 0.5) << name << " corner " << k;
        EXPECT_NEAR((*outline)[k].y, expected[k].y, 0.5) << name << " corner " << k;
    }
}

TEST(MrzZoneQuad, OutlineFollowsTheLinesInPerspective) {
    const Quadrangle zone({74, 188}, {986, 188}, {74, 252}, {986, 252});
    // Square on: the centres' span (100 to 960 across, 200 to 240 down)
    // widened by 3 % of its length at each end and 30 % of its height above
    // and below: the zone quadrangle itself.
    expectOutline(
        zoneOutlineInPerspective({row(44, 100, 200, 0), row(44, 100, 240, 44)}, zone),
        {cv::Point2f(74.2f, 188), cv::Point2f(985.8f, 188), cv::Point2f(74.2f, 252), cv::Point2f(985.8f, 252)},
        "square on");
    // The second line rises by 10 pixels along its length, as on a document
    // tilted away on its right: at each end the outline is as high as the
    // lines are apart there (40.3 at the left end, 29.7 at the right).
    MrzTextLine rising;
    for (int i = 0; i < 44; ++i)
        rising.add(std::uint32_t(44 + i), {100 + 20 * i, int(std::lround(240.0 - 10.0 * i / 43.0))}, 24.0f, 14.0f);
    expectOutline(zoneOutlineInPerspective({row(44, 100, 200, 0), rising}, zone),
                  {cv::Point2f(74.2f, 187.91f), cv::Point2f(985.8f, 191.09f), cv::Point2f(74.2f, 252.39f),
                   cv::Point2f(985.8f, 238.61f)},
                  "rising");
    // A stray one character beyond the end of one of two lines is not part
    // of the zone: the lines' common ends are.
    MrzTextLine withStray = row(44, 100, 200, 0);
    withStray.add(900, {980, 200}, 24.0f, 14.0f);
    expectOutline(
        zoneOutlineInPerspective({withStray, row(44, 100, 240, 44)}, zone),
        {cv::Point2f(74.2f, 188), cv::Point2f(985.8f, 188), cv::Point2f(74.2f, 252), cv::Point2f(985.8f, 252)},
        "stray beside two lines");
    // Of three lines the middle ends count: one line with a stray, another
    // without its last character.
    const Quadrangle three({74, 168}, {986, 168}, {74, 252}, {986, 252});
    MrzTextLine shorter = row(43, 100, 240, 88);
    MrzTextLine longer = row(44, 100, 180, 0);
    longer.add(901, {980, 180}, 24.0f, 14.0f);
    expectOutline(
        zoneOutlineInPerspective({longer, row(44, 100, 210, 44), shorter}, three),
        {cv::Point2f(74.2f, 162), cv::Point2f(985.8f, 162), cv::Point2f(74.2f, 258), cv::Point2f(985.8f, 258)},
        "three lines");
    // One line gives no outline.
    EXPECT_FALSE(zoneOutlineInPerspective({row(44, 100, 200, 0)}, zone).has_value());
}

TEST(MrzZoneQuad, CoincidentCentresGiveADegenerateZone) {
    MrzTextLine same;
    for (int i = 0; i < 30; ++i) same.add(std::uint32_t(i), {50, 50}, 24.0f, 14.0f);
    EXPECT_TRUE(computeZoneQuad({same}).isEmpty());
}

}  // namespace
}  // namespace qzx
