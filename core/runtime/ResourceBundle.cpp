/*
 * Keeps the bundle folder's path in one mutex-guarded slot and turns resource names into file
 * paths below it. One lookup yields a usable path or nothing, and its counterpart repeats the same
 * steps to word the reason for a miss. Reading is separate: it takes a finished path and loads the
 * file under a size cap, whether or not the path came from the lookup.
 */
#include "core/runtime/ResourceBundle.h"

#include "core/runtime/Log.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzx {
namespace {

struct BundlePath {
    std::mutex mutex;
    std::string path;
};

// The slot is never deleted, so code running during static destruction can still lock and read it.
BundlePath& bundlePath() {
    static BundlePath* slot = new BundlePath();  // read until process exit
    return *slot;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void setResourcesBundlePath(std::string path) {
    BundlePath& slot = bundlePath();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.path = std::move(path);
}

// Returns a copy made under the lock; a reference could change under the caller once the lock is
// released.
std::string resourcesBundlePath() {
    BundlePath& slot = bundlePath();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.path;
}

// With the folder "/res", the name "a" and the type "bin" the result is "/res/a.bin"; a folder
// given as "/res/" yields the same path.
std::string resourcePath(std::string_view name, std::string_view type) {
    const std::string folder = resourcesBundlePath();
    if (folder.empty() || name.empty()) return {};
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    if (!type.empty()) {
        path += '.';
        path += type;
    }
    return isRegularFile(path) ? path : std::string();
}

// Must build the path exactly as resourcePath does, or the message would name another file. An
// empty name leaves just the folder, which is reported as not a regular file.
std::string resourceProblem(std::string_view name, std::string_view type) {
    std::string path = resourcesBundlePath();
    if (path.empty()) return "no resources bundle is set";
    if (path.back() != '/') path += '/';
    path += name;
    if (!type.empty()) {
        path += '.';
        path += type;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        std::string reason = std::strerror(errno);
        // Lowers the first letter because the text follows a colon in the message.
        if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
        return path + ": " + reason;
    }
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    return {};
}

bool readResourceFile(const std::string& path, size_t maxBytes, std::vector<std::uint8_t>& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qzx::log(kLogError, "func", "line", __LINE__, "Cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read
    // even if the path is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        qzx::log(kLogError, "func", "line", __LINE__, "%s is not a readable regular file", path.c_str());
    } else if (std::uint64_t(st.st_size) > maxBytes) {
        qzx::log(kLogError, "func", "line", __LINE__, "%s has %llu bytes, more than the %zu allowed", path.c_str(),
                 (unsigned long long)st.st_size, maxBytes);
        ok = false;
    } else {
        int readError = 0;
        out.resize(size_t(st.st_size));
        size_t done = 0;
        // read may deliver less than asked, so it is repeated until the size from fstat is
        // reached. An interrupted call is retried, and end of file stops the loop early.
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = errno;
            if (n <= 0) break;
            done += size_t(n);
        }
        // Drops the unfilled tail if the file shrank; that alone is no failure.
        out.resize(done);
        // A file that grew since fstat is read on, still within the cap.
        std::uint8_t chunk[4096];
        while (readError == 0) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = errno;
            if (n <= 0) break;
            // The subtraction cannot wrap, because out never holds more than maxBytes. With a cap
            // of 100 and 90 bytes held, a chunk of 10 is taken and one of 11 refused.
            if (size_t(n) > maxBytes - out.size()) {
                qzx::log(kLogError, "func", "line", __LINE__, "%s grew beyond the %zu bytes allowed", path.c_str(),
                         maxBytes);
                ok = false;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        if (readError != 0) {
            qzx::log(kLogError, "func", "line", __LINE__, "Cannot read %s: %s", path.c_str(), std::strerror(readError));
            ok = false;
        }
    }
    ::close(fd);
    // A failure part way through must not hand over the bytes already read.
    if (!ok) out.clear();
    return ok;
}

}  // namespace qzx
