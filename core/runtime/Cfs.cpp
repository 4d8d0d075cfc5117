/*
 * Keeps private byte copies under ordered names; the views handed out last until their entry is
 * replaced or the map is destroyed.
 */
#include "core/runtime/Cfs.h"

namespace qzx {

bool Cfs::add(std::string_view name, const std::uint8_t* begin, const std::uint8_t* end) {
    if (begin == end) return false;
    // Copying first lets the source range lie inside the entry being replaced.
    QZX::Buffer copy = QZX::Buffer::copyOf(begin, end);
    if (!copy) return false;
    const auto it = map_.find(name);
    if (it != map_.end()) {
        it->second = std::move(copy);
    } else {
        map_.emplace(std::string(name), std::move(copy));
    }
    return true;
}

std::span<const std::uint8_t> Cfs::find(std::string_view name) const {
    const auto it = map_.find(name);
    if (it == map_.end()) return {};
    return it->second.bytes();
}

}  // namespace qzx
