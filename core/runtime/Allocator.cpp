/*
 * Hands out movable memory through Block handles. Blocks normally share one contiguous arena and
 * sit on a circular list in address order; a block that finds no place there gets a mapping of its
 * own. allocate takes a handle and asks findPlace for room, which may compact, commit or grow the
 * arena. While a pass runs, between beginRun and endRun, compaction and relocation are held back,
 * and the shortfall is recorded as a peak that the next first beginRun grows to. A spin lock
 * guards the shared state. Outside a pass, a data pointer must be read afresh after calls that may
 * move blocks.
 */
#include "core/runtime/Allocator.h"

#include "core/runtime/Log.h"
#include "core/runtime/MemoryMapper.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace qzx::allocator {

// Shared target for handles that hold no block. deallocate leaves handles pointing here, so
// releasing the same handle twice does nothing the second time.
Block nullBlock;

namespace {

// Apart from the two atomics, the fields are read and written under lockByte. The sizes keep used
// <= committed <= reserved: used adds up the round64 sizes of arena blocks, committed is the
// accessible prefix, and reserved is the whole address range.
struct State {
    std::atomic<std::uint32_t> userCount{0};  // running passes
    std::atomic<std::uint8_t> lockByte{0};
    std::uint8_t* base = nullptr;
    std::uint64_t used = 0;
    std::uint64_t committed = 0;
    std::uint64_t reserved = 0;
    std::uint64_t peak = 0;
    std::uint64_t blockCount = 0;
    Block sentinel;  // sentinel.next is the first block, sentinel.previous the last
    std::uint64_t freeHandleCount = 0;
    Block* freeHandles = nullptr;  // linked through next, most recently freed first

    constexpr State() {
        sentinel.next = &sentinel;
        sentinel.previous = &sentinel;
    }
};

// constinit has the ring of the sentinel set up before any code runs, so static constructors
// elsewhere can already allocate.
constinit State g;

[[maybe_unused]] const bool registered = (std::atexit(shutdown), true);

// Works for any non-zero step, not just powers of two: roundUp(65, 64) is 128, and 0 stays 0.
constexpr std::uint64_t roundUp(std::uint64_t n, std::uint64_t step) { return (n + step - 1) / step * step; }

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The lock is not recursive: a thread that takes it twice spins forever. After every 64 failed
// tries it yields, so a waiting thread does not starve the holder of its core.
void acquire() {
    unsigned spins = 0;
    while (g.lockByte.exchange(1, std::memory_order_acquire) != 0) {
        if (++spins % 64 == 0) std::this_thread::yield();
    }
}

void release() { g.lockByte.store(0, std::memory_order_release); }

struct Guard {
    Guard() { acquire(); }
    ~Guard() { release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

void logMapFailure(int error) { qzx::log(kLogError, "func", "line", __LINE__, "mmap(%u) error %u", 64u, unsigned(error)); }

// On an empty list both of these return the sentinel itself, which holds no data.
Block* first() { return g.sentinel.next; }
Block* last() { return g.sentinel.previous; }

std::uint8_t* endOf(const Block* b) { return b->data + round64(b->size); }

// Passing the sentinel appends at the end. The caller must choose a position that keeps the list
// in address order, because the gap searches and compaction depend on it. before->previous is
// overwritten last, since the lines above still need it.
void linkBefore(Block* b, Block* before) {
    b->next = before;
    b->previous = before->previous;
    before->previous->next = b;
    before->previous = b;
}

void unlink(Block* b) {
    b->previous->next = b->next;
    b->next->previous = b->previous;
    // Cleared links mark the block as no longer part of the arena list.
    b->previous = nullptr;
    b->next = nullptr;
}

/// Every block's data follows the arena from oldBase to newBase.
void rebase(std::uint8_t* oldBase, std::uint8_t* newBase) {
    if (oldBase == newBase) return;
    for (Block* b = first(); b != &g.sentinel; b = b->next) {
        // Only offsets are carried over, so this works even when the old mapping is already gone.
        b->data = newBase + (addr(b->data) - addr(oldBase));
    }
}

// Spans from the base to the end of the last block, gaps included, so it can exceed g.used. Moving
// the arena has to copy this much.
std::uint64_t liveLength() { return g.blockCount ? addr(endOf(last())) - addr(g.base) : 0; }

// Slides the blocks down in address order until no gaps remain, after which the last block ends at
// g.base + g.used. It changes addresses, so it must not run during a pass.
void compact() {
    std::uint8_t* cursor = g.base;
    for (Block* b = first(); b != &g.sentinel; b = b->next) {
        if (b->data != cursor) {
            // A block may move by less than its own size, so source and target can overlap and
            // memcpy would not do.
            if (b->size) std::memmove(cursor, b->data, b->size);
            b->data = cursor;
        }
        cursor += round64(b->size);
    }
}

// Covers the gaps between blocks and the stretch from the last block to the given length. With no
// blocks, the result is the whole length.
std::uint64_t largestGap(std::uint64_t length) {
    std::uint64_t best = 0;
    std::uint8_t* cursor = g.base;
    for (Block* b = first(); b != &g.sentinel; b = b->next) {
        best = std::max<std::uint64_t>(best, addr(b->data) - addr(cursor));
        cursor = endOf(b);
    }
    const std::uint64_t end = addr(g.base) + length;
    if (end > addr(cursor)) best = std::max<std::uint64_t>(best, end - addr(cursor));
    return best;
}

bool commit(std::uint8_t* from, std::uint64_t length) {
    if (length == 0) return true;
    int error = 0;
    if (!memoryMapper().protect(from, length, MemoryAccess::ReadWrite, error)) {
        qzx::log(kLogError, "func", "line", __LINE__, "mprotect(%llu) error %u", (unsigned long long)length,
                 unsigned(error));
        return false;
    }
    memoryMapper().adviseWillNeed(from, length);
    return true;
}

/// Grows the reservation to at least s bytes. Read-write growth commits all of
/// it. Blocks move only when moving is allowed (no pass running).
bool grow(std::uint64_t s, MemoryAccess access, bool movingAllowed) {
    const std::uint64_t t = roundUp(s, kArenaStep);
    if (t > kMaxArenaBytes) {
        qzx::log(kLogError, "func", "line", __LINE__, "arena of %llu bytes refused", (unsigned long long)t);
        return false;
    }
    const bool readWrite = access == MemoryAccess::ReadWrite;
    // The uncommitted rest is opened up first, so that a read-write extension leaves no
    // inaccessible stretch in the middle and committed can equal reserved.
    if (readWrite && g.committed < g.reserved) {
        if (!commit(g.base + g.committed, g.reserved - g.committed)) return false;
        g.committed = g.reserved;
    }
    if (t <= g.reserved) return true;

    MemoryMapper& mapper = memoryMapper();
    const std::uint64_t live = liveLength();
    const std::uint64_t extra = roundUp(t - g.reserved, kMappingStep);
    std::uint8_t* newBase = nullptr;
    int error = 0;

    if (g.base) {
        // The first choice is to extend at the end, which moves nothing and so is possible during
        // a pass too. The address is a wish: a mapping that lands elsewhere is given back.
        std::uint8_t* wanted = g.base + g.reserved;
        void* p = mapper.map(wanted, extra, access, error);
        if (!p) {
            logMapFailure(error);
        } else if (p == wanted) {
            newBase = g.base;
        } else {
            mapper.unmap(p, extra);
        }
        // In front of the arena: the live part has to slide down, so only
        // while no pass holds addresses into it.
        if (!newBase && readWrite && movingAllowed && addr(g.base) >= extra) {
            std::uint8_t* front = g.base - extra;
            p = mapper.map(front, extra, access, error);
            if (!p) {
                logMapFailure(error);
            } else if (p == front) {
                if (live) std::memmove(front, g.base, live);
                newBase = front;
            } else {
                mapper.unmap(p, extra);
            }
        }
    }

    if (!newBase) {
        // The last resort is a new arena with the live part copied over. It changes every address,
        // so during a pass the call fails and the caller falls back on a separate mapping.
        if (!movingAllowed) return false;
        auto* p = static_cast<std::uint8_t*>(mapper.map(nullptr, t, access, error));
        if (!p) {
            logMapFailure(error);
            return false;
        }
        // A reservation without access still needs its committed prefix
        // readable and writable before the live blocks are copied in.
        if (!readWrite && !commit(p, g.committed)) {
            mapper.unmap(p, t);
            return false;
        }
        if (live) std::memcpy(p, g.base, live);
        if (g.base) mapper.unmap(g.base, g.reserved);
        newBase = p;
    }

    g.reserved = t;
    if (readWrite) g.committed = t;
    // Must come before g.base is overwritten, as the offsets are taken against the old base.
    rebase(g.base, newBase);
    g.base = newBase;
    return true;
}

struct Place {
    std::uint8_t* address = nullptr;
    Block* before = nullptr;  // the block to link the new one in front of; null: no place
};

Place findPlace(std::uint64_t n) {
    // Read under the lock, which beginRun also takes, so a count of zero cannot rise before the
    // caller is done. endRun may lower it meanwhile, which only makes this choice more cautious.
    const bool passRunning = g.userCount.load(std::memory_order_acquire) != 0;
    // Enough free bytes in total does not mean one gap is large enough. The search takes an exact
    // fit at once, otherwise the smallest sufficient gap: for 100 bytes with gaps of 128 and 256,
    // the first wins with 28 left over.
    if (g.committed - g.used >= n) {
        std::uint8_t* cursor = g.base;
        Place best;
        std::uint64_t bestLeftover = 0;
        for (Block* b = first(); b != &g.sentinel; b = b->next) {
            const std::uint64_t gap = addr(b->data) - addr(cursor);
            if (gap == n) return {cursor, b};
            if (gap > n && (!best.before || gap - n < bestLeftover)) {
                best = {cursor, b};
                bestLeftover = gap - n;
            }
            cursor = endOf(b);
        }
        const std::uint64_t tail = addr(g.base) + g.committed - addr(cursor);
        // The tail is chosen only if it leaves strictly less than the best gap; on a tie the gap
        // is filled and the tail kept whole.
        if (tail >= n && (!best.before || tail - n < bestLeftover)) return {cursor, &g.sentinel};
        if (best.before) return best;
        if (!passRunning) {
            compact();
            return {g.base + g.used, &g.sentinel};
        }
    }

    // Grow: commit more of the reservation, or grow the reservation itself.
    std::uint64_t need = n;
    // Kept as an offset because growing may move the base.
    std::uint64_t appendOffset = 0;
    if (g.blockCount) {
        if (!passRunning) compact();
        appendOffset = addr(endOf(last())) - addr(g.base);
        const std::uint64_t tail = g.committed - appendOffset;
        // Only the part the tail cannot hold is requested: 100 bytes with a tail of 40 need 60
        // more, before rounding up to kArenaStep.
        need = n > tail ? n - tail : 0;
    }
    need = roundUp(need, kArenaStep);
    if (g.committed + need > g.reserved) {
        if (!grow(g.committed + need, MemoryAccess::ReadWrite, !passRunning)) return {};
    } else {
        if (!commit(g.base + g.committed, need)) return {};
        g.committed += need;
    }
    return {g.base + appendOffset, &g.sentinel};
}

/// A mapping of its own for n bytes; null (logged) when the system refuses.
std::uint8_t* mapLarge(std::uint64_t n, std::uint8_t*& end) {
    // Even a request for 0 bytes gets one kMappingStep. The spare room up to end lets the block
    // grow later without moving.
    const std::uint64_t length = std::max<std::uint64_t>(roundUp(n, kMappingStep), kMappingStep);
    int error = 0;
    auto* p = static_cast<std::uint8_t*>(memoryMapper().map(nullptr, length, MemoryAccess::ReadWrite, error));
    if (!p) {
        logMapFailure(error);
        return nullptr;
    }
    end = p + length;
    return p;
}

// Callers must release the lock first: std::exit runs the registered shutdown, which takes the
// lock itself and would otherwise spin forever.
[[noreturn]] void outOfMemory(std::uint64_t n, std::uint64_t committed) {
    char message[64];
    std::snprintf(message, sizeof message, "QZX allocator OOM (%.1f MiB & %.1f MiB)", double(float(n) * 0x1p-20f),
                  double(float(committed) * 0x1p-20f));
    qzx::log(kLogError, "func", "line", __LINE__, "%s", message);
    std::exit(1);
}

// Holds the peak at the largest arena that grow accepts, since a larger request would be refused
// outright.
std::uint64_t saturate(std::uint64_t v) { return std::min<std::uint64_t>(v, kMaxArenaBytes); }

Block* takeHandle() {
    Block* h = g.freeHandles;
    if (h) {
        g.freeHandles = h->next;
        --g.freeHandleCount;
        h->next = nullptr;
        return h;
    }
    // Returns null instead of throwing, so the caller can release the lock before reporting.
    return new (std::nothrow) Block();
}

void putHandle(Block* h) {
    h->data = nullptr;
    h->size = 0;
    h->previous = nullptr;
    h->next = g.freeHandles;
    g.freeHandles = h;
    ++g.freeHandleCount;
}

}  // namespace

// Returns with the lock held; the caller must pair it with unlock and must not call functions that
// take the lock in between.
std::atomic<std::uint8_t>& lock() {
    acquire();
    return g.lockByte;
}

void unlock() { release(); }

// Does not return on failure: when neither the arena nor a separate mapping can supply the memory,
// the process exits.
Block* allocate(std::uint32_t size) {
    acquire();
    Block* h = takeHandle();
    if (!h) {
        const std::uint64_t committed = g.committed;
        release();
        outOfMemory(size, committed);
    }
    const Place place = findPlace(size);
    if (place.before) {
        h->data = place.address;
        h->size = size;
        linkBefore(h, place.before);
        ++g.blockCount;
        g.used += round64(size);
        g.peak = std::max(g.peak, g.used);
        release();
        return h;
    }
    std::uint8_t* end = nullptr;
    std::uint8_t* p = mapLarge(size, end);
    if (!p) {
        putHandle(h);
        const std::uint64_t committed = g.committed;
        release();
        outOfMemory(size, committed);
    }
    h->data = p;
    h->size = size;
    h->previous = nullptr;
    h->mappingEnd = end;
    // The arena size that would have held this block as well.
    g.peak = std::max(g.peak, saturate(g.reserved + size - largestGap(g.reserved)));
    release();
    return h;
}

void deallocate(Block*& handle) {
    Block* h = handle;
    handle = &nullBlock;
    if (!h || h == &nullBlock) return;
    acquire();  // neighbours rewrite a block's links: read them under the lock
    if (h->inArena()) {
        unlink(h);
        --g.blockCount;
        g.used -= round64(h->size);
    } else if (h->data) {
        std::uint8_t* data = h->data;
        const std::uint64_t length = addr(h->mappingEnd) - addr(data);  // the whole mapping, however long
        // The block is on no list, so the system call can run unlocked and other threads need not
        // spin through it.
        release();
        memoryMapper().unmap(data, length);
        acquire();
    }
    putHandle(h);
    release();
}

// Tries the cheapest way first: grow or shrink in place, move within the arena, then move to a
// mapping of its own. The handle stays the same unless a block with its own mapping outgrows it.
void reallocate(Block*& handle, std::uint32_t size) {
    Block* h = handle;
    if (!h || h == &nullBlock) {
        handle = allocate(size);
        return;
    }
    acquire();
    const std::uint32_t oldSize = h->size;
    if (h->inArena()) {
        const std::uint8_t* roomEnd = h->next == &g.sentinel ? g.base + g.committed : h->next->data;
        // Room reaches to the next block or the committed end. Past this test size exceeds that
        // room, which is at least oldSize, so the copies below can move oldSize bytes without
        // overrunning the new place.
        if (addr(roomEnd) - addr(h->data) >= size) {
            g.used = g.used - round64(oldSize) + round64(size);
            h->size = size;
            g.peak = std::max(g.peak, g.used);
            release();
            return;
        }
        // The block stays linked during the search, so its bytes count as occupied and survive a
        // compaction.
        const Place place = findPlace(size);  // may compact or move the arena: h->data is read afterwards
        if (place.before) {
            if (oldSize) std::memmove(place.address, h->data, oldSize);
            h->data = place.address;
            h->size = size;
            // When the gap directly in front of this block is chosen, place.before is the block
            // itself. Its list position is then already right, and linking it before itself would
            // break the list.
            if (place.before != h) {
                unlink(h);
                linkBefore(h, place.before);
            }
            g.used = g.used - round64(oldSize) + round64(size);
            g.peak = std::max(g.peak, g.used);
            release();
            return;
        }
        std::uint8_t* end = nullptr;
        std::uint8_t* p = mapLarge(size, end);
        if (!p) {
            const std::uint64_t committed = g.committed;
            release();
            outOfMemory(size, committed);
        }
        if (oldSize) std::memcpy(p, h->data, oldSize);
        unlink(h);
        --g.blockCount;
        g.used -= round64(oldSize);
        g.peak = saturate(g.peak + (round64(size) - round64(oldSize)));
        h->data = p;
        h->size = size;
        h->mappingEnd = end;
        release();
        return;
    }
    if (addr(h->mappingEnd) - addr(h->data) >= size) {
        h->size = size;
        release();
        return;
    }
    // allocate takes the lock itself, so it has to be free here.
    release();
    Block* moved = allocate(size);
    moved->keep = h->keep;
    beginRun();  // nothing moves while the bytes are copied
    if (oldSize) std::memcpy(moved->data, h->data, oldSize);
    // This resets only the local h to nullBlock; the caller's handle is set on the next line.
    deallocate(h);
    handle = moved;
    endRun();
}

void shrink(Block* handle, std::uint32_t size) {
    if (!handle || handle == &nullBlock) return;
    Guard guard;
    if (size >= handle->size) return;
    // A separate mapping does not count towards used, and shrinking it gives nothing back to the
    // system.
    if (handle->inArena()) g.used -= round64(handle->size) - round64(size);
    handle->size = size;
}

// The first pass grows the arena to the recorded peak before it takes addresses, which is why
// moving is allowed although the count is already 1. A failed growth is tolerated: allocations can
// still get mappings of their own.
void beginRun() {
    Guard guard;
    if (g.userCount.fetch_add(1, std::memory_order_acq_rel) == 0 && g.peak > g.reserved) {
        grow(g.peak, MemoryAccess::ReadWrite, true);
    }
}

// Needs no lock, since lowering the count only permits moves. The release pairs with the acquire
// load in findPlace, so a pass's writes are visible before its blocks are moved. Each beginRun
// needs exactly one endRun.
void endRun() { g.userCount.fetch_sub(1, std::memory_order_release); }

bool reserve(std::uint32_t size) {
    // Adds 5 percent, so 1000 becomes 1050 before rounding; widening first keeps the product from
    // overflowing 32 bits.
    const std::uint64_t s = roundUp(std::uint64_t{size} * 105 / 100, kArenaStep);
    if (s > kMaxArenaBytes) {
        qzx::log(kLogError, "func", "line", __LINE__, "arena reservation of %u bytes refused", size);
        return false;
    }
    Guard guard;
    if (s <= g.reserved) return true;
    const bool passRunning = g.userCount.load(std::memory_order_acquire) != 0;
    if (g.used == 0) {
        // Only empty blocks remain: start afresh (they all sit at the new base).
        // With a pass running they must keep their addresses.
        if (!passRunning || g.blockCount == 0) {
            MemoryMapper& mapper = memoryMapper();
            if (g.base) mapper.unmap(g.base, g.reserved);
            int error = 0;
            // Mapped without access: findPlace commits pieces as blocks need them. If the mapping
            // fails, the arena is left absent, with base null and both sizes 0.
            auto* p = static_cast<std::uint8_t*>(mapper.map(nullptr, s, MemoryAccess::None, error));
            if (!p) logMapFailure(error);
            for (Block* b = first(); b != &g.sentinel; b = b->next) b->data = p;
            g.base = p;
            g.committed = 0;
            g.reserved = p ? s : 0;
            return p != nullptr;
        }
    }
    return grow(s, MemoryAccess::None, !passRunning);
}

// The end of the committed part, not of the reservation. The address can go stale as soon as the
// lock is released.
const std::uint8_t* arenaEnd() {
    Guard guard;
    return g.base + g.committed;
}

// Copies the fields under one lock so that the sizes agree with each other; userCount may still
// drop meanwhile, as endRun does not lock.
Stats stats() {
    Guard guard;
    Stats s;
    s.userCount = g.userCount.load(std::memory_order_acquire);
    s.base = g.base;
    s.used = g.used;
    s.committed = g.committed;
    s.reserved = g.reserved;
    s.peak = g.peak;
    s.blockCount = g.blockCount;
    s.freeHandleCount = g.freeHandleCount;
    return s;
}

// Returns the allocator to its starting state, apart from userCount. Handles of arena blocks are
// emptied and detached but not deleted, because their owners still point to them.
void shutdown() {
    Guard guard;
    while (Block* h = g.freeHandles) {
        g.freeHandles = h->next;
        delete h;
    }
    g.freeHandleCount = 0;
    for (Block* b = first(); b != &g.sentinel;) {
        // Saved first, because the block's own link is cleared next.
        Block* following = b->next;
        b->previous = nullptr;
        b->next = nullptr;
        b->data = nullptr;
        b->size = 0;
        b = following;
    }
    g.sentinel.next = &g.sentinel;
    g.sentinel.previous = &g.sentinel;
    g.blockCount = 0;
    g.used = 0;
    if (g.base) memoryMapper().unmap(g.base, g.reserved);
    g.base = nullptr;
    g.committed = 0;
    g.reserved = 0;
    g.peak = 0;
}

}  // namespace qzx::allocator
