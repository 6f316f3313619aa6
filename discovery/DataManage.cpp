/*
 * Packs accepted replies into fixed-length text slots and unpacks them again by index. AddDevice
 * checks the kind, asks Admit about the limits, grows the array when it is full, writes the text
 * and only then raises the record count. That count is what makes a slot visible to GetDevice, so
 * it must be stored last. Sets and maps beside the array remember which MACs were stored and how
 * many each source brought.
 */
#include "discovery/DataManage.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

// Indexed by the kind's value, so a kind must be checked before it is looked up here.
constexpr char kKindLetters[2] = {'A', 'L'};

void DefaultMemoryErrorHandler() {
    std::fputs("Memory error\n", stderr);
}

// Never holds null, as SetMemoryErrorHandler puts the default in its place, so SetCapacity can
// call it unchecked.
std::atomic<CDataManage::MemoryErrorHandler> g_memoryErrorHandler{&DefaultMemoryErrorHandler};

// Values above 9 run on in character order instead of turning to letters: 10 gives ':' and 15
// gives '?'. DecodeRecord relies on this when it subtracts '0'.
char Digit(unsigned value) {
    return static_cast<char>('0' + (value & 15u));
}

// The record's kRecordLength characters, written in place; the kind must have
// a letter.
void EncodeInto(const DeviceInfo& info, char* out) {
    *out++ = kKindLetters[info.kind];
    // Highest digit first: the shift goes from 44 down to 0, and bits above the 48th never reach
    // the text.
    for (int i = 0; i < 12; ++i) {
        *out++ = Digit(static_cast<unsigned>(info.mac >> (4 * (11 - i))));
    }
    for (int i = 0; i < 8; ++i) {
        *out++ = Digit(info.address >> (4 * (7 - i)));
    }
    for (int i = 0; i < 4; ++i) {
        *out++ = Digit(static_cast<unsigned>(info.version) >> (4 * (3 - i)));
    }
}

}  // namespace

void CDataManage::SetMemoryErrorHandler(MemoryErrorHandler handler) {
    g_memoryErrorHandler.store(handler != nullptr ? handler : &DefaultMemoryErrorHandler);
}

CDataManage::CDataManage() {
    SetCapacity(kInitialCapacity);
}

CDataManage::~CDataManage() {
    m_array.clear();
}

// Sets the number of slots and leaves the record count alone. Growing may move the slots to new
// memory, so no other thread may be reading them meanwhile.
void CDataManage::SetCapacity(int n) {
    try {
        // Cast to size_t, a negative number would become a huge one; thrown here, it ends the
        // process the same way as a size the vector refuses.
        if (n < 0) {
            throw std::length_error("negative capacity");
        }
        m_array.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        g_memoryErrorHandler.load()();
        std::exit(1);
    } catch (const std::length_error&) {
        g_memoryErrorHandler.load()();
        std::exit(1);
    }
    m_nCapacity = n;
}

std::string CDataManage::EncodeRecord(const DeviceInfo& info) {
    if (info.kind != kKindG20A && info.kind != kKind57L) {
        return {};
    }
    std::string r(kRecordLength, '\0');
    EncodeInto(info, r.data());
    return r;
}

// The slots keep their size and old text; with the count at 0, GetDevice no longer reaches them,
// and the next search overwrites them from index 0.
void CDataManage::ClearDevices() {
    m_units.clear();
    m_unitsPerSource.clear();
    m_sourcesOverQuota.clear();
    m_nRepeatsDropped = 0;
    m_bUnitLimitReached.store(false, std::memory_order_relaxed);
    m_nUnitCount.store(0, std::memory_order_relaxed);
    m_nDeviceCount.store(0, std::memory_order_release);
}

void CDataManage::SetLimits(int maxUnits, int maxRecords, int maxUnitsPerSource) {
    m_nMaxUnits = maxUnits;
    m_nMaxRecords = maxRecords;
    m_nMaxUnitsPerSource = maxUnitsPerSource;
}

// Decides without booking a stored unit; AddDevice does that after the write. A known MAC is held
// only to the record limit, a new one only to the unit limit and its source's quota.
bool CDataManage::Admit(std::uint64_t mac, std::uint32_t source, bool& isNew) {
    isNew = !m_units.contains(mac);
    if (!isNew) {
        if (m_nDeviceCount.load(std::memory_order_relaxed) >= m_nMaxRecords) {
            ++m_nRepeatsDropped;
            return false;
        }
        return true;
    }
    if (static_cast<int>(m_units.size()) >= m_nMaxUnits) {
        m_bUnitLimitReached.store(true, std::memory_order_release);
        return false;
    }
    int& fromSource = m_unitsPerSource[source];
    if (fromSource >= m_nMaxUnitsPerSource) {
        // With a quota of 1024, the first refusal finds 1024, names the source and leaves 1025, so
        // later refusals no longer match.
        if (fromSource == m_nMaxUnitsPerSource && m_sourcesOverQuota.size() < kMaxSourcesNamed) {
            m_sourcesOverQuota.push_back(source);
        }
        // Counted once past the quota, so the address is named only once.
        fromSource = m_nMaxUnitsPerSource + 1;
        return false;
    }
    return true;
}

int CDataManage::AddDevice(const DeviceInfo& info, bool* newUnit) {
    if (newUnit != nullptr) {
        *newUnit = false;
    }
    const int count = m_nDeviceCount.load(std::memory_order_relaxed);
    const std::uint64_t mac = info.mac & 0xFFFFFFFFFFFFu;
    bool isNew = false;
    if (info.kind != kKindG20A && info.kind != kKind57L) {
        // No letter for this kind: a record that could not be read back is not stored.
        return -1;
    }
    // The unit's own address doubles as the source whose quota is charged.
    if (!Admit(mac, info.address, isNew)) {
        return -1;
    }
    if (count >= m_nCapacity) {
        // Grows in small steps: with 32 slots full, the record at index 32 brings the array to 48.
        SetCapacity(m_nCapacity + kGrowth);
        if (count >= m_nCapacity) {
            return -1;
        }
    }
    // Written in place: no text object on the worker's path per reply.
    Slot& slot = m_array[static_cast<std::size_t>(count)];
    EncodeInto(info, slot.text);
    slot.used = true;
    if (isNew) {
        // Booked only now, so a refused record uses up neither the unit limit nor the quota.
        m_units.insert(mac);
        ++m_unitsPerSource[info.address];
        m_nUnitCount.store(static_cast<int>(m_units.size()), std::memory_order_relaxed);
        if (newUnit != nullptr) {
            *newUnit = true;
        }
    }
    // Published only once the text is in place, so a reader never sees a half record.
    m_nDeviceCount.store(count + 1, std::memory_order_release);
    return count;
}

void CDataManage::GetDevice(int index, DeviceInfo& out) const {
    out.kind = kKindNone;
    out.mac = 0;
    out.address = 0;
    // The count is read with acquire, which pairs with the release store in AddDevice: an index
    // below it has its text complete.
    if (index < 0 || index >= GetDeviceCount()) {
        return;
    }
    const Slot& slot = m_array[static_cast<std::size_t>(index)];
    DecodeRecord(std::string_view(slot.text, slot.used ? kRecordLength : 0), out);
}

void CDataManage::DecodeRecord(std::string_view record, DeviceInfo& out) {
    out.kind = kKindNone;
    out.mac = 0;
    out.address = 0;
    if (record.size() != kRecordLength) {
        return;
    }
    DeviceKind kind;
    if (record[0] == kKindLetters[kKindG20A]) {
        kind = kKindG20A;
    } else if (record[0] == kKindLetters[kKind57L]) {
        kind = kKind57L;
    } else {
        return;
    }
    out.kind = kind;
    // Undoes Digit: ':' is ten places after '0' and gives 10. Only the length and the letter are
    // checked, so other characters are not refused here.
    auto value = [&](std::size_t i) { return static_cast<unsigned>(record[i] - '0'); };
    std::uint64_t mac = 0;
    for (std::size_t i = 1; i <= 12; ++i) {
        mac = (mac << 4) | value(i);
    }
    std::uint32_t address = 0;
    for (std::size_t i = 13; i <= 20; ++i) {
        address = (address << 4) | value(i);
    }
    std::uint16_t version = 0;
    for (std::size_t i = 21; i <= 24; ++i) {
        version = static_cast<std::uint16_t>((version << 4) | value(i));
    }
    out.mac = mac;
    out.address = address;
    out.version = version;
}
