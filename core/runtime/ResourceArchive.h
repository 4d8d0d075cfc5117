#pragma once
// Resource archives ("zzip" resources): a compressed blob
//   u16 magic 0x21B1 | u16 version 0 | u32 inflated size (at most 20 MiB) | zlib stream
// whose inflated content is a flat archive of named entries
//   u64 N | N x { u64 offset, u64 size, char name[256] (NUL-terminated) } | data
// (all little-endian; offsets from the start of the archive; entries anywhere,
// in any order, possibly overlapping). Every size and offset is checked
// against the real length before it is used.

#include "core/runtime/Buffer.h"
#include "core/runtime/Cfs.h"

#include <cstdint>

namespace qzx {

inline constexpr std::uint16_t kCompressedBlobMagic = 0x21B1;
inline constexpr size_t kCompressedBlobHeaderSize = 8;
inline constexpr std::uint32_t kMaxInflatedArchiveSize = 0x1400000;  // 20,971,520
inline constexpr size_t kArchiveHeaderSize = 8;
inline constexpr size_t kArchiveEntrySize = 272;
inline constexpr size_t kArchiveNameSize = 256;

/// The largest blob that can hold an archive of the largest size (zlib's
/// bound for stored data plus the header): a cap for reading blob files.
inline constexpr size_t kMaxCompressedBlobSize = kCompressedBlobHeaderSize + kMaxInflatedArchiveSize +
                                                 (kMaxInflatedArchiveSize >> 12) + (kMaxInflatedArchiveSize >> 14) +
                                                 (kMaxInflatedArchiveSize >> 25) + 13;

/// Checks the header and inflates the stream into `out` (one NUL byte follows
/// the inflated bytes, so they read as a C string). 0 on success; 1, logged,
/// for a foreign or damaged blob. The inflated length may be shorter than the
/// header announces.
int readCompressedBlob(const std::uint8_t* begin, const std::uint8_t* end, QZX::Buffer& out);

/// Splits an inflated archive into `out` (a private copy of every entry; of
/// two entries of the same name the first stays). 0 on success; 1, with `out`
/// left empty and nothing logged, when the table or an entry does not lie
/// inside [begin, end) or a name has no NUL.
int parseResourceArchive(const std::uint8_t* begin, const std::uint8_t* end, Cfs::Map& out);

/// Both steps on a blob: the named-resource map with one use, or null (and
/// the reason logged) when the blob or its archive is refused. `status` gets
/// 0 or 1.
CfsRef loadResourceArchive(const std::uint8_t* begin, const std::uint8_t* end, int* status = nullptr);

}  // namespace qzx
