/*
 * Drives the arena allocator through a mapper that counts system calls and can refuse them.
 * Callers hold records whose data pointer may change: between passes the arena may compact or move
 * to a new place, but from beginRun to endRun blocks stay where they are. A request the arena
 * cannot take then gets a mapping of its own, and the recorded peak lets a later pass fit into the
 * arena. Allocator, mapper and log sink are process-wide, so the fixture resets them around each
 * test.
 */
#include "core/runtime/Allocator.h"
#include "core/runtime/Log.h"
#include "core/runtime/MemoryMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace {

namespace alloc = qzx::allocator;
using alloc::Block;

// As integers, addresses can be tested for alignment and sorted across separate blocks.
std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool allBytes(const std::uint8_t* p, size_t n, std::uint8_t v) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

// Covers the requested size, not the rounded one. It doubles as a check that the memory is
// writable, since a protected page would crash the test.
void fill(Block* b, std::uint8_t v) { std::memset(b->data, v, b->size); }

// Forwards to the system, counting every call. A hinted mapping is placed
// exactly at the hint or fails (so tests know where growth lands), and
// `refuse` can make any mapping fail with ENOMEM.
class TestMapper final : public qzx::MemoryMapper {
public:
    int maps = 0, protects = 0, advises = 0, unmaps = 0;
    // Hints and accesses are noted before the refusal check, so refused requests appear here too,
    // while mapped holds successes only.
    std::vector<void*> hints;
    std::vector<std::pair<void*, size_t>> mapped, unmapped;
    std::vector<qzx::MemoryAccess> accesses;
    // An empty function refuses nothing.
    std::function<bool(void* hint, size_t length)> refuse;

    // Tests compare this figure before and after a step to prove that the step made no system
    // call.
    int calls() const { return maps + protects + advises + unmaps; }

    void* map(void* hint, size_t length, qzx::MemoryAccess access, int& error) override {
        // Counted before a refusal, so a failed attempt also shows up in calls().
        ++maps;
        hints.push_back(hint);
        accesses.push_back(access);
        if (refuse && refuse(hint, length)) {
            error = ENOMEM;
            return nullptr;
        }
        void* p;
        if (hint) {
            const int prot = access == qzx::MemoryAccess::ReadWrite ? PROT_READ | PROT_WRITE : PROT_NONE;
            // MAP_FIXED_NOREPLACE fails when the range is occupied. Plain MAP_FIXED would silently
            // replace whatever is mapped there.
            p = ::mmap(hint, length, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            if (p == MAP_FAILED) {
                error = errno;
                return nullptr;
            }
            if (p != hint) {  // kernels that ignore the flag
                ::munmap(p, length);
                // The same error a kernel that knows the flag reports for an occupied range, so
                // callers see one behaviour.
                error = EEXIST;
                return nullptr;
            }
        } else {
            p = qzx::systemMemoryMapper().map(nullptr, length, access, error);
        }
        if (p) mapped.push_back({p, length});
        return p;
    }
    bool protect(void* address, size_t length, qzx::MemoryAccess access, int& error) override {
        ++protects;
        return qzx::systemMemoryMapper().protect(address, length, access, error);
    }
    void adviseWillNeed(void* address, size_t length) override {
        ++advises;
        qzx::systemMemoryMapper().adviseWillNeed(address, length);
    }
    bool unmap(void* address, size_t length) override {
        ++unmaps;
        unmapped.push_back({address, length});
        return qzx::systemMemoryMapper().unmap(address, length);
    }
};

// Hints are how the arena asks for space next to itself, so refusing them leaves it unable to grow
// in place.
bool refuseHinted(void* hint, size_t) { return hint != nullptr; }

class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Memory left from earlier use is released first, through the mapper that was installed
        // then, not through the new one.
        alloc::shutdown();
        qzx::setMemoryMapper(&mapper_);
        qzx::setLogSink([this](int, const std::string&, const std::string& message) { logged_.push_back(message); });
    }
    void TearDown() override {
        // Shutdown has to come while mapper_ is still installed, so that the unmapping goes
        // through it. Mapper and sink are detached afterwards because both refer to this fixture,
        // which is about to be destroyed.
        alloc::shutdown();
        qzx::setMemoryMapper(nullptr);
        qzx::setLogSink(nullptr);
    }

    TestMapper mapper_;
    std::vector<std::string> logged_;
};

TEST_F(AllocatorTest, BlocksAreRoundedTo64BytesAndAligned) {
    Block* a = alloc::allocate(100);
    Block* b = alloc::allocate(100);
    // 100 rounds up to 128, so two blocks use 256 bytes and lie 128 apart.
    EXPECT_EQ(alloc::stats().used, 256u);
    EXPECT_EQ(b->data - a->data, 128);
    // The first request commits one 512 KiB step, mapped readable and writable.
    EXPECT_EQ(alloc::stats().committed, 0x80000u);
    EXPECT_EQ(alloc::arenaEnd(), alloc::stats().base + 0x80000);
    EXPECT_EQ(mapper_.maps, 1);

    std::uint64_t used = 256;
    std::vector<Block*> blocks{a, b};
    for (std::uint32_t size : {0u, 1u, 63u, 64u, 65u, 1000u, 4096u, 70000u}) {
        Block* h = alloc::allocate(size);
        EXPECT_TRUE(h->inArena());
        // The record keeps the size asked for; only the accounting in stats().used is rounded. A
        // request for 0 bytes also gets a real record.
        EXPECT_EQ(h->size, size);
        EXPECT_EQ(addr(h->data) % 64, 0u) << size;
        used += alloc::round64(size);
        blocks.push_back(h);
    }
    EXPECT_EQ(alloc::stats().used, used);
    EXPECT_EQ(alloc::stats().blockCount, blocks.size());
    // Taken by reference because deallocate points the caller's handle at nullBlock.
    for (Block*& h : blocks) alloc::deallocate(h);
    EXPECT_EQ(alloc::stats().used, 0u);
    // Records are not given up with their memory: each one waits on a free list to be used again.
    EXPECT_EQ(alloc::stats().freeHandleCount, blocks.size());
}

// The rounded sizes are 1024, 2048 and 3008. Freeing the first two leaves gaps in front of c, so
// the address of a new block tells which gap, or the tail, was chosen.
TEST_F(AllocatorTest, ExactFitThenBestFitThenTail) {
    Block* a = alloc::allocate(1000);
    Block* b = alloc::allocate(2000);
    Block* c = alloc::allocate(3000);
    std::uint8_t* aData = a->data;
    std::uint8_t* bData = b->data;
    const int calls = mapper_.calls();

    alloc::deallocate(a);
    EXPECT_EQ(a, &alloc::nullBlock);
    Block* exact = alloc::allocate(1024);  // exactly the freed block's rounded size
    EXPECT_EQ(exact->data, aData);

    alloc::deallocate(b);
    // 1500 rounds to 1536, which leaves 512 of the 2048 bytes. The next request, 600, rounds to
    // 640 and no longer fits there.
    Block* smaller = alloc::allocate(1500);  // leftover 512 in the gap beats the tail's
    EXPECT_EQ(smaller->data, bData);
    Block* tooBig = alloc::allocate(600);  // the 512 left in the gap are too few: the tail
    EXPECT_EQ(tooBig->data, c->data + 3008);
    EXPECT_EQ(mapper_.calls(), calls);  // all from committed memory
    for (Block** p : {&c, &exact, &smaller, &tooBig}) alloc::deallocate(*p);
}

TEST_F(AllocatorTest, FragmentedArenaCompactsOnlyWhileNoPassRuns) {
    for (bool pass : {false, true}) {
        SCOPED_TRACE(pass ? "during a pass" : "between passes");
        // Starts both rounds with an empty arena, so that eight blocks of 64 KiB fill the first
        // 512 KiB step exactly.
        alloc::shutdown();
        std::vector<Block*> blocks;
        for (int i = 0; i < 8; ++i) {
            blocks.push_back(alloc::allocate(0x10000));
            fill(blocks.back(), std::uint8_t(i + 1));
        }
        ASSERT_EQ(alloc::stats().committed, 0x80000u);  // exactly full
        // Frees every second block: 256 KiB are free in total, but no gap is larger than 64 KiB,
        // half of what is requested below.
        for (int i : {1, 3, 5, 7}) alloc::deallocate(blocks[i]);
        std::vector<std::uint8_t*> before;
        for (int i : {0, 2, 4, 6}) before.push_back(blocks[i]->data);
        const std::uint8_t* base = alloc::stats().base;
        const int calls = mapper_.calls();

        if (pass) alloc::beginRun();
        Block* big = alloc::allocate(0x20000);  // fits the free total, no single gap
        // Written before the other blocks are checked, so that an overlap would destroy their
        // bytes and be noticed.
        fill(big, 0xEE);
        for (int k = 0; k < 4; ++k) {
            // blocks[2k] was filled with 2k + 1, its index plus one.
            Block* kept = blocks[2 * k];
            EXPECT_TRUE(allBytes(kept->data, kept->size, std::uint8_t(2 * k + 1)));
            if (pass) {
                EXPECT_EQ(kept->data, before[k]);  // nothing moves under a pass
            } else {
                EXPECT_EQ(kept->data, base + 0x10000 * k);  // slid down to the base
            }
        }
        if (pass) {
            alloc::endRun();
        } else {
            // The four kept blocks now fill the first 0x40000 bytes, and the new block starts
            // right behind them. Compaction only moves bytes, hence no system call.
            EXPECT_EQ(big->data, base + 0x40000);
            EXPECT_EQ(mapper_.calls(), calls);
        }
        alloc::deallocate(big);
        for (int i : {0, 2, 4, 6}) alloc::deallocate(blocks[i]);
    }
}

TEST_F(AllocatorTest, PassPeakSizesTheNextPass) {
    mapper_.refuse = refuseHinted;  // nothing can be placed next to the arena
    Block* a = alloc::allocate(1000);
    fill(a, 0x3C);

    alloc::beginRun();
    // Larger than the whole 512 KiB arena. Growing in place is refused and moving is ruled out by
    // the pass, which leaves a separate mapping.
    Block* big = alloc::allocate(600000);
    EXPECT_FALSE(big->inArena());
    EXPECT_EQ(addr(big->data) % 64, 0u);
    // 37 * 16384 = 606208 is the first multiple of 16 KiB that holds 600000 bytes.
    EXPECT_EQ(big->mappingEnd - big->data, 606208);  // rounded to 16 KiB
    fill(big, 0x77);
    // The arena that would have held it: reservation + size - largest gap.
    EXPECT_EQ(alloc::stats().peak, 0x80000u + 600000u - (0x80000u - 1024u));
    // Saved now, because deallocate replaces the handle and its data pointer is out of reach
    // afterwards.
    std::uint8_t* bigData = big->data;
    alloc::deallocate(big);
    ASSERT_FALSE(mapper_.unmapped.empty());
    EXPECT_EQ(mapper_.unmapped.back(), std::make_pair(static_cast<void*>(bigData), size_t(606208)));
    alloc::endRun();

    // The next first pass grows the reservation to the peak; from then on the
    // same pass needs no system call at all.
    alloc::beginRun();
    // The peak was 600000 + 1024 = 601024 bytes, which rounds up to two steps of 512 KiB.
    EXPECT_EQ(alloc::stats().reserved, 0x100000u);
    EXPECT_EQ(alloc::stats().committed, 0x100000u);
    // Growth next to the arena is still refused, so the arena had to be replaced; the live block's
    // bytes must come along.
    EXPECT_TRUE(allBytes(a->data, a->size, 0x3C));
    const int calls = mapper_.calls();
    for (int i = 0; i < 100; ++i) {
        Block* again = alloc::allocate(600000);
        EXPECT_TRUE(again->inArena());
        alloc::deallocate(again);
    }
    EXPECT_EQ(mapper_.calls(), calls);
    alloc::endRun();
    alloc::deallocate(a);
}

TEST_F(AllocatorTest, GrowthDuringPassNeverSlidesTheArena) {
    Block* a = alloc::allocate(1000);
    fill(a, 0x42);
    const alloc::Stats s = alloc::stats();
    // The first address past the reservation, where growth in place would have to be mapped.
    // Refusing this one hint leaves the other routes open.
    std::uint8_t* behind = const_cast<std::uint8_t*>(s.base) + s.reserved;
    mapper_.refuse = [behind](void* hint, size_t) { return hint == behind; };  // behind the arena is taken

    alloc::beginRun();
    std::uint8_t* pinned = a->data;
    // Drops the hints from setting up the arena, so the loop below sees those of this one
    // allocation.
    mapper_.hints.clear();
    Block* big = alloc::allocate(700000);
    EXPECT_EQ(a->data, pinned);
    EXPECT_TRUE(allBytes(a->data, a->size, 0x42));
    EXPECT_FALSE(big->inArena());
    // Space in front of the arena is not even asked for: taking it would
    // slide the blocks the pass is writing to.
    for (void* hint : mapper_.hints) EXPECT_TRUE(hint == nullptr || hint == behind);
    alloc::endRun();
    alloc::deallocate(big);

    // Between passes the arena may move; blocks keep their bytes.
    Block* c = alloc::allocate(700000);
    EXPECT_TRUE(c->inArena());
    EXPECT_TRUE(allBytes(a->data, a->size, 0x42));
    fill(c, 1);
    alloc::deallocate(c);
    alloc::deallocate(a);
}

TEST_F(AllocatorTest, ReserveGrowthFigureAndRefusedSizes) {
    EXPECT_TRUE(alloc::reserve(1000000));  // 1,050,000 rounded up to three 512 KiB steps
    EXPECT_EQ(alloc::stats().reserved, 1572864u);
    // Reserving takes address space without access rights; memory is committed when blocks need
    // it.
    EXPECT_EQ(alloc::stats().committed, 0u);
    ASSERT_EQ(mapper_.maps, 1);
    EXPECT_EQ(mapper_.accesses[0], qzx::MemoryAccess::None);
    EXPECT_EQ(mapper_.mapped[0].second, 1572864u);

    const int calls = mapper_.calls();
    EXPECT_TRUE(alloc::reserve(500000));
    // 1497965 * 1.05 is 1572863.25, just below the 1572864 bytes reserved, so nothing has to be
    // mapped.
    EXPECT_TRUE(alloc::reserve(1497965));  // 105 % still within the reservation
    EXPECT_EQ(mapper_.calls(), calls);

    // 105 % of this does not fit 32 bits: refused, not wrapped to a small size.
    logged_.clear();
    // 105 % is 4305000000; cut to 32 bits that would be 10032704, and the call would succeed with
    // far too little space.
    EXPECT_FALSE(alloc::reserve(4100000000u));
    EXPECT_EQ(mapper_.calls(), calls);
    EXPECT_EQ(logged_.size(), 1u);
    EXPECT_EQ(alloc::stats().reserved, 1572864u);

    // A refused mapping is logged the way the arena reports it and leaves no reservation.
    alloc::shutdown();
    mapper_.refuse = [](void*, size_t) { return true; };
    logged_.clear();
    EXPECT_FALSE(alloc::reserve(1000000));
    // 12 is ENOMEM on Linux, the error the test mapper sets when it refuses.
    EXPECT_EQ(logged_, std::vector<std::string>{"mmap(64) error 12"});
    EXPECT_EQ(alloc::stats().reserved, 0u);
}

TEST_F(AllocatorTest, ReserveWithLiveBlocksKeepsThemWritable) {
    mapper_.refuse = refuseHinted;  // growth in place is impossible: the arena must move
    Block* a = alloc::allocate(100000);
    fill(a, 0x5A);
    std::uint8_t* old = a->data;
    const std::uint64_t committed = alloc::stats().committed;

    ASSERT_TRUE(alloc::reserve(8u << 20));
    EXPECT_EQ(alloc::stats().reserved, 17u * 0x80000u);  // 105 % of 8 MiB, rounded up to 512 KiB steps
    // The larger reservation does not commit more: the committed amount is carried over to the new
    // place.
    EXPECT_EQ(alloc::stats().committed, committed);
    EXPECT_NE(a->data, old);
    EXPECT_TRUE(allBytes(a->data, a->size, 0x5A));
    fill(a, 0x11);  // still writable at its new place
    Block* b = alloc::allocate(300000);
    EXPECT_TRUE(b->inArena());
    fill(b, 0x22);

    // While a pass runs, reserving cannot move anything and fails instead.
    alloc::beginRun();
    std::uint8_t* pinned = a->data;
    // 105 % of 64 MiB is beyond the 8.5 MiB reserved. With hinted growth refused, the arena would
    // have to move, which the running pass forbids.
    EXPECT_FALSE(alloc::reserve(64u << 20));
    EXPECT_EQ(a->data, pinned);
    alloc::endRun();
    EXPECT_TRUE(allBytes(a->data, a->size, 0x11));
    alloc::deallocate(a);
    alloc::deallocate(b);
}

// Follows one handle through growth in place, a move within the arena, shrinking, and growth in a
// separate mapping. The point in each step is whether address, record, contents and keep survive.
// nullBlock is a shared sentinel that stands for no block, so no operation may write to it.
TEST_F(AllocatorTest, ReallocateShrinkAndTheEmptyHandle) {
    Block* h = &alloc::nullBlock;
    alloc::deallocate(h);  // the empty handle is left alone
    EXPECT_EQ(h, &alloc::nullBlock);
    alloc::shrink(h, 0);
    // Had deallocate or shrink treated the sentinel as a real block, it would now be on the free
    // list and could be handed out.
    EXPECT_EQ(alloc::stats().freeHandleCount, 0u);

    // Starting from the empty handle, reallocate acts as an allocation and replaces the caller's
    // pointer.
    alloc::reallocate(h, 100);
    ASSERT_NE(h, &alloc::nullBlock);
    EXPECT_TRUE(h->inArena());
    const int calls = mapper_.calls();
    std::uint8_t* data = h->data;
    // 5000 rounds to 5056. Nothing lies behind the block yet, so it extends into the tail without
    // copying.
    alloc::reallocate(h, 5000);  // the last block grows in place
    EXPECT_EQ(h->data, data);
    EXPECT_EQ(alloc::stats().used, 5056u);
    EXPECT_EQ(mapper_.calls(), calls);

    Block* a = alloc::allocate(1000);
    fill(a, 0xA1);
    a->keep = 7;
    // Sits directly behind a, so that a cannot grow where it is.
    Block* behindA = alloc::allocate(64);
    Block* same = a;
    data = a->data;
    alloc::reallocate(a, 3000);  // blocked by its neighbour: moves, same record
    EXPECT_EQ(a, same);
    EXPECT_NE(a->data, data);
    EXPECT_TRUE(allBytes(a->data, 1000, 0xA1));
    EXPECT_EQ(a->keep, 7);
    EXPECT_EQ(alloc::stats().used, 5056u + 3008u + 64u);

    // 10 bytes still occupy 64, so 3008 - 64 = 2944 bytes return to the arena.
    alloc::shrink(a, 10);
    EXPECT_EQ(a->size, 10u);
    EXPECT_EQ(alloc::stats().used, 5056u + 64u + 64u);
    EXPECT_TRUE(allBytes(a->data, 10, 0xA1));
    alloc::shrink(a, 20);  // not a shrink
    EXPECT_EQ(a->size, 10u);

    // A block in a mapping of its own grows within it, else gets a new record.
    mapper_.refuse = refuseHinted;
    alloc::beginRun();
    Block* big = alloc::allocate(600000);
    ASSERT_FALSE(big->inArena());
    big->keep = 3;
    same = big;
    // 606208 is exactly the length of the mapping made for 600000 bytes, the largest size that
    // needs no new one.
    alloc::reallocate(big, 606208);
    EXPECT_EQ(big, same);
    fill(big, 0x99);
    std::uint8_t* oldData = big->data;
    alloc::reallocate(big, 700000);
    // A new mapping brings a new record, so a copy of the old handle is stale after this call. The
    // contents and keep are carried over.
    EXPECT_NE(big, same);
    EXPECT_EQ(big->keep, 3);
    EXPECT_TRUE(allBytes(big->data, 606208, 0x99));
    EXPECT_EQ(mapper_.unmapped.back(), std::make_pair(static_cast<void*>(oldData), size_t(606208)));
    alloc::endRun();

    for (Block** p : {&h, &a, &behindA, &big}) alloc::deallocate(*p);
    Block* fresh = alloc::allocate(1);
    // After all these frees and reuses the sentinel must not have entered the free list; the
    // checks below confirm its fields are still empty.
    EXPECT_NE(fresh, &alloc::nullBlock);
    EXPECT_EQ(alloc::nullBlock.data, nullptr);
    EXPECT_EQ(alloc::nullBlock.size, 0u);
    EXPECT_EQ(alloc::nullBlock.next, nullptr);
    EXPECT_EQ(alloc::nullBlock.previous, nullptr);
    alloc::deallocate(fresh);
}

TEST_F(AllocatorTest, SizesBeyond32BitRoundingGetTheirOwnMapping) {
    Block* small = alloc::allocate(64);
    // round64 of this does not fit 32 bits; it must not enter the arena as a
    // block of (wrapped) size 0.
    Block* huge = alloc::allocate(0xFFFFFFC1u);
    // 0xFFFFFFC0 is the largest multiple of 64 in 32 bits, so one byte more is the smallest size
    // whose rounding reaches 0x100000000.
    EXPECT_FALSE(huge->inArena());
    EXPECT_EQ(std::uint64_t(huge->mappingEnd - huge->data), 0x100000000ull);
    EXPECT_EQ(alloc::stats().used, 64u);
    std::uint8_t* data = huge->data;
    alloc::deallocate(huge);
    EXPECT_EQ(mapper_.unmapped.back(), std::make_pair(static_cast<void*>(data), size_t(0x100000000ull)));

    // Growing an arena block beyond that limit moves it out: the arena ends up with no used bytes
    // and no blocks, although the handle stays valid.
    alloc::reallocate(small, 0xFFFFFFFFu);
    EXPECT_FALSE(small->inArena());
    EXPECT_EQ(alloc::stats().used, 0u);
    EXPECT_EQ(alloc::stats().blockCount, 0u);
    alloc::deallocate(small);
}

TEST_F(AllocatorTest, OutOfAddressSpaceEndsTheProcessAfterLogging) {
    // The statement runs in a child process, so the sink and the refusal set there do not reach
    // the parent. The sink prints to stderr because that is the output the pattern is matched
    // against. 3u << 20 bytes appear in the message as 3.0 MiB.
    EXPECT_EXIT(
        {
            qzx::setLogSink([](int, const std::string& header, const std::string& message) {
                std::fprintf(stderr, "%s %s\n", header.c_str(), message.c_str());
            });
            mapper_.refuse = [](void*, size_t) { return true; };
            alloc::allocate(3u << 20);
        },
        testing::ExitedWithCode(1), "mmap\\(64\\) error 12[^$]*QZX allocator OOM \\(3\\.0 MiB & 0\\.0 MiB\\)");
}

TEST_F(AllocatorTest, RandomOperationsMatchAShadowModel) {
    // What the model expects of one block: its fill byte, and the address it had when last written
    // or when a pass last began. A different address between passes shows that the arena moved the
    // block.
    struct Live {
        Block* h;
        std::uint8_t fill;
        std::uint8_t* pinned;
    };
    std::vector<Live> live;
    // The seed is fixed and values are reduced with %, not with a library distribution, so a
    // failing sequence can be repeated.
    std::mt19937 rng(20240611);
    bool inPass = false;
    std::uint8_t nextFill = 0;
    bool sawOwnMapping = false, sawMoveBetweenPasses = false;

    // Of a hundred sizes about 85 are below 2 KiB, 14 below 32 KiB and one below 512 KiB. Zero is
    // possible.
    auto randomSize = [&]() -> std::uint32_t {
        const unsigned r = rng() % 100;
        if (r < 85) return rng() % 2048;
        if (r < 99) return rng() % 32768;
        return rng() % 524288;
    };
    // Compares the model with the allocator: contents, alignment and keep of the live blocks, then
    // the arena as a whole. An ASSERT inside a lambda returns from the lambda only, which is why
    // the loop also asks HasFatalFailure.
    auto fullCheck = [&] {
        std::vector<std::pair<std::uintptr_t, std::uint64_t>> inArena;
        std::uint64_t used = 0;
        for (const Live& l : live) {
            ASSERT_TRUE(allBytes(l.h->data, l.h->size, l.fill));
            ASSERT_EQ(addr(l.h->data) % 64, 0u);
            ASSERT_EQ(l.h->keep, l.fill);
            if (inPass) {
                ASSERT_EQ(l.h->data, l.pinned);
            }
            sawMoveBetweenPasses = sawMoveBetweenPasses || (!inPass && l.h->data != l.pinned);
            sawOwnMapping = sawOwnMapping || !l.h->inArena();
            if (l.h->inArena()) {
                inArena.push_back({addr(l.h->data), alloc::round64(l.h->size)});
                used += alloc::round64(l.h->size);
            }
        }
        // Sorted by address, a block must end no later than its successor begins. Pairs compare
        // the length second, so an empty block sharing an address with another comes first and
        // passes.
        std::sort(inArena.begin(), inArena.end());
        for (size_t i = 1; i < inArena.size(); ++i) ASSERT_LE(inArena[i - 1].first + inArena[i - 1].second, inArena[i].first);
        const alloc::Stats s = alloc::stats();
        // Blocks in mappings of their own are left out of both sums, as they take no room in the
        // arena.
        ASSERT_EQ(s.used, used);
        ASSERT_EQ(s.blockCount, inArena.size());
        if (!inArena.empty()) {
            ASSERT_GE(inArena.front().first, addr(s.base));
            ASSERT_LE(inArena.back().first + inArena.back().second, addr(s.base) + s.committed);
        }
    };

    for (int op = 0; op < 100000; ++op) {
        if (op % 500 == 0) {
            if (inPass) {
                alloc::endRun();
            } else {
                alloc::beginRun();
                // Blocks may have moved since the last pass, so the addresses are taken afresh
                // once the pass is open.
                for (Live& l : live) l.pinned = l.h->data;
            }
            inPass = !inPass;
        }
        const unsigned r = rng() % 100;
        // An empty list must allocate, as there is nothing to pick from. Below 128 live blocks, 60
        // of 100 steps allocate and 24 free; from there on it is 40 against 36, so the number of
        // blocks keeps rising, but slowly.
        if (live.empty() || r < (live.size() < 128 ? 60u : 40u)) {
            // The fill byte wraps after 255, so distant blocks can share a value.
            Live l{alloc::allocate(randomSize()), ++nextFill, nullptr};
            l.h->keep = l.fill;
            fill(l.h, l.fill);
            l.pinned = l.h->data;
            live.push_back(l);
        } else {
            const size_t i = rng() % live.size();
            Live& l = live[i];
            ASSERT_TRUE(allBytes(l.h->data, l.h->size, l.fill)) << "op " << op;
            const unsigned what = rng() % 10;
            if (what < 6) {
                alloc::deallocate(l.h);
                ASSERT_EQ(l.h, &alloc::nullBlock);
                // The last entry fills the hole, which avoids shifting the rest. From here on l
                // names a different block or none.
                live[i] = live.back();
                live.pop_back();
            } else if (what < 9) {
                const std::uint32_t old = l.h->size;
                alloc::reallocate(l.h, randomSize());
                // Contents are kept up to the smaller of the two sizes; bytes gained by growing
                // are unspecified until the refill below.
                ASSERT_TRUE(allBytes(l.h->data, std::min(old, l.h->size), l.fill)) << "op " << op;
                ASSERT_EQ(l.h->keep, l.fill);
                fill(l.h, l.fill);
                l.pinned = l.h->data;
            } else {
                // Strictly smaller than the current size, except that an empty block stays at 0,
                // where the % would divide by zero.
                const std::uint32_t size = l.h->size ? std::uint32_t(rng() % l.h->size) : 0;
                std::uint8_t* data = l.h->data;
                alloc::shrink(l.h, size);
                // Shrinking gives back the end of the block and leaves its start in place.
                ASSERT_EQ(l.h->data, data);
                ASSERT_EQ(l.h->size, size);
            }
        }
        if (op % 1000 == 999) {
            fullCheck();
            if (HasFatalFailure()) return;
        }
    }
    if (inPass) alloc::endRun();
    fullCheck();
    for (Live& l : live) alloc::deallocate(l.h);
    EXPECT_EQ(alloc::stats().used, 0u);
    EXPECT_EQ(alloc::stats().blockCount, 0u);
    // The run went through the paths that matter: compaction or moving of the
    // arena between passes, and blocks in mappings of their own.
    EXPECT_TRUE(sawMoveBetweenPasses);
    EXPECT_TRUE(sawOwnMapping);
}

TEST_F(AllocatorTest, ThreadsAllocatingAtOnceKeepTheirBytes) {
    // Each thread writes and reads only while it holds a pass, and allocates
    // between passes, the way network kernels do.
    auto worker = [](unsigned seed, std::uint8_t mark, bool* ok) {
        std::mt19937 rng(seed);
        std::vector<Block*> mine;
        // Holds a pass from the start, and each branch below takes it again before the loop
        // repeats. Thus the reads and writes of block bytes happen inside a pass, where another
        // thread's allocation cannot move them.
        alloc::beginRun();
        for (int op = 0; op < 2000 && *ok; ++op) {
            if (mine.size() < 16 && rng() % 2) {
                // The pass is given up around the allocation, so the arena may move this thread's
                // blocks meanwhile. That is harmless because data is read again through the record
                // afterwards.
                alloc::endRun();
                Block* h = alloc::allocate(rng() % 8192);
                alloc::beginRun();
                fill(h, mark);
                mine.push_back(h);
            } else if (!mine.empty()) {
                const size_t i = rng() % mine.size();
                *ok = allBytes(mine[i]->data, mine[i]->size, mark);
                alloc::endRun();
                alloc::deallocate(mine[i]);
                alloc::beginRun();
                mine.erase(mine.begin() + std::ptrdiff_t(i));
            }
        }
        // Still inside the pass, so the blocks cannot move while they are read for the last time.
        for (Block* h : mine) *ok = *ok && allBytes(h->data, h->size, mark);
        alloc::endRun();
        for (Block*& h : mine) alloc::deallocate(h);
    };
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    // Each thread has its own mark, so bytes overwritten by a neighbour are recognised, and its
    // own ok element, so no flag is shared.
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(worker, 100 + t, std::uint8_t(0xB0 + t), &ok[t]);
    for (std::thread& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
    EXPECT_EQ(alloc::stats().used, 0u);
    // No pass is left open: each beginRun was matched by an endRun.
    EXPECT_EQ(alloc::stats().userCount, 0u);
}

}  // namespace
