// Test build only (lister_nomem.exe): the desktop program with an allocator
// that refuses the record store's growth on the search worker, as a machine
// out of memory would. The worker allocates nothing else of that size; the
// main thread allocates as usual, so the program starts and searches.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "discovery/DataManage.h"

namespace {

// The first caller is the main thread, in static initialisation, which may
// come before this file's own; constant initialisation comes before both.
std::atomic<DWORD> g_mainThread{0};

// The store's array holds kInitialCapacity records at first and grows by at
// least kGrowth at a time.
constexpr std::size_t kGrownStore =
    (CDataManage::kInitialCapacity + CDataManage::kGrowth) * sizeof(std::string);

}  // namespace

void* operator new(std::size_t size) {
    const DWORD self = ::GetCurrentThreadId();
    DWORD none = 0;
    g_mainThread.compare_exchange_strong(none, self);
    if (size >= kGrownStore && self != g_mainThread.load()) {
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
