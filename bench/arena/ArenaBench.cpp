// Steady-state allocate/free of network-pass-sized buffers: the scratch arena
// against malloc. After one warm-up pass the arena must make no virtual-memory
// calls at all; the counter "vm_calls" reports how many it made while timed.

#include "core/runtime/Allocator.h"
#include "core/runtime/MemoryMapper.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace alloc = qzx::allocator;

class CountingMapper final : public qzx::MemoryMapper {
public:
    std::atomic<long> calls{0};
    void* map(void* hint, size_t length, qzx::MemoryAccess access, int& error) override {
        ++calls;
        return qzx::systemMemoryMapper().map(hint, length, access, error);
    }
    bool protect(void* address, size_t length, qzx::MemoryAccess access, int& error) override {
        ++calls;
        return qzx::systemMemoryMapper().protect(address, length, access, error);
    }
    void adviseWillNeed(void* address, size_t length) override {
        ++calls;
        qzx::systemMemoryMapper().adviseWillNeed(address, length);
    }
    bool unmap(void* address, size_t length) override {
        ++calls;
        return qzx::systemMemoryMapper().unmap(address, length);
    }
};

CountingMapper& mapper() {
    static CountingMapper* m = [] {
        auto* c = new CountingMapper();
        qzx::setMemoryMapper(c);
        return c;
    }();
    return *m;
}

// One pass: tensors of a small network at a 4:3 input, allocated in layer
// order, each input released once the next layer's output exists (plus a
// scratch block per layer), so blocks come and go out of order.
std::vector<std::uint32_t> passSizes(std::uint32_t scale) {
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t w = 240 * scale, c = 16; w >= 15; w /= 2, c *= 2) {
        sizes.push_back(w * (w * 3 / 4) * c * 4);  // feature map
        sizes.push_back(36 * w * 4 + 256);          // scratch rows
    }
    return sizes;
}

template <typename Alloc, typename Free, typename Touch>
void runPass(const std::vector<std::uint32_t>& sizes, Alloc allocate, Free release, Touch touch) {
    using Handle = decltype(allocate(0u));
    Handle input = allocate(sizes[0]);
    touch(input);
    for (size_t i = 1; i + 1 < sizes.size(); i += 2) {
        Handle scratch = allocate(sizes[i]);
        Handle output = allocate(sizes[i + 1]);
        touch(scratch);
        touch(output);
        release(scratch);
        release(input);
        input = output;
    }
    release(input);
}

void BM_ArenaPass(benchmark::State& state) {
    CountingMapper& m = mapper();
    alloc::shutdown();
    const auto sizes = passSizes(std::uint32_t(state.range(0)));
    auto allocate = [](std::uint32_t n) {
        alloc::endRun();
        alloc::Block* b = alloc::allocate(n);
        alloc::beginRun();
        return b;
    };
    auto release = [](alloc::Block* b) { alloc::deallocate(b); };
    auto touch = [](alloc::Block* b) { benchmark::DoNotOptimize(b->data[0] = 1); };
    // Warm-up: the first pass finds the peak, the next one starts at it.
    for (int i = 0; i < 2; ++i) {
        alloc::beginRun();
        runPass(sizes, allocate, release, touch);
        alloc::endRun();
    }
    const long before = m.calls.load();
    for (auto _ : state) {
        alloc::beginRun();
        runPass(sizes, allocate, release, touch);
        alloc::endRun();
    }
    state.counters["vm_calls"] = double(m.calls.load() - before);
    state.counters["reserved_MiB"] = double(alloc::stats().reserved) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * std::int64_t(sizes.size()));
}

void BM_MallocPass(benchmark::State& state) {
    const auto sizes = passSizes(std::uint32_t(state.range(0)));
    auto allocate = [](std::uint32_t n) { return static_cast<std::uint8_t*>(std::malloc(n)); };
    auto release = [](std::uint8_t* p) { std::free(p); };
    auto touch = [](std::uint8_t* p) { benchmark::DoNotOptimize(p[0] = 1); };
    for (auto _ : state) runPass(sizes, allocate, release, touch);
    state.SetItemsProcessed(state.iterations() * std::int64_t(sizes.size()));
}

// Many small blocks: the best-fit walk's cost grows with the number of live blocks.
void BM_ArenaSmallBlocks(benchmark::State& state) {
    CountingMapper& m = mapper();
    alloc::shutdown();
    const int live = int(state.range(0));
    std::vector<alloc::Block*> blocks(live, &alloc::nullBlock);
    for (int i = 0; i < live; ++i) blocks[i] = alloc::allocate(64 + 64 * (i % 16));
    const long before = m.calls.load();
    int i = 0;
    for (auto _ : state) {
        alloc::deallocate(blocks[i]);
        blocks[i] = alloc::allocate(64 + 64 * (i % 16));
        benchmark::DoNotOptimize(blocks[i]->data);
        i = (i * 7 + 1) % live;
    }
    state.counters["vm_calls"] = double(m.calls.load() - before);
    for (auto& b : blocks) alloc::deallocate(b);
}

void BM_MallocSmallBlocks(benchmark::State& state) {
    const int live = int(state.range(0));
    std::vector<void*> blocks(live);
    for (int i = 0; i < live; ++i) blocks[i] = std::malloc(64 + 64 * (i % 16));
    int i = 0;
    for (auto _ : state) {
        std::free(blocks[i]);
        blocks[i] = std::malloc(64 + 64 * (i % 16));
        benchmark::DoNotOptimize(blocks[i]);
        i = (i * 7 + 1) % live;
    }
    for (void* p : blocks) std::free(p);
}

}  // namespace

BENCHMARK(BM_ArenaPass)->Arg(1)->Arg(2);
BENCHMARK(BM_MallocPass)->Arg(1)->Arg(2);
BENCHMARK(BM_ArenaSmallBlocks)->Arg(16)->Arg(256);
BENCHMARK(BM_MallocSmallBlocks)->Arg(16)->Arg(256);

BENCHMARK_MAIN();
