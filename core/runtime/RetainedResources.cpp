/*
 * Holds one process-wide vector of records sorted by name. A caller searches first and, on a miss,
 * passes the position found on to the insertion, which saves a second search.
 */
#include "core/runtime/RetainedResources.h"

#include <algorithm>
#include <cstdlib>

namespace qzx {
namespace {

std::vector<RetainedResource>& list() {
    static std::vector<RetainedResource> resources;  // released at exit: each record's data, then the array
    return resources;
}

bool byName(const RetainedResource& r, std::string_view name) { return r.name < name; }

}  // namespace

// On a miss the position is that of the first greater name, or the list's size.
RetainedLookup findRetainedResource(std::string_view name) {
    const auto& v = list();
    const auto it = std::lower_bound(v.begin(), v.end(), name, byName);
    return {size_t(it - v.begin()), it != v.end() && it->name == name};
}

// The given position is checked against both neighbours, so a stale one costs only a new search.
// Inserting may move records, which invalidates references into the list.
size_t addRetainedResource(size_t position, RetainedResource record) {
    auto& v = list();
    const bool ordered = position <= v.size() && (position == 0 || v[position - 1].name <= record.name) &&
                         (position == v.size() || record.name <= v[position].name);
    if (!ordered) position = findRetainedResource(record.name).position;
    if (v.size() == v.capacity()) {
        // Capacity grows by a factor of 8/5.
        const size_t capacity = std::max(v.size() + 1, v.capacity() * 8 / 5);
        if (capacity > v.max_size()) std::abort();
        v.reserve(capacity);
    }
    v.insert(v.begin() + std::ptrdiff_t(position), std::move(record));
    return position;
}

const std::vector<RetainedResource>& retainedResources() { return list(); }

}  // namespace qzx
