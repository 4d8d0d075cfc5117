#pragma once
// The scratch arena of the network passes: one reservation of address space,
// committed as needed, in which blocks are placed by address-ordered best fit
// at 64-byte granularity. Between passes the arena may compact and move; while
// a pass runs (beginRun .. endRun) no block inside it moves, and requests that
// do not fit get a mapping of their own. The largest size ever needed (the
// peak) is what the reservation grows to when the next first pass starts, so
// that steady-state passes allocate without system calls.
//
// A handle is a pointer to a Block record. Records are recycled, never freed
// while the process runs. The empty handle is &nullBlock.

#include <atomic>
#include <cstdint>

namespace qzx::allocator {

struct Block {
    union {
        Block* next = nullptr;     // inside the arena: the following block (or the list's sentinel)
        std::uint8_t* mappingEnd;  // in a mapping of its own: the end of that mapping
    };
    Block* previous = nullptr;  // set exactly while the block lies inside the arena
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;  // the size last requested
    std::uint8_t keep = 0;   // the caller's byte; never read here, carried over when a reallocation moves the record

    bool inArena() const { return previous != nullptr; }
};

/// The empty handle: no data, size 0, no links. What deallocation leaves.
extern Block nullBlock;

inline constexpr std::uint32_t kArenaStep = 0x80000;    // the arena grows in steps of 512 KiB
inline constexpr std::uint32_t kMappingStep = 0x4000;   // separate mappings are rounded to 16 KiB
inline constexpr std::uint32_t kMaxArenaBytes = 0xFFF80000;  // the largest arena (its sizes are 32-bit)

constexpr std::uint64_t round64(std::uint64_t n) { return (n + 63) & ~std::uint64_t{63}; }

/// A new block of `size` bytes (0 allowed) whose data is 64-byte aligned.
/// When the system cannot map memory at all, logs and ends the process (the
/// callers have no way to go on without the block).
Block* allocate(std::uint32_t size);

/// Frees the block and sets the handle to &nullBlock. The empty handle is left alone.
void deallocate(Block*& handle);

/// Resizes the block, in place when the room behind it allows, else by moving
/// its first min(old, new) bytes. The empty handle gets a new block. A block in
/// a mapping of its own that must move gets a new record (the handle changes,
/// the keep byte goes with it).
void reallocate(Block*& handle, std::uint32_t size);

/// Lowers the block's size; the bytes below the new size stay where they are.
/// A size that is not smaller changes nothing.
void shrink(Block* handle, std::uint32_t size);

/// A pass starts / ends. Passes nest. The first pass grows the reservation to
/// the peak (which may move the arena before the pass reads any address).
void beginRun();
void endRun();

/// Makes sure the reservation holds `size` plus 5 % (rounded up to 512 KiB)
/// without moving. False when the size does not fit 32 bits or the system
/// refused; never moves blocks while a pass runs.
bool reserve(std::uint32_t size);

/// The byte spin lock guarding the state; released by unlock().
std::atomic<std::uint8_t>& lock();
void unlock();

/// The end of the arena's readable and writable part (base + committed).
const std::uint8_t* arenaEnd();

struct Stats {
    std::uint32_t userCount = 0;
    const std::uint8_t* base = nullptr;
    std::uint64_t used = 0;       // sum of round64(size) over the blocks inside the arena
    std::uint64_t committed = 0;  // readable and writable prefix of the reservation
    std::uint64_t reserved = 0;
    std::uint64_t peak = 0;
    std::uint64_t blockCount = 0;
    std::uint64_t freeHandleCount = 0;
};
Stats stats();

/// Releases the free records and the reservation and forgets the peak; blocks
/// still held are cut loose (their data is cleared; deallocating them later is
/// harmless). Runs at process exit; tests call it to start from nothing.
void shutdown();

}  // namespace qzx::allocator
