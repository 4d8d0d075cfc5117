#pragma once
// Readings made by hand for tests: arena blocks of prepared records and
// character groups.

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/runtime/Allocator.h"
#include "ocr/deep/DeepOcrDetections.h"

namespace ocr::prepared {

/// A block holding the items (the shared empty block for none); call inside
/// an arena run.
template <class T>
qzx::allocator::Block* blockOf(const std::vector<T>& items) {
    if (items.empty()) return &qzx::allocator::nullBlock;
    qzx::allocator::Block* block = qzx::allocator::allocate(static_cast<uint32_t>(items.size() * sizeof(T)));
    std::memcpy(block->data, items.data(), items.size() * sizeof(T));
    return block;
}

/// A group of detection indices: the leader and its members.
inline CharGroup group(uint16_t leader, std::initializer_list<uint16_t> members = {}) {
    CharGroup g;
    g.leader = leader;
    for (uint16_t m : members) g.members[g.memberCount++] = m;
    return g;
}

}  // namespace ocr::prepared
