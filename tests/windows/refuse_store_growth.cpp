// Test build only (lister_nomem.exe): the desktop program with an allocator
// that refuses the record store's growth on the search worker, as a machine
// out of memory would. The worker allocates nothing else of that size; the
// main thread allocates as usual, so the program starts and searches.
#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>

#include "discovery/DataManage.h"

namespace {

// Static initialisation runs on the main thread.
const DWORD g_mainThread = ::GetCurrentThreadId();

// The store's array holds kInitialCapacity records at first and grows by at
// least kGrowth at a time.
constexpr std::size_t kGrownStore =
    (CDataManage::kInitialCapacity + CDataManage::kGrowth) * sizeof(std::string);

}  // namespace

void* operator new(std::size_t size) {
    if (size >= kGrownStore && ::GetCurrentThreadId() != g_mainThread) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
