/*
 * Unpacks a zlib-compressed blob into a map of named byte copies. Loading runs two stages in
 * order: readCompressedBlob checks the header and inflates the stream, then parseResourceArchive
 * validates the whole entry table before it copies any data. Each stage empties its output first
 * and fills it only on success. The finished map refers to neither the blob nor the inflated
 * bytes, so both may go afterwards.
 */
#include "core/runtime/ResourceArchive.h"

#include "core/runtime/Log.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <vector>

namespace qzx {
namespace {

std::uint64_t readLe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    // Goes from the last byte down because the first is the least significant: bytes 34 12 (hex)
    // give 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The name points into the archive bytes, so a record must not outlive them; the offset counts
// from the archive's start.
struct EntryRecord {
    std::uint64_t offset;
    std::uint64_t size;
    size_t nameLength;
    const std::uint8_t* name;
};

}  // namespace

int readCompressedBlob(const std::uint8_t* begin, const std::uint8_t* end, QZX::Buffer& out) {
    out = QZX::Buffer();
    const size_t length = size_t(end - begin);
    if (length < kCompressedBlobHeaderSize) {
        qzx::log(kLogError, "func", "line", __LINE__, "Compressed blob of %zu bytes is shorter than its header!",
                 length);
        return 1;
    }
    if (readLe(begin, 2) != kCompressedBlobMagic) {
        qzx::log(kLogError, "func", "line", 94, "Invalid magic number. Buffer is corrupted!");
        return 1;
    }
    const unsigned version = unsigned(readLe(begin + 2, 2));
    if (version != 0) {
        qzx::log(kLogError, "func", "line", 104, "Unknown zip version %d.", int(version));
        return 1;
    }
    const std::uint32_t size = std::uint32_t(readLe(begin + 4, 4));
    if (size > kMaxInflatedArchiveSize) {
        qzx::log(kLogError, "func", "line", 115,
                 "Decompressed data is larger than maximum allowed %d. Requested decompressed data size: %u",
                 int(kMaxInflatedArchiveSize), size);
        return 1;
    }
    const size_t streamLength = length - kCompressedBlobHeaderSize;
    if (streamLength > std::numeric_limits<uLong>::max()) {
        qzx::log(kLogError, "func", "line", 147, "Error while decompressing data!");
        return 1;
    }
    QZX::Buffer buffer = QZX::Buffer::allocate(size, 1);  // one more byte for the closing NUL
    if (!buffer) {
        qzx::log(kLogError, "func", "line", 150, "Not enough memory!");
        return 1;
    }
    // Holds the room on entry and the bytes written on return. A stream that inflates beyond the
    // header's size fails; a shorter one is accepted and the range cut to fit.
    uLongf inflated = size;
    const int rc = ::uncompress(buffer.begin(), &inflated, begin + kCompressedBlobHeaderSize, uLong(streamLength));
    if (rc != Z_OK) {
        qzx::log(kLogError, "func", "line", 147, "Error while decompressing data!");
        if (rc == Z_BUF_ERROR) qzx::log(kLogError, "func", "line", 153, "Not enough space in output buffer!");
        if (rc == Z_DATA_ERROR) qzx::log(kLogError, "func", "line", 156, "Data corrupted or incomplete!");
        if (rc == Z_MEM_ERROR) qzx::log(kLogError, "func", "line", 150, "Not enough memory!");
        return 1;
    }
    buffer.truncate(inflated);
    // Lies just past the range; the index is at most size, which the extra byte covers.
    buffer.begin()[inflated] = 0;
    out = std::move(buffer);
    return 0;
}

int parseResourceArchive(const std::uint8_t* begin, const std::uint8_t* end, Cfs::Map& out) {
    out.clear();
    const std::uint64_t length = std::uint64_t(end - begin);
    if (length < kArchiveHeaderSize) return 1;
    const std::uint64_t count = readLe(begin, 8);
    // Dividing the room, rather than multiplying the count, keeps a huge count from wrapping past
    // the test, and bounds the reserve below.
    if (count > (length - kArchiveHeaderSize) / kArchiveEntrySize) return 1;

    std::vector<EntryRecord> records;
    records.reserve(size_t(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* record = begin + kArchiveHeaderSize + i * kArchiveEntrySize;
        EntryRecord e;
        e.offset = readLe(record, 8);
        e.size = readLe(record + 8, 8);
        e.name = record + 16;
        // The search stops at the end of the name field, so a name without a NUL fails instead of
        // running into the next record.
        const void* nul = std::memchr(e.name, 0, kArchiveNameSize);
        if (!nul) return 1;
        e.nameLength = size_t(static_cast<const std::uint8_t*>(nul) - e.name);
        // Testing the offset first keeps the subtraction from wrapping. With length 100, offset 90
        // and size 10 pass, size 11 fails, and offset 100 with size 0 is allowed.
        if (e.offset > length || e.size > length - e.offset) return 1;
        records.push_back(e);
    }

    Cfs::Map map;
    for (const EntryRecord& e : records) {
        std::string name(reinterpret_cast<const char*>(e.name), e.nameLength);
        // The first entry of a repeated name wins, whereas Cfs::add lets the later bytes replace
        // the earlier.
        if (map.find(name) != map.end()) continue;
        QZX::Buffer copy = QZX::Buffer::copyOf(begin + e.offset, begin + e.offset + e.size);
        // An empty entry still gets a non-null buffer, so null means the allocation failed.
        if (!copy) return 1;
        map.emplace(std::move(name), std::move(copy));
    }
    out = std::move(map);
    return 0;
}

CfsRef loadResourceArchive(const std::uint8_t* begin, const std::uint8_t* end, int* status) {
    if (status) *status = 1;
    QZX::Buffer archive;
    if (readCompressedBlob(begin, end, archive) != 0) return nullptr;
    Cfs::Map map;
    if (parseResourceArchive(archive.begin(), archive.end(), map) != 0) {
        qzx::log(kLogError, "func", "line", __LINE__,
                 "Resource archive is corrupted: its table or an entry lies outside its %zu bytes!", archive.size());
        return nullptr;
    }
    if (status) *status = 0;
    return CfsRef(new Cfs(std::move(map)));
}

}  // namespace qzx
