#pragma once
// The named-resource map: resource name -> a private copy of its bytes. Filled
// from a resource archive (see ResourceArchive.h) or entry by entry; held
// through an intrusive use count by whoever reads from it.

#include "core/runtime/Buffer.h"

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace qzx {

class Cfs {
public:
    /// Ordered bytewise, a shorter name first on a common prefix.
    using Map = std::map<std::string, QZX::Buffer, std::less<>>;

    Cfs() = default;
    explicit Cfs(Map map) : map_(std::move(map)) {}
    Cfs(const Cfs&) = delete;
    Cfs& operator=(const Cfs&) = delete;

    /// Stores a copy of [begin, end) under the name, replacing the bytes of a
    /// name already present. Empty data stores nothing (false); when the copy
    /// cannot be allocated nothing changes (false).
    bool add(std::string_view name, const std::uint8_t* begin, const std::uint8_t* end);

    /// The stored bytes, owned by the map; a span with null data when the name
    /// is absent (a present empty entry has non-null data).
    std::span<const std::uint8_t> find(std::string_view name) const;

    size_t size() const { return map_.size(); }
    const Map& entries() const { return map_; }

    std::uint32_t useCount() const { return useCount_; }

private:
    friend void intrusive_ptr_add_ref(Cfs* cfs) { ++cfs->useCount_; }
    friend void intrusive_ptr_release(Cfs* cfs) {
        if (--cfs->useCount_ == 0) delete cfs;
    }

    std::uint32_t useCount_ = 0;  // one thread at a time, like everything that reads models
    Map map_;
};

using CfsRef = boost::intrusive_ptr<Cfs>;

}  // namespace qzx
