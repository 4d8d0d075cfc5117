#pragma once
// The virtual-memory calls of the native core (anonymous mappings, protection
// changes, advice, unmapping) behind one small interface, so that tests and
// benchmarks can count the calls and make them fail.

#include <cstddef>

namespace qzx {

enum class MemoryAccess {
    None,       // reserved address space, any access faults
    ReadWrite,  // committed: readable and writable
    ReadOnly,   // readable; a write faults
};

class MemoryMapper {
public:
    virtual ~MemoryMapper() = default;

    /// Maps `length` bytes of anonymous private memory without reserving swap.
    /// `hint` is a wish, not a demand: the system may place the mapping
    /// elsewhere. Returns the address, or null with the system error number in
    /// `error`.
    virtual void* map(void* hint, size_t length, MemoryAccess access, int& error) = 0;
    /// Changes the access of whole pages; false with the error number on failure.
    virtual bool protect(void* address, size_t length, MemoryAccess access, int& error) = 0;
    /// Tells the system that the pages will be needed soon. Advice only.
    virtual void adviseWillNeed(void* address, size_t length) = 0;
    /// Releases the pages; false when the system refused.
    virtual bool unmap(void* address, size_t length) = 0;
    /// Maps `length` bytes of an open file read-only and shared. Returns the
    /// address, or null with the system error number in `error`. Released
    /// with unmap.
    virtual void* mapFile(int descriptor, size_t length, int& error);
};

/// The POSIX implementation (mmap with MAP_NORESERVE, mprotect, madvise with
/// MADV_WILLNEED, munmap; files mapped with mmap PROT_READ, MAP_SHARED).
MemoryMapper& systemMemoryMapper();

/// The mapper in use; the system one unless another was installed.
MemoryMapper& memoryMapper();

/// Installs a mapper for every later call; null restores the system one. The
/// installed object must outlive its use, and memory must be released through
/// the mapper that mapped it (a test decorator forwards to the system mapper).
void setMemoryMapper(MemoryMapper* mapper);

}  // namespace qzx
