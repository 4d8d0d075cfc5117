#pragma once
// Builds resource archives and their compressed blobs (the format read by
// ResourceArchive.h); used by the packing tool and by tests that need archives.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qzx {

struct ArchiveEntry {
    std::string_view name;  // 1 to 255 bytes, no NUL
    std::span<const std::uint8_t> data;
};

/// The flat archive: the table, then every entry's bytes in table order.
/// False (logged, `out` empty) for an empty, overlong or NUL-holding name, a
/// repeated name, or an archive larger than a blob may announce.
bool writeResourceArchive(std::span<const ArchiveEntry> entries, std::vector<std::uint8_t>& out);

/// The blob: header and one zlib stream of the archive. False (logged, `out`
/// empty) when the archive is larger than a blob may announce or zlib fails.
bool writeCompressedBlob(std::span<const std::uint8_t> archive, std::vector<std::uint8_t>& out, int level = 9);

}  // namespace qzx
