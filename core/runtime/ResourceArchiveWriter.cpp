/*
 * Builds resource archives in memory in two independent steps. The first validates a list of named
 * entries and lays them out as one flat buffer, and the second deflates such a buffer and puts the
 * blob header in front. Both clear their output first, so neither the entries nor the archive
 * passed in may point into that vector. Failures are logged and leave the output empty.
 */
#include "core/runtime/ResourceArchiveWriter.h"

#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"

#include <zlib.h>

#include <cstring>
#include <set>
#include <string>

namespace qzx {
namespace {

// Works by shifting, so the byte order is little-endian on any host: 0x21B1 in 2 bytes becomes B1
// 21.
void putLe(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = std::uint8_t(v & 0xFF);
}

}  // namespace

bool writeResourceArchive(std::span<const ArchiveEntry> entries, std::vector<std::uint8_t>& out) {
    out.clear();
    // Holds views into the callers' names. A repeat is refused because parseResourceArchive would
    // keep only the first of the two.
    std::set<std::string_view> names;
    std::uint64_t total = kArchiveHeaderSize + std::uint64_t(entries.size()) * kArchiveEntrySize;
    for (const ArchiveEntry& e : entries) {
        // Cut at the first NUL, and NUL-terminated as %s requires, which a string_view is not.
        const std::string printable(e.name.substr(0, e.name.find('\0')));
        if (e.name.empty() || e.name.size() >= kArchiveNameSize || e.name.find('\0') != std::string_view::npos) {
            qzx::log(kLogError, "func", "line", __LINE__, "Archive entry name '%s' must have 1 to %zu bytes and no NUL",
                     printable.c_str(), kArchiveNameSize - 1);
            return false;
        }
        if (!names.insert(e.name).second) {
            qzx::log(kLogError, "func", "line", __LINE__, "Archive entry '%s' is given twice", printable.c_str());
            return false;
        }
        total += e.data.size();
    }
    // Checked before anything is allocated; a total of exactly the limit passes.
    if (total > kMaxInflatedArchiveSize) {
        qzx::log(kLogError, "func", "line", __LINE__, "Archive of %llu bytes exceeds the limit of %u bytes",
                 (unsigned long long)total, kMaxInflatedArchiveSize);
        return false;
    }
    // The zero fill also terminates and pads the 256-byte name fields, since only the name's own
    // bytes are copied below.
    out.assign(size_t(total), 0);
    putLe(out.data(), entries.size(), 8);
    // Data starts right after the table: two entries of 5 and 3 bytes get offsets 552 and 557, and
    // the archive ends at 560.
    std::uint64_t offset = kArchiveHeaderSize + std::uint64_t(entries.size()) * kArchiveEntrySize;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* record = out.data() + kArchiveHeaderSize + i * kArchiveEntrySize;
        putLe(record, offset, 8);
        putLe(record + 8, entries[i].data.size(), 8);
        std::memcpy(record + 16, entries[i].name.data(), entries[i].name.size());
        if (!entries[i].data.empty()) std::memcpy(out.data() + offset, entries[i].data.data(), entries[i].data.size());
        offset += entries[i].data.size();
    }
    return true;
}

bool writeCompressedBlob(std::span<const std::uint8_t> archive, std::vector<std::uint8_t>& out, int level) {
    out.clear();
    if (archive.size() > kMaxInflatedArchiveSize) {
        qzx::log(kLogError, "func", "line", __LINE__, "Archive of %zu bytes exceeds the limit of %u bytes",
                 archive.size(), kMaxInflatedArchiveSize);
        return false;
    }
    // Worst-case room for the stream; compress2 then replaces streamLength with the length really
    // written, and the buffer is cut to it.
    uLongf streamLength = ::compressBound(uLong(archive.size()));
    out.resize(kCompressedBlobHeaderSize + streamLength);
    const int rc = ::compress2(out.data() + kCompressedBlobHeaderSize, &streamLength, archive.data(),
                               uLong(archive.size()), level);
    if (rc != Z_OK) {
        qzx::log(kLogError, "func", "line", __LINE__, "zlib compression failed with code %d", rc);
        out.clear();
        return false;
    }
    out.resize(kCompressedBlobHeaderSize + streamLength);
    putLe(out.data(), kCompressedBlobMagic, 2);
    putLe(out.data() + 2, 0, 2);
    putLe(out.data() + 4, archive.size(), 4);
    return true;
}

}  // namespace qzx
