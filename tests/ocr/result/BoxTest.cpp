/*
 * Checks Box arithmetic (union, intersection, containment, growth and overlap ratio) against
 * tables of hand-computed results. The pair operations run in both argument orders, so an
 * asymmetric result fails. PrintTo makes a failed comparison show the box's four numbers.
 */
#include "ocr/result/Box.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ocr {
// Has to stay outside the unnamed namespace: gtest finds it by argument-dependent lookup in the
// namespace of Box.
void PrintTo(const Box& b, std::ostream* os) { *os << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")"; }

namespace {

struct PairCase {
    Box a;
    Box b;
    Box expected;
};

TEST(BoxTest, UnionInEitherOrder) {
    const PairCase cases[] = {
        {Box{}, Box{5, 5, 10, 10}, Box{5, 5, 10, 10}},
        {Box{0, 0, 10, 10}, Box{20, 5, 10, 10}, Box{0, 0, 30, 15}},
        {Box{0, 0, 10, 10}, Box{2, 3, 4, 5}, Box{0, 0, 10, 10}},
        {Box{-1, -1, 4, 4}, Box{2, 2, 2, 2}, Box{-1, -1, 5, 5}},  // at (-1, -1) with a size: not empty
        {Box{}, Box{}, Box{}},
    };
    for (const PairCase& c : cases) {
        // Each order starts from a fresh copy, so the first union cannot affect the second.
        Box ab = c.a;
        Box ba = c.b;
        EXPECT_EQ(ab.unite(c.b), c.expected);
        EXPECT_EQ(ba.unite(c.a), c.expected);
    }
}

TEST(BoxTest, IntersectionInEitherOrder) {
    const PairCase cases[] = {
        {Box{0, 0, 10, 10}, Box{10, 0, 10, 10}, Box{}},  // touching edges: no area
        {Box{0, 0, 10, 10}, Box{5, 5, 10, 10}, Box{5, 5, 5, 5}},
        {Box{0, 0, 10, 10}, Box{2, 3, 4, 5}, Box{2, 3, 4, 5}},
        {Box{0, 0, 10, 10}, Box{0, 20, 10, 10}, Box{}},
        {Box{}, Box{0, 0, 10, 10}, Box{}},
    };
    for (const PairCase& c : cases) {
        EXPECT_EQ(Box::intersect(c.a, c.b), c.expected);
        EXPECT_EQ(Box::intersect(c.b, c.a), c.expected);
    }
}

TEST(BoxTest, Containment) {
    struct Case {
        Box inner;
        Box outer;
        bool inside;
    };
    // An empty box counts as inside, and an empty outer box contains the others. In the last row
    // the right edge is 30000 + 5000 = 35000, above 32767.
    const Case cases[] = {
        {Box{2, 2, 3, 3}, Box{0, 0, 10, 10}, true},
        {Box{0, 0, 10, 10}, Box{0, 0, 10, 10}, true},
        {Box{0, 0, 10, 10}, Box{2, 2, 3, 3}, false},
        {Box{5, 5, 10, 10}, Box{0, 0, 10, 10}, false},
        {Box{}, Box{0, 0, 10, 10}, true},
        {Box{0, 0, 10, 10}, Box{}, true},
        {Box{30000, 0, 5000, 1}, Box{0, 0, 32767, 2}, false},  // right edge beyond 16 bits
    };
    for (const Case& c : cases) EXPECT_EQ(Box::isInside(c.inner, c.outer), c.inside);
}

TEST(BoxTest, GrowthAndOverlapRatio) {
    // A quarter of each side is added at the left and top. For 20 the origin would move from 2 to
    // -3 and stops at 0, yet the size still becomes 25.
    EXPECT_EQ(Box::grownUpLeft(Box{2, 2, 20, 20}), (Box{0, 0, 25, 25}));
    EXPECT_EQ(Box::grownUpLeft(Box{100, 50, 8, 4}), (Box{98, 49, 10, 5}));

    EXPECT_FLOAT_EQ(Box::overlapRatio(Box{3, 3, 0, 5}, Box{4, 4, 7, 0}), 1.0f);
    // Shared area 50 over the joint area 100 + 100 - 50 = 150.
    EXPECT_FLOAT_EQ(Box::overlapRatio(Box{0, 0, 10, 10}, Box{5, 0, 10, 10}), 50.0f / 150.0f);
    EXPECT_FLOAT_EQ(Box::overlapRatio(Box{0, 0, 10, 10}, Box{20, 0, 10, 10}), 0.0f);
}

}  // namespace
}  // namespace ocr
