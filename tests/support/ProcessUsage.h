// What a soak reads of its own process (Linux): open descriptors, threads and
// resident memory, printed before, along the way and after, and checked only
// against generous margins, never against time.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

struct Usage {
    long fds = 0;
    long threads = 0;
    long rssKb = 0;
};

// What may be left over after a soak: a leaked descriptor or thread a cycle
// would show as hundreds, a leaked buffer a cycle as many megabytes.
inline constexpr long kFdMargin = 4;
inline constexpr long kThreadMargin = 2;
inline constexpr long kRssMarginKb = 8 * 1024;

inline long CountEntries(const char* dir) {
    long n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++n;
    }
    return n;
}

inline long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

inline Usage Measure() {
    // The iterator's own descriptor is counted each time alike.
    return {CountEntries("/proc/self/fd"), CountEntries("/proc/self/task"), RssKb()};
}

inline void Print(const char* when, const Usage& u) {
    std::printf("soak: %-30s fds %4ld  threads %3ld  RSS %7ld KiB\n", when, u.fds, u.threads,
                u.rssKb);
    std::fflush(stdout);
}

// `checkMemory` false where a sanitizer keeps freed memory aside on purpose
// (AddressSanitizer's quarantine), so that resident memory tells nothing; its
// leak check still runs at the end.
inline void ExpectFlat(const Usage& before, const Usage& after, bool checkMemory = true) {
    EXPECT_LE(after.fds - before.fds, kFdMargin) << "open descriptors grew";
    EXPECT_LE(after.threads - before.threads, kThreadMargin) << "threads grew";
    if (checkMemory) {
        EXPECT_LE(after.rssKb - before.rssKb, kRssMarginKb) << "resident memory grew";
    }
}

}  // namespace testsupport
