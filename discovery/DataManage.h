// The record store: one 25-character text record per accepted reply, in the
// order the replies were accepted. One writer thread (the search worker) and
// one reader thread (the user interface) may use it at once; the reader looks
// only at the count while the writer runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "discovery/Types.h"

class CDataManage {
public:
    static constexpr int kInitialCapacity = 32;
    static constexpr int kGrowth = 16;
    static constexpr std::size_t kRecordLength = 25;
    // The most records one search keeps. A flood of forged replies would
    // otherwise grow the store, and the rows made from it, without bound; the
    // desktop list's sort positions are 16 bits wide, so more could not be
    // ordered anyway. Growth by kGrowth from kInitialCapacity lands on it exactly.
    static constexpr int kMaxRecords = 65536;
    static_assert((kMaxRecords - kInitialCapacity) % kGrowth == 0);

    // Called when the array cannot grow. The process ends with status 1 after it
    // returns; the default prints "Memory error" to standard error.
    using MemoryErrorHandler = void (*)();
    static void SetMemoryErrorHandler(MemoryErrorHandler handler);

    CDataManage();
    ~CDataManage();
    CDataManage(const CDataManage&) = delete;
    CDataManage& operator=(const CDataManage&) = delete;

    void SetCapacity(int n);
    int AddDevice(const DeviceInfo& info);
    int GetDeviceCount() const { return m_nDeviceCount.load(std::memory_order_acquire); }
    void ClearDevices() {
        m_bLimitReached.store(false, std::memory_order_relaxed);
        m_nDeviceCount.store(0, std::memory_order_release);
    }
    // The most records one search keeps: kMaxRecords unless a test lowers it,
    // so that a full store can be reached without a flood of replies.
    void SetMaxRecords(int n) { m_nMaxRecords = n; }
    int GetMaxRecords() const { return m_nMaxRecords; }
    // True once AddDevice has refused a record because the store held its
    // most records; cleared by ClearDevices.
    bool LimitReached() const { return m_bLimitReached.load(std::memory_order_acquire); }
    void GetDevice(int index, DeviceInfo& out) const;

    int GetCapacity() const { return m_nCapacity; }
    int GetSize() const { return static_cast<int>(m_array.size()); }
    // The raw element, for tests and diagnostics.
    const std::string& GetAt(int index) const {
        return m_array.at(static_cast<std::size_t>(index));
    }

    // The record text for a device, as AddDevice stores it; empty for kinds
    // that have no letter.
    static std::string EncodeRecord(const DeviceInfo& info);
    // What GetDevice yields for a stored text: kind 2 with MAC and address 0 and
    // the version untouched when the text is no record.
    static void DecodeRecord(const std::string& record, DeviceInfo& out);

private:
    std::vector<std::string> m_array;
    std::atomic<int> m_nDeviceCount{0};
    std::atomic<bool> m_bLimitReached{false};
    int m_nCapacity = 0;
    int m_nMaxRecords = kMaxRecords;
};
