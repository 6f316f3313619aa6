// The record store: one 25-character text record per accepted reply, in the
// order the replies were accepted. One writer thread (the search worker) and
// one reader thread (the user interface) may use it at once; the reader looks
// only at the count while the writer runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "discovery/Types.h"

class CDataManage {
public:
    static constexpr int kInitialCapacity = 32;
    static constexpr int kGrowth = 16;
    static constexpr std::size_t kRecordLength = 25;
    // The most units (distinct MACs) one search keeps: the desktop list numbers
    // its rows, one a unit, with 16-bit sort positions, and a flood of forged
    // replies with ever new MACs must not grow the store without bound.
    static constexpr int kMaxUnits = 65536;
    // Repeats of a unit already stored are kept only while the store holds
    // fewer records than this. A unit that answers many times, or a switching
    // loop that repeats every broadcast, thus costs bounded memory, and a
    // repeat is never the reason that a new unit is turned away: first answers
    // are kept past this number, up to kMaxUnits of them.
    static constexpr int kMaxRecords = 65536;
    // The most units that replies from one source address may bring. A real
    // unit answers from an address of its own; a flood from one host must not
    // use up kMaxUnits before the units elsewhere have answered.
    static constexpr int kMaxUnitsPerSource = 1024;

    // Called when the array cannot grow. The process ends with status 1 after it
    // returns; the default prints "Memory error" to standard error.
    using MemoryErrorHandler = void (*)();
    static void SetMemoryErrorHandler(MemoryErrorHandler handler);

    CDataManage();
    ~CDataManage();
    CDataManage(const CDataManage&) = delete;
    CDataManage& operator=(const CDataManage&) = delete;

    void SetCapacity(int n);
    // Returns the record's index, or -1 when it was not stored. `newUnit`, when
    // given, tells whether the record is the first of its MAC in this search.
    int AddDevice(const DeviceInfo& info, bool* newUnit = nullptr);
    int GetDeviceCount() const { return m_nDeviceCount.load(std::memory_order_acquire); }
    // Called only while no search writes to the store.
    void ClearDevices();
    // The limits above unless a test lowers them, so that they can be reached
    // without a flood of replies.
    void SetLimits(int maxUnits, int maxRecords, int maxUnitsPerSource);
    int GetMaxUnits() const { return m_nMaxUnits; }
    int GetMaxRecords() const { return m_nMaxRecords; }
    int GetMaxUnitsPerSource() const { return m_nMaxUnitsPerSource; }
    // Distinct units stored since the last ClearDevices.
    int GetUnitCount() const { return m_nUnitCount.load(std::memory_order_acquire); }
    // True once a new unit was turned away because kMaxUnits were stored.
    bool UnitLimitReached() const { return m_bUnitLimitReached.load(std::memory_order_acquire); }
    // The source addresses (at most kMaxSourcesNamed, first first) whose new
    // units were turned away for their quota. Read once the writer has stopped.
    const std::vector<std::uint32_t>& SourcesOverQuota() const { return m_sourcesOverQuota; }
    static constexpr std::size_t kMaxSourcesNamed = 8;
    // Repeats not kept because the store held kMaxRecords records. Read once
    // the writer has stopped.
    std::int64_t RepeatsDropped() const { return m_nRepeatsDropped; }
    void GetDevice(int index, DeviceInfo& out) const;

    int GetCapacity() const { return m_nCapacity; }
    int GetSize() const { return static_cast<int>(m_array.size()); }
    // The raw element, for tests and diagnostics: the record's text, or an
    // empty text where none was ever written.
    std::string GetAt(int index) const {
        const Slot& slot = m_array.at(static_cast<std::size_t>(index));
        return std::string(slot.text, slot.used ? kRecordLength : 0);
    }

    // The record text for a device, as AddDevice stores it; empty for kinds
    // that have no letter.
    static std::string EncodeRecord(const DeviceInfo& info);
    // What GetDevice yields for a stored text: kind 2 with MAC and address 0 and
    // the version untouched when the text is no record.
    static void DecodeRecord(std::string_view record, DeviceInfo& out);

private:
    // False, with the reason noted, when a record of this MAC from this
    // source may not be stored.
    bool Admit(std::uint64_t mac, std::uint32_t source, bool& isNew);

    // A record's 25 characters in place: a text object of its own would take
    // three times the memory, which counts when a flood fills the store.
    struct Slot {
        char text[kRecordLength];
        bool used;
    };
    std::vector<Slot> m_array;
    std::atomic<int> m_nDeviceCount{0};
    std::atomic<int> m_nUnitCount{0};
    std::atomic<bool> m_bUnitLimitReached{false};
    int m_nCapacity = 0;
    int m_nMaxUnits = kMaxUnits;
    int m_nMaxRecords = kMaxRecords;
    int m_nMaxUnitsPerSource = kMaxUnitsPerSource;
    // The writer's own books; ClearDevices empties them between searches.
    std::unordered_set<std::uint64_t> m_units;
    std::unordered_map<std::uint32_t, int> m_unitsPerSource;
    std::vector<std::uint32_t> m_sourcesOverQuota;
    std::int64_t m_nRepeatsDropped = 0;
};
