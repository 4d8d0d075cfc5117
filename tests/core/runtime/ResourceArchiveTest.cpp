/*
 * Builds resource archives byte by byte and follows them through inflating, parsing and lookup by
 * name. A blob is a short header plus a zlib stream; the stream inflates to an archive, which is a
 * count, a table of records and the data they point to. Hand-made input lets the tests break one
 * field at a time, while the writer tests feed the writer's own output back to the loader. The
 * later tests cover finding and reading resource files in a bundle folder and the sorted list of
 * retained resources. Bundle path, log sink and retained list are process-wide state.
 */
#include "core/runtime/Cfs.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"
#include "core/runtime/ResourceArchiveWriter.h"
#include "core/runtime/ResourceBundle.h"
#include "core/runtime/RetainedResources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Copies by length, so zero bytes inside the span survive.
std::string textOf(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// Stores the low byte first, so 0x21B1 in 2 bytes becomes B1 21. It overwrites in place, and the
// buffer must already reach at + bytes.
void putLe(Bytes& out, size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i, v >>= 8) out[at + i] = std::uint8_t(v);
}

// One table row exactly as it will be written; nothing is validated, so tests can describe
// impossible offsets and sizes.
struct Record {
    std::uint64_t offset;
    std::uint64_t size;
    std::string name;
};

// An archive laid out by hand: the table of records, then `payload` placed
// right after the table; record offsets are absolute.
Bytes archiveOf(const std::vector<Record>& records, const Bytes& payload, std::uint64_t count = ~0ull) {
    // 8 bytes of count, then 272 per record: offset (8), size (8) and name (256). Three records
    // thus put the payload at 824. The zero fill also supplies the NUL after a shorter name.
    Bytes out(8 + 272 * records.size(), 0);
    // The all-ones default stands for the true number of records; another value makes the count
    // disagree with the table.
    putLe(out, 0, count == ~0ull ? records.size() : count, 8);
    for (size_t i = 0; i < records.size(); ++i) {
        putLe(out, 8 + 272 * i, records[i].offset, 8);
        putLe(out, 16 + 272 * i, records[i].size, 8);
        // A name of 256 bytes or more fills its field and leaves no terminator.
        std::memcpy(&out[24 + 272 * i], records[i].name.data(), std::min<size_t>(records[i].name.size(), 256));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A blob whose stream is zlib's compress() of `content`, announcing `announced` bytes.
Bytes blobOf(const Bytes& content, std::uint32_t announced, std::uint16_t magic = 0x21B1, std::uint16_t version = 0) {
    // compressBound gives the worst case; compress then lowers `length` to the real size, and the
    // resize below drops the unused tail.
    uLongf length = compressBound(uLong(content.size()));
    Bytes out(8 + length);
    EXPECT_EQ(compress(out.data() + 8, &length, content.data(), uLong(content.size())), Z_OK);
    out.resize(8 + length);
    // Magic and version take 2 bytes each and the announced size 4, which fills the 8 bytes kept
    // free before the stream.
    putLe(out, 0, magic, 2);
    putLe(out, 2, version, 2);
    putLe(out, 4, announced, 4);
    return out;
}

// The well-formed case: default magic and version, and the true size announced.
Bytes blobOf(const Bytes& content) { return blobOf(content, std::uint32_t(content.size())); }

class ResourceArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Collects header and message as one string, so tests can search either part, and requires
        // the error level for every message in this suite.
        qzx::setLogSink([this](int level, const std::string& header, const std::string& message) {
            logged_.push_back(header + " " + message);
            EXPECT_EQ(level, 4);
        });
    }
    // The sink captures the fixture and must not outlive it.
    void TearDown() override { qzx::setLogSink(nullptr); }

    // Messages in the order logged; tests with several failing steps clear it between them.
    std::vector<std::string> logged_;
};

TEST_F(ResourceArchiveTest, ThreeEntriesCompressedWithZlibRoundTripThroughCfs) {
    const std::string shared = R"({"type": 16, "charData": {"data": []}, "dicts": {"data": []}})";
    const std::string model = R"({"type": 7, "id": "austrian"})";
    Bytes means(4 * 64);
    for (size_t i = 0; i < means.size(); ++i) means[i] = std::uint8_t(i * 37 + 1);
    // An early zero byte shows that an entry's length comes from its size field and not from a
    // terminator.
    means[10] = 0;

    // Data deliberately not in table order: means first, then model, then shared data.
    Bytes payload = means;
    const Bytes modelBytes = bytesOf(model), sharedBytes = bytesOf(shared);
    payload.insert(payload.end(), modelBytes.begin(), modelBytes.end());
    payload.insert(payload.end(), sharedBytes.begin(), sharedBytes.end());
    // Data begins after three records, at 8 + 816 = 824. The 256 bytes of means end at 1080, where
    // the model text starts.
    const std::uint64_t start = 8 + 272 * 3;
    const Bytes archive = archiveOf({{start + means.size() + model.size(), shared.size(), "TarvicSharedData"},
                                     {start + means.size(), model.size(), "TarvicModel"},
                                     {start, means.size(), "classMeans.bin"}},
                                    payload);

    // Starts with a value that is neither success nor failure, so the 0 below must have been
    // written by the loader.
    int status = -1;
    const Bytes blob = blobOf(archive);
    const qzx::CfsRef cfs = qzx::loadResourceArchive(blob.data(), blob.data() + blob.size(), &status);
    ASSERT_TRUE(cfs);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cfs->useCount(), 1u);
    EXPECT_EQ(cfs->size(), 3u);
    EXPECT_EQ(textOf(cfs->find("TarvicSharedData")), shared);
    EXPECT_EQ(textOf(cfs->find("TarvicModel")), model);
    const auto found = cfs->find("classMeans.bin");
    EXPECT_EQ(Bytes(found.begin(), found.end()), means);
    // Names must match in full: a prefix of a stored name finds nothing, and a null data pointer
    // marks the miss.
    EXPECT_EQ(cfs->find("TarvicMode").data(), nullptr);
    EXPECT_TRUE(logged_.empty());

    // The inflated buffer reads as a C string: one NUL follows it.
    QZX::Buffer inflated;
    ASSERT_EQ(qzx::readCompressedBlob(blob.data(), blob.data() + blob.size(), inflated), 0);
    EXPECT_EQ(Bytes(inflated.begin(), inflated.end()), archive);
    EXPECT_EQ(*inflated.end(), 0);

    // The map holds copies: it outlives the blob and every buffer it came from.
    const qzx::CfsRef second = cfs;
    EXPECT_EQ(cfs->useCount(), 2u);
}

TEST_F(ResourceArchiveTest, BlobHeaderAndStreamChecks) {
    const Bytes small = bytesOf("eight bytes of archive content, give or take");
    // One damaged or borderline blob with its expected status and log messages. A success expects
    // no message and gives the inflated length instead.
    struct Case {
        const char* what;
        Bytes blob;
        int status;
        std::vector<std::string> messages;  // substrings, in order
        size_t length = 0;                  // of the inflated data on success
    };
    Bytes truncated = blobOf(small, 1000);  // room to spare: the stream's end is missing
    // A zlib stream ends in a 4-byte checksum, so cutting 10 bytes removes that and the last of
    // the compressed data.
    truncated.resize(truncated.size() - 10);
    Bytes corrupt = blobOf(small);
    // 8 header bytes and 2 bytes of zlib header come first, so index 10 is the first byte of
    // compressed data.
    corrupt[10] ^= 0xFF;
    // Version and announced size stay zero and no stream follows, so the header passes its checks
    // and the failure comes from inflating.
    Bytes headerOnly(8, 0);
    putLe(headerOnly, 0, 0x21B1, 2);

    // Apart from the first and the header-only case, a refused blob differs from a good one in one
    // respect, so the message shows which check fired. The limit is inclusive: 0x1400000 is
    // 20971520 and passes, one more is refused. The bracketed numbers belong to the expected log
    // header, so they must change along with what the reader logs.
    const std::vector<Case> cases = {
        {"shorter than the header", Bytes{0xB1, 0x21, 0, 0, 0, 0, 0}, 1, {"shorter than its header"}},
        {"foreign magic", blobOf(small, 45, 0x21B2), 1, {"[line::94] Invalid magic number. Buffer is corrupted!"}},
        {"unknown version", blobOf(small, 45, 0x21B1, 3), 1, {"[line::104] Unknown zip version 3."}},
        {"size one above the limit", blobOf(small, 0x1400001), 1,
         {"[line::115] Decompressed data is larger than maximum allowed 20971520. Requested decompressed data size: "
          "20971521"}},
        {"exactly the header, size 0", headerOnly, 1,
         {"[line::147] Error while decompressing data!", "Data corrupted or incomplete!"}},
        {"announces less than the stream holds", blobOf(small, 10), 1,
         {"Error while decompressing data!", "[line::153] Not enough space in output buffer!"}},
        {"truncated stream", truncated, 1, {"Error while decompressing data!", "[line::156] Data corrupted or incomplete!"}},
        {"damaged stream", corrupt, 1, {"Error while decompressing data!", "Data corrupted or incomplete!"}},
        {"size exactly at the limit, inflating to less", blobOf(small, 0x1400000), 0, {}, small.size()},
        {"exact size", blobOf(small), 0, {}, small.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged_.clear();
        QZX::Buffer out;
        EXPECT_EQ(qzx::readCompressedBlob(c.blob.data(), c.blob.data() + c.blob.size(), out), c.status);
        // Must stop the test on a mismatch, because the loop below indexes logged_ by the expected
        // count.
        ASSERT_EQ(logged_.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) EXPECT_NE(logged_[i].find(c.messages[i]), std::string::npos) << logged_[i];
        if (c.status == 0) {
            // The announced size is an upper bound: the buffer ends up with the real inflated
            // length, even when 20971520 bytes were announced.
            ASSERT_EQ(out.size(), c.length);
            EXPECT_EQ(Bytes(out.begin(), out.end()), small);
            EXPECT_EQ(*out.end(), 0);  // readable as a C string
        } else {
            // A failed read leaves the buffer unset, with no partial data.
            EXPECT_FALSE(out);
        }
    }
}

TEST_F(ResourceArchiveTest, ArchiveTableAndEntriesMustLieInside) {
    const Bytes payload = bytesOf("0123456789");
    // With one record the data starts at 280, and with the ten payload bytes the archive ends at
    // 290.
    const std::uint64_t one = 8 + 272;  // where the data of a one-entry archive starts
    const std::uint64_t end = one + payload.size();
    struct Case {
        const char* what;
        Bytes archive;
        int status;
        size_t entries;
    };
    Bytes noNul = archiveOf({{one, 1, "x"}}, payload);
    // Overwrites the whole name field, which starts at byte 24, so that no terminator is left in
    // it.
    std::memset(&noNul[24], 'n', 256);
    Bytes tableShortByOne = archiveOf({{one, 0, "x"}}, {});
    // 279 bytes: the table of a single record is one byte short.
    tableShortByOne.pop_back();

    // The borders follow from an end at 290: 284 + 6 reaches it and passes, 284 + 7 does not. Two
    // cases defeat plain 64-bit sums. An offset of 282 plus a size of 2^64 - 2 wraps to 280, which
    // looks valid, and 2^61 records of 272 bytes wrap to a table size of 0. Bounds therefore have
    // to be compared without computing the overflowing value.
    const std::vector<Case> cases = {
        {"no entries, 8 bytes", archiveOf({}, {}), 0, 0},
        {"shorter than the count", Bytes(7, 0), 1, 0},
        {"one entry, 279 bytes", tableShortByOne, 1, 0},
        {"one entry, 280 bytes, empty entry at the very end", archiveOf({{one, 0, "x"}}, {}), 0, 1},
        {"offset + size exactly at the end", archiveOf({{one + 4, 6, "x"}}, payload), 0, 1},
        {"offset + size one byte beyond", archiveOf({{one + 4, 7, "x"}}, payload), 1, 0},
        {"offset beyond the end", archiveOf({{end + 1, 0, "x"}}, payload), 1, 0},
        {"offset + size wraps 64 bits", archiveOf({{one + 2, ~0ull - 1, "x"}}, payload), 1, 0},
        {"count whose table size wraps", archiveOf({{one, 1, "x"}}, payload, 1ull << 61), 1, 0},
        {"count larger than the table", archiveOf({{one, 1, "x"}}, payload, 2), 1, 0},
        {"a later bad entry fails the whole archive",
         archiveOf({{one + 272, 1, "good"}, {one + 272, 100, "bad"}}, payload), 1, 0},
        {"name without NUL", noNul, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qzx::Cfs::Map map;
        // An entry left from earlier use must vanish on success and on failure alike; otherwise
        // the sizes below would be one too high.
        map.emplace("stale", QZX::Buffer::allocate(1));
        EXPECT_EQ(qzx::parseResourceArchive(c.archive.data(), c.archive.data() + c.archive.size(), map), c.status);
        EXPECT_EQ(map.size(), c.entries);
    }
    EXPECT_TRUE(logged_.empty());  // parsing itself says nothing

    // Overlapping entries and entries anywhere are fine when they lie inside.
    const std::uint64_t two = 8 + 272 * 2;
    // The data starts at 552. "tail" covers the last five bytes of the range that "all" covers
    // completely, so records may share bytes.
    const Bytes overlap = archiveOf({{two + 5, 5, "tail"}, {two, 10, "all"}}, payload);
    qzx::Cfs::Map map;
    ASSERT_EQ(qzx::parseResourceArchive(overlap.data(), overlap.data() + overlap.size(), map), 0);
    EXPECT_EQ(textOf(map.at("tail").bytes()), "56789");
    EXPECT_EQ(textOf(map.at("all").bytes()), "0123456789");

    // A refused archive inside a good blob is logged by the loader.
    int status = 0;
    // The blob itself is sound, so the failure comes from the archive inside it, whose entry ends
    // one byte too far.
    const Bytes bad = blobOf(archiveOf({{one + 4, 7, "x"}}, payload));
    EXPECT_FALSE(qzx::loadResourceArchive(bad.data(), bad.data() + bad.size(), &status));
    EXPECT_EQ(status, 1);
    // One message for the whole failure: the parser stays silent and leaves reporting to its
    // caller.
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_NE(logged_[0].find("Resource archive is corrupted"), std::string::npos);
}

TEST_F(ResourceArchiveTest, FirstOfTwoEqualNamesWins) {
    const std::uint64_t two = 8 + 272 * 2;
    // Different contents and lengths, 5 and 3 bytes, reveal which record was kept.
    const Bytes archive = archiveOf({{two, 5, "TarvicModel"}, {two + 5, 3, "TarvicModel"}}, bytesOf("firstsec"));
    qzx::Cfs::Map map;
    ASSERT_EQ(qzx::parseResourceArchive(archive.data(), archive.data() + archive.size(), map), 0);
    qzx::Cfs cfs(std::move(map));
    EXPECT_EQ(cfs.size(), 1u);
    EXPECT_EQ(textOf(cfs.find("TarvicModel")), "first");
}

TEST_F(ResourceArchiveTest, CfsAdd) {
    qzx::Cfs cfs;
    const Bytes abc = bytesOf("abc"), xyz = bytesOf("xyz"), longer = bytesOf("abcd");
    // An empty range is refused and creates no entry, so a later lookup still misses.
    EXPECT_FALSE(cfs.add("empty", abc.data(), abc.data()));
    EXPECT_EQ(cfs.find("empty").data(), nullptr);
    EXPECT_TRUE(cfs.add("n", abc.data(), abc.data() + 3));
    // A name already present takes the new bytes, whatever their length.
    EXPECT_TRUE(cfs.add("n", xyz.data(), xyz.data() + 3));
    EXPECT_EQ(textOf(cfs.find("n")), "xyz");
    // A longer value has to replace the stored buffer, since the old one has no room for the
    // fourth byte.
    EXPECT_TRUE(cfs.add("n", longer.data(), longer.data() + 4));
    EXPECT_EQ(textOf(cfs.find("n")), "abcd");
    EXPECT_FALSE(cfs.add("n", abc.data(), abc.data()));  // empty data leaves the entry alone
    EXPECT_EQ(textOf(cfs.find("n")), "abcd");
    EXPECT_EQ(cfs.size(), 1u);

    // Bytewise order, a shorter name first on a common prefix; bytes above 127 last.
    const Bytes one = bytesOf("1");
    // Added out of order on purpose. Bytes compare as unsigned, so 0xC3 sorts after "n"; a signed
    // comparison would put it first.
    for (const char* name : {"\xC3\xA9", "ab", "a", "B"}) EXPECT_TRUE(cfs.add(name, one.data(), one.data() + 1));
    std::vector<std::string> order;
    for (const auto& entry : cfs.entries()) order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "n", "\xC3\xA9"}));
}

TEST_F(ResourceArchiveTest, WriterOutputRoundTripsAndBadEntriesAreRefused) {
    const Bytes json = bytesOf(R"({"type": 16})");
    // More than 65535 bytes, so a size squeezed into 16 bits would show up as a wrong length.
    Bytes binary(70000);
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = std::uint8_t((i * 2654435761u) >> 13);
    // The longest name allowed: 255 characters plus the terminator fill the 256-byte field.
    const std::string longest(255, 'n');
    const std::vector<qzx::ArchiveEntry> entries = {
        {"TarvicSharedData", json}, {"weights.bin", binary}, {"empty", {}}, {longest, json}};
    Bytes archive, blob;
    ASSERT_TRUE(qzx::writeResourceArchive(entries, archive));
    ASSERT_TRUE(qzx::writeCompressedBlob(archive, blob));
    EXPECT_LT(blob.size(), archive.size());
    const qzx::CfsRef cfs = qzx::loadResourceArchive(blob.data(), blob.data() + blob.size());
    ASSERT_TRUE(cfs);
    ASSERT_EQ(cfs->size(), entries.size());
    for (const auto& e : entries) {
        const auto found = cfs->find(e.name);
        // An empty entry must still be found, with a non-null pointer and length 0. The writer
        // accepts such entries although Cfs::add refuses empty data.
        ASSERT_NE(found.data(), nullptr) << e.name;
        EXPECT_TRUE(std::equal(found.begin(), found.end(), e.data.begin(), e.data.end())) << e.name;
    }

    // With the 8-byte count and one 272-byte record, the archive would be one byte larger than a
    // blob may announce.
    const Bytes big(qzx::kMaxInflatedArchiveSize - 8 - 272 + 1);
    // The explicit length keeps the NUL inside the name. Read back from its field, such a name
    // would end after "a".
    const std::string nul("a\0b", 3), overlong(256, 'n');
    const std::vector<std::vector<qzx::ArchiveEntry>> refused = {
        {{"", json}},
        {{overlong, json}},
        {{nul, json}},
        {{"twice", json}, {"twice", binary}},
        {{"big", big}},
    };
    for (const auto& bad : refused) {
        logged_.clear();
        // Starts non-empty, so the check below proves that a refusal clears the output.
        Bytes out{1};
        EXPECT_FALSE(qzx::writeResourceArchive(bad, out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(logged_.size(), 1u);
    }
    // One byte less than that is the largest archive a blob may announce.
    const Bytes largest(big.size() - 1);
    // The writer's limit and the reader's limit have to agree: an archive of exactly the maximum
    // size is written here and must inflate again below.
    ASSERT_TRUE(qzx::writeResourceArchive(std::vector<qzx::ArchiveEntry>{{"big", largest}}, archive));
    EXPECT_EQ(archive.size(), qzx::kMaxInflatedArchiveSize);
    ASSERT_TRUE(qzx::writeCompressedBlob(archive, blob));
    QZX::Buffer inflated;
    EXPECT_EQ(qzx::readCompressedBlob(blob.data(), blob.data() + blob.size(), inflated), 0);
    EXPECT_EQ(inflated.size(), qzx::kMaxInflatedArchiveSize);
}

TEST_F(ResourceArchiveTest, BundleLookupAndCappedRead) {
    // The process id keeps parallel test runs out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bundle-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // A folder named like a resource file, used to show that existence alone is not enough.
    std::filesystem::create_directories(dir / "model_dir.zzip");
    Bytes archive, blob;
    const Bytes json = bytesOf("{}");
    ASSERT_TRUE(qzx::writeResourceArchive(std::vector<qzx::ArchiveEntry>{{"TarvicModel", json}}, archive));
    ASSERT_TRUE(qzx::writeCompressedBlob(archive, blob));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(dir / "model_austrian.zzip", std::ios::binary).write(reinterpret_cast<const char*>(blob.data()),
                                                                       std::streamsize(blob.size()));

    // An empty path means that no bundle is set, and lookups then answer with an empty string.
    qzx::setResourcesBundlePath("");
    EXPECT_EQ(qzx::resourcePath("model_austrian", "zzip"), "");
    EXPECT_EQ(qzx::resourceProblem("model_austrian", "zzip"), "no resources bundle is set");
    qzx::setResourcesBundlePath(dir.string());
    // Why a resource is not found, by its path.
    EXPECT_EQ(qzx::resourceProblem("model_austrian", "zzip"), "");
    EXPECT_EQ(qzx::resourceProblem("model_german", "zzip"),
              (dir / "model_german.zzip").string() + ": no such file or directory");
    EXPECT_EQ(qzx::resourceProblem("model_dir", "zzip"), (dir / "model_dir.zzip").string() + ": not a regular file");
    // The path runs through a regular file, which is reported differently from a missing one. An
    // empty extension adds no dot.
    EXPECT_EQ(qzx::resourceProblem("model_austrian.zzip/x", ""),
              (dir / "model_austrian.zzip/x").string() + ": not a directory");
    EXPECT_EQ(qzx::resourcesBundlePath(), dir.string());
    const std::string path = qzx::resourcePath("model_austrian", "zzip");
    EXPECT_EQ(path, (dir / "model_austrian.zzip").string());
    EXPECT_EQ(qzx::resourcePath("model_german", "zzip"), "");
    EXPECT_EQ(qzx::resourcePath("model_dir", "zzip"), "");  // a folder is no resource
    // The extension is part of the file name and is not guessed when it is left empty.
    EXPECT_EQ(qzx::resourcePath("model_austrian", ""), "");

    Bytes read;
    // The cap is inclusive: a file of exactly that many bytes is read.
    ASSERT_TRUE(qzx::readResourceFile(path, blob.size(), read));
    EXPECT_EQ(read, blob);
    const qzx::CfsRef cfs = qzx::loadResourceArchive(read.data(), read.data() + read.size());
    ASSERT_TRUE(cfs);
    EXPECT_EQ(textOf(cfs->find("TarvicModel")), "{}");

    logged_.clear();
    // One byte under the file size makes the read fail, and the bytes left from the successful
    // read must be cleared.
    EXPECT_FALSE(qzx::readResourceFile(path, blob.size() - 1, read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(qzx::readResourceFile((dir / "missing").string(), 100, read));
    EXPECT_FALSE(qzx::readResourceFile((dir / "model_dir.zzip").string(), 100, read));
    // One message for each of the three refusals: too large, missing, and a folder.
    EXPECT_EQ(logged_.size(), 3u);
    // The path is process-wide and would otherwise point later tests at a deleted folder.
    qzx::setResourcesBundlePath("");
    std::filesystem::remove_all(dir);
}

TEST_F(ResourceArchiveTest, RetainedResourcesStaySortedByName) {
    // Deliberately unsorted, so entries have to be inserted before and between existing ones. The
    // names must not be in the list yet.
    static const char* const names[] = {"model_uk", "model_austrian", "model_mrtd", "model_czech", "model_general"};
    for (const char* name : names) {
        // A miss still returns a position: the place where the name has to go to keep the order.
        const qzx::RetainedLookup at = qzx::findRetainedResource(name);
        ASSERT_FALSE(at.found);
        auto data = std::make_shared<const Bytes>(bytesOf(name));
        EXPECT_EQ(qzx::addRetainedResource(at.position, {name, data}), at.position);
    }
    // A position that would break the order is not taken.
    const size_t placed = qzx::addRetainedResource(0, {"model_zz", std::make_shared<const Bytes>()});
    EXPECT_EQ(placed, qzx::retainedResources().size() - 1);

    const auto& list = qzx::retainedResources();
    // Strictly ascending, which rules out duplicates as well as disorder.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].name, list[i].name);
    const qzx::RetainedLookup hit = qzx::findRetainedResource("model_mrtd");
    // Has to stop on a miss, because then the position is just an insertion point and may lie past
    // the last element.
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(textOf(*list[hit.position].data), "model_mrtd");
}

}  // namespace
