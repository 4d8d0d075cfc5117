#pragma once
// The process-wide list of resources read from the bundle: once read, a
// resource's bytes stay in memory until the process exits and later loads of
// the same name find them here. Kept sorted by name; no lock (the model
// loader is its only user, on the recognition thread).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qzx {

struct RetainedResource {
    std::string_view name;  // names a string of static storage
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    bool retained = true;
};

struct RetainedLookup {
    size_t position = 0;  // where the name is, or where it belongs
    bool found = false;
};

/// Binary search by name.
RetainedLookup findRetainedResource(std::string_view name);

/// Inserts the record at `position` (from findRetainedResource on a miss) and
/// returns its position. A position that would break the order is replaced by
/// the right one.
size_t addRetainedResource(size_t position, RetainedResource record);

/// The list itself, in name order.
const std::vector<RetainedResource>& retainedResources();

}  // namespace qzx
