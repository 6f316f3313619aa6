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
    void ClearDevices() { m_nDeviceCount.store(0, std::memory_order_release); }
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
    int m_nCapacity = 0;
};
