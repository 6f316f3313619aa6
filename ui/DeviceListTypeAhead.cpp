// Typing in the device list finds a unit by its MAC address: the column in
// which units differ from their first characters on (every model name starts
// alike). The same on both systems: the list takes the typed characters
// before the system's own type-ahead sees them.
#include <algorithm>
#include <cctype>
#include <string>

#include "ui/DeviceListCtrl.h"

namespace {

constexpr int kMacColumn = 1;
// A longer pause between two keys starts a new text, as in the system lists'
// own type-ahead.
constexpr long kTypingPauseMs = 1000;

bool StartsWithAnyCase(const std::string& text, const std::string& lowerPrefix) {
    return text.size() >= lowerPrefix.size() &&
           std::equal(lowerPrefix.begin(), lowerPrefix.end(), text.begin(), [](char p, char t) {
               return p == static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
           });
}

}  // namespace

bool CDeviceListCtrl::TypeAhead(const wxKeyEvent& event) {
    const wxChar typed = event.GetUnicodeKey();
    // Space, control characters and keys with Ctrl or Alt keep their meaning.
    if (typed == WXK_NONE || typed <= WXK_SPACE || typed == WXK_DELETE ||
        (event.GetModifiers() & ~wxMOD_SHIFT) != 0) {
        return false;
    }
    const long at = event.GetTimestamp();
    if (at - m_typedAt > kTypingPauseMs || at < m_typedAt) {
        m_typed.clear();
    }
    m_typedAt = at;
    m_typed += wxString(typed).Lower().utf8_string();
    // The first row in the list's order; a text no address starts with
    // leaves the list as it is.
    for (long row = 0; row < GetRowCount(); ++row) {
        if (StartsWithAnyCase(GetRowTextUtf8(row, kMacColumn), m_typed)) {
            SelectAllRows(false);
            SelectRow(row, true);
            FocusRow(row);
            EnsureRowVisible(row);
            break;
        }
    }
    return true;
}
