/*
 * Checks the counted handles and the bit containers at their edges: ownership counts, word
 * boundaries, padding bits, empty ranges and requests past the end. The handle tests follow
 * lifetime through a probe whose destructor bumps a counter outside the object, so the reported
 * count can be compared with what was really destroyed. The bit tests set known positions and read
 * them back through the accessors and, in places, through the raw 32-bit words, which pins down
 * the layout as well as the round trip. Requests out of range should give a failed result, a false
 * bit or a bounded position.
 */
#include "barcode/common/BitGrid.h"
#include "barcode/common/BitReader.h"
#include "barcode/common/BitRow.h"
#include "barcode/common/CountedArrays.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace qzx::barcode;

namespace {

// The destructor writes through the caller's pointer, so the counter must still exist when the
// last holder lets go.
struct Probe : CountedObject {
    explicit Probe(int* destroyed) : destroyed(destroyed) {}
    ~Probe() override { ++*destroyed; }
    int* destroyed;
};

TEST(CountedHandleTest, LastHolderDestroysAndSelfAssignmentKeepsTheObject) {
    int destroyed = 0;
    CountedHandle<Probe> a(new Probe(&destroyed));
    EXPECT_EQ(a->count(), 1u);
    {
        CountedHandle<Probe> b = a;
        EXPECT_EQ(a->count(), 2u);
        CountedHandle<Probe>& alias = b;
        b = alias;  // self-assignment
        EXPECT_EQ(a->count(), 2u);
        CountedHandle<CountedObject> base = b;  // converting copy shares the object
        EXPECT_EQ(a->count(), 3u);
        // The move hands over b's share without another retain, so the three holders are now a,
        // base and moved.
        CountedHandle<Probe> moved = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->count(), 3u);
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(a->count(), 1u);

    int otherDestroyed = 0;
    a = CountedHandle<Probe>(new Probe(&otherDestroyed));  // the old target goes
    EXPECT_EQ(destroyed, 1);
    // Handle a is declared before otherDestroyed and so outlives it. It has to let go here, or its
    // probe would later count into a dead variable.
    a.reset();
    EXPECT_EQ(otherDestroyed, 1);
}

TEST(CountedHandleTest, PinnedCountNeverFreesTheObject) {
    int destroyed = 0;
    Probe* raw = new Probe(&destroyed);
    raw->retain();
    raw->pin();
    // One retain against a thousand releases would take an ordinary count past zero; a pinned
    // count stays put in both directions.
    for (int i = 0; i < 1000; ++i) raw->release();
    raw->retain();
    EXPECT_EQ(raw->count(), CountedObject::kPinned);
    EXPECT_EQ(destroyed, 0);
    delete raw;
    EXPECT_EQ(destroyed, 1);
}

TEST(CountedHandleTest, HandlesSharedBetweenThreadsKeepAnExactCount) {
    int destroyed = 0;
    CountedHandle<Probe> shared(new Probe(&destroyed));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!go.load()) {
            }
            for (int i = 0; i < 50000; ++i) {
                // Two retains and two releases per pass make 400000 of each over the four threads.
                // A lost update would leave a count other than 1 or destroy the probe early.
                CountedHandle<Probe> copy = shared;
                CountedHandle<Probe> second = copy;
                copy.reset();
            }
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared->count(), 1u);
    EXPECT_EQ(destroyed, 0);
    shared.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(BitRowTest, ClearRangeCases) {
    BitRow empty(0);
    EXPECT_EQ(empty.wordCount(), 0u);
    EXPECT_TRUE(empty.isClear(0, 0).value());
    EXPECT_FALSE(empty.isClear(0, 1).ok());

    struct Case {
        uint64_t setBit;
        uint64_t start, end;
        bool ok, clear;
    };
    const Case cases[] = {
        {32, 0, 32, true, true},   // ends on a word boundary: nothing of the second word
        {31, 0, 32, true, false},
        {31, 31, 31, true, true},  // empty range
        {40, 33, 40, true, true},
        {40, 33, 41, true, false},
        {70, 5, 3, false, false},  // end before start
        {70, 60, 101, false, false},  // past the row
        {0, 1, 100, true, true},
        {99, 64, 100, true, false},
    };
    for (const Case& c : cases) {
        BitRow row(100);
        row.set(c.setBit);
        // The range is half-open: with bit 40 set, 33..40 is clear but 33..41 is not.
        const Result<bool> r = row.isClear(c.start, c.end);
        EXPECT_EQ(r.ok(), c.ok) << c.start << ".." << c.end;
        if (c.ok) {
            EXPECT_EQ(r.value(), c.clear) << c.start << ".." << c.end;
        }
    }
}

TEST(BitRowTest, ReverseMirrorsAndKeepsTheWords) {
    BitRow row(33);
    row.set(0);
    row.set(5);
    // Position i moves to 32 - i, so 0 goes to 32 and 5 to 27. Mirroring the two whole words alone
    // would leave every bit off by the 31 padding bits.
    row.reverse();
    EXPECT_EQ(row.wordCount(), 2u);
    EXPECT_TRUE(row.get(32));
    EXPECT_TRUE(row.get(27));
    EXPECT_FALSE(row.get(0));
    row.clear();
    row.set(32);
    row.reverse();
    EXPECT_TRUE(row.get(0));
    EXPECT_FALSE(row.get(32));
}

TEST(BitRowTest, AccessOutsideTheRowIsBounded) {
    BitRow row(40);
    // Bit 40 does have storage, as bit 8 of the second word, so an unchecked write would show up
    // in words()[1] below.
    row.set(40);  // ignored
    row.set(1000);
    EXPECT_FALSE(row.get(40));
    EXPECT_FALSE(row.get(UINT64_MAX));
    EXPECT_EQ(row.words()[1], 0u);

    row.set(3);
    row.set(35);
    EXPECT_EQ(row.nextSet(0), 3u);
    EXPECT_EQ(row.nextSet(4), 35u);
    EXPECT_EQ(row.nextSet(36), 40u);  // none: the row size
    EXPECT_EQ(row.nextClear(3), 4u);
    EXPECT_EQ(row.nextClear(500), 40u);
    for (uint64_t i = 0; i < 40; ++i) row.set(i);
    EXPECT_EQ(row.nextClear(0), 40u);  // padding bits of the last word are not positions
}

TEST(BitGridTest, LayoutAndFillRegion) {
    BitGrid grid(3);
    EXPECT_EQ(grid.wordCount(), 1u);
    // Rows follow one another without padding, so (2, 2) is bit 2 * 3 + 2 = 8.
    grid.set(2, 2);
    EXPECT_EQ(grid.words()[0], 1u << 8);

    BitGrid rect(37, 5);
    EXPECT_EQ(rect.wordCount(), (37u * 5 + 31) / 32);
    EXPECT_TRUE(rect.fillRegion(30, 3, 7, 2).ok());  // ends exactly at the edges
    EXPECT_TRUE(rect.get(36, 4));
    EXPECT_TRUE(rect.get(30, 3));
    EXPECT_FALSE(rect.get(29, 3));
    // Kept to show that a refused fill changes nothing, not even the part that would have fitted.
    const std::vector<uint32_t> before = rect.words();
    EXPECT_FALSE(rect.fillRegion(31, 3, 7, 2).ok());  // one module further
    EXPECT_FALSE(rect.fillRegion(30, 4, 7, 2).ok());
    EXPECT_FALSE(rect.fillRegion(0, 0, 0, 2).ok());
    EXPECT_FALSE(rect.fillRegion(-1, 0, 2, 2).ok());
    EXPECT_EQ(rect.words(), before);

    EXPECT_FALSE(rect.get(-1, 0));
    EXPECT_FALSE(rect.get(37, 0));
    EXPECT_FALSE(rect.get(0, 5));
    rect.set(37, 0);  // would be bit (0, 1) if unchecked
    EXPECT_FALSE(rect.get(0, 1));

    BitGrid huge(UINT64_MAX, 3);  // cannot be held: empty
    EXPECT_EQ(huge.width(), 0u);
    EXPECT_FALSE(huge.get(5, 1));
}

TEST(BitGridTest, RowBitsAndRunEndsAcrossWords) {
    // Rows of 37 bits: row 1 starts at bit 37, word 1 at bit 32.
    BitGrid grid(37, 3);
    grid.setRowBits(28, 0, 0xffu, 8);           // bits 28..35: across the first word boundary
    // Bit 0 of the value lands on the given x and higher bits go to the right.
    grid.setRowBits(33, 1, 0b1011u, 4);         // clipped at 37: pixels 33, 34, 36
    grid.setRowBits(34, 2, 0xffffffffu, 32);    // only 34..36 exist
    grid.setRowBits(35, 1, 0xffu, 0);           // nothing
    // Without the bounds check, x = 37 in row 1 would be bit 74, the first pixel of row 2.
    grid.setRowBits(37, 1, 0xffu, 8);           // outside
    grid.setRowBits(30, 0, 0b100u, 3);          // ORs with what is set
    for (int x = 0; x < 37; ++x) {
        EXPECT_EQ(grid.get(x, 0), x >= 28 && x <= 35) << x;
        EXPECT_EQ(grid.get(x, 1), x == 33 || x == 34 || x == 36) << x;
        EXPECT_EQ(grid.get(x, 2), x >= 34) << x;
    }
    EXPECT_EQ(grid.words()[0], 0xf0000000u);
    EXPECT_EQ(grid.words()[1], 0xfu);  // row 1's bits lie in word 2
    // Pixel 33 of row 1 is bit 37 + 33 = 70, which is bit 6 of word 2.
    EXPECT_EQ(grid.words()[2], (1u << 6) | (1u << 7) | (1u << 9));

    // The expected position is the first one at or after from whose bit differs from value, or end
    // if there is none. From 29 the set run goes on to 35, yet an end of 32 gives 32.
    struct Case {
        uint64_t from, end;
        bool value;
        uint64_t expected;
    };
    for (const Case& c : {Case{0, 37, false, 28}, Case{28, 37, true, 36}, Case{36, 37, false, 37},
                          Case{29, 32, true, 32}, Case{37, 74, false, 70}, Case{70, 74, true, 72},
                          Case{72, 74, false, 73}, Case{0, 0, false, 0}, Case{74, 111, false, 108}}) {
        EXPECT_EQ(grid.runEnd(c.from, c.end, c.value), c.expected) << c.from << " " << c.value;
    }
}

TEST(BitReaderTest, ReadsMostSignificantFirstAndRefusesOverreads) {
    auto bytes = makeCounted<ByteArray>(std::vector<uint8_t>{0xA5, 0x3C, 0xFF, 0x00, 0x81});
    BitReader reader(bytes);
    EXPECT_EQ(reader.readBits(3).value(), 0x5u);  // 101
    const Result<uint32_t> word = reader.readBits(32);
    ASSERT_TRUE(word.ok());
    // Remaining bits of 0xA5 (00101), then 0x3C 0xFF 0x00, then the top 3 of 0x81 (100).
    EXPECT_EQ(word.value(), (0x05u << 27) | (0x3Cu << 19) | (0xFFu << 11) | (0x00u << 3) | 0x4u);
    EXPECT_EQ(reader.available(), 5);
    EXPECT_EQ(reader.byteOffset(), 4);
    EXPECT_EQ(reader.bitOffset(), 3);
    EXPECT_FALSE(reader.readBits(6).ok());
    EXPECT_EQ(reader.available(), 5);  // nothing consumed
    EXPECT_EQ(reader.readBits(0).value(), 0u);
    EXPECT_EQ(reader.readBits(5).value(), 0x01u);
    EXPECT_EQ(reader.available(), 0);

    BitReader fresh(bytes);
    // All 40 bits are still unread here, so 33 is refused for exceeding a 32-bit result, not for
    // lack of data.
    EXPECT_FALSE(fresh.readBits(33).ok());
    EXPECT_FALSE(fresh.readBits(-1).ok());
    // A null handle makes a reader with no bits, so even one bit is refused.
    BitReader none(ByteArrayHandle{});
    EXPECT_FALSE(none.readBits(1).ok());
}

}  // namespace
