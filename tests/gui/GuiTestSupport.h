// Helpers shared by the GUI tests.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/MainFrm.h"
#include "app/TARVOlisterApp.h"
#include "discovery/Types.h"
#include "res/WxIds.h"
#include "ui/TARVOlisterView.h"

// Readable wx texts in failure messages.
inline void PrintTo(const wxString& text, std::ostream* os) {
    *os << '"' << text.utf8_string() << '"';
}

inline CTARVOlisterApp& TestApp() {
    return *static_cast<CTARVOlisterApp*>(wxTheApp);
}

// A unit as a reply gives it, for rows made the way Find makes them.
inline DeviceInfo Unit(DeviceKind kind, std::uint64_t mac, std::uint32_t address,
                       std::uint16_t version) {
    DeviceInfo info;
    info.kind = kind;
    info.mac = mac;
    info.address = address;
    info.version = version;
    return info;
}

// Handles events until `done` holds or `timeoutMs` has passed; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > timeoutMs) {
            return false;
        }
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

// File > Find as the menu sends it. The view starts the search once the event
// has been handled; this runs it, and returns when the search is over.
inline void FindFromTheMenu(wxWindow& frame) {
    wxCommandEvent find(wxEVT_MENU, wxids::FromResource(res::ID_FILE_FIND));
    find.SetEventObject(&frame);
    EXPECT_TRUE(frame.ProcessWindowEvent(find));
    wxTheApp->ProcessPendingEvents();
}

// The main frame as start-up makes it, shown, and gone again after the test.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = TestApp().CreateMainFrame();
        m_frame->Show();
        m_view = m_frame->GetView();
        WaitUntil([this] { return m_frame->IsShownOnScreen(); });
    }

    void TearDown() override {
        if (m_frame) {
            m_frame->Destroy();
        }
        WaitUntil([] {
            wxTheApp->ProcessIdle();
            return wxTopLevelWindows.IsEmpty();
        });
    }

    wxWeakRef<CMainFrame> m_frame;
    CTARVOlisterView* m_view = nullptr;
};
