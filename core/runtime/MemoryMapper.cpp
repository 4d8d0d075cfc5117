/*
 * Turns the interface's calls into mmap, mprotect, madvise and munmap, and keeps one process-wide
 * pointer to a replacement mapper. The pointer is read at each memoryMapper call, so a reference
 * obtained earlier still names the previous mapper.
 */
#include "core/runtime/MemoryMapper.h"

#include <atomic>
#include <cerrno>

#include <sys/mman.h>

namespace qzx {
namespace {

int protection(MemoryAccess access) {
    switch (access) {
        case MemoryAccess::ReadWrite: return PROT_READ | PROT_WRITE;
        case MemoryAccess::ReadOnly: return PROT_READ;
        case MemoryAccess::None: break;
    }
    return PROT_NONE;
}

class SystemMemoryMapper final : public MemoryMapper {
public:
    void* map(void* hint, size_t length, MemoryAccess access, int& error) override {
        void* p = ::mmap(hint, length, protection(access), MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            // Taken at once, before another call can overwrite errno; on success error is left
            // untouched.
            error = errno;
            return nullptr;
        }
        return p;
    }

    bool protect(void* address, size_t length, MemoryAccess access, int& error) override {
        if (::mprotect(address, length, protection(access)) != 0) {
            error = errno;
            return false;
        }
        return true;
    }

    void adviseWillNeed(void* address, size_t length) override { ::madvise(address, length, MADV_WILLNEED); }

    bool unmap(void* address, size_t length) override { return ::munmap(address, length) == 0; }
};

std::atomic<MemoryMapper*> installed{nullptr};

}  // namespace

// Has a body here so that a mapper overriding only the other calls still maps files. A zero length
// fails with EINVAL.
void* MemoryMapper::mapFile(int descriptor, size_t length, int& error) {
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
    if (p == MAP_FAILED) {
        error = errno;
        return nullptr;
    }
    return p;
}

MemoryMapper& systemMemoryMapper() {
    static SystemMemoryMapper* mapper = new SystemMemoryMapper();  // outlives every static destructor
    return *mapper;
}

MemoryMapper& memoryMapper() {
    // Pairs with the release store in setMemoryMapper: a thread that sees the pointer also sees
    // the object fully built.
    MemoryMapper* m = installed.load(std::memory_order_acquire);
    return m ? *m : systemMemoryMapper();
}

void setMemoryMapper(MemoryMapper* mapper) { installed.store(mapper, std::memory_order_release); }

}  // namespace qzx
