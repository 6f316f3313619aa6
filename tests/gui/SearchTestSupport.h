// Helpers for the GUI tests that run whole searches: the search dialog on
// loopback with free ports and a short tick, simulated units, and a driver
// that acts while a modal dialog runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "platform/AddrTableSource.h"
#include "support/Loopback.h"
#include "support/SimProcess.h"
#include "ui/DlgProg.h"

namespace guitest {

using testsupport::LoopbackAddrTable;

// Every search dialog made while this lives searches 127.0.0.1 from a free
// port, sends to `unitPort` and ticks every `tickMs`.
class LoopbackSearch {
public:
    LoopbackSearch(std::uint16_t unitPort, int tickMs, std::uint32_t interfaces = 1)
        : m_table(interfaces) {
        m_settings.tickMs = tickMs;
        m_settings.reply.localPort = testsupport::FreeUdpPort();
        m_settings.reply.unitPort = unitPort;
        m_settings.addrSource = &m_table;
        CDlgProg::InstallTestSettings(&m_settings);
    }
    ~LoopbackSearch() { CDlgProg::InstallTestSettings(nullptr); }
    LoopbackSearch(const LoopbackSearch&) = delete;
    LoopbackSearch& operator=(const LoopbackSearch&) = delete;

    std::uint16_t LocalPort() const { return m_settings.reply.localPort; }

private:
    LoopbackAddrTable m_table;
    CDlgProg::TestSettings m_settings;
};

// tarvo-unitsim on 127.0.0.1, answering on a free port.
class LoopbackUnits {
public:
    // `units` as KIND,MAC,VERSION; each answers from 127.0.0.1.
    bool Start(const std::vector<std::string>& units, const std::vector<std::string>& extra = {}) {
        m_nPort = testsupport::FreeUdpPort();
        std::vector<std::string> args = {"--port", std::to_string(m_nPort)};
        for (const std::string& u : units) {
            args.push_back("--unit");
            args.push_back(u + ",127.0.0.1");
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return m_sim.Start(TARVO_UNITSIM_PATH, args);
    }
    std::uint16_t Port() const { return m_nPort; }
    const std::string& Error() const { return m_sim.Error(); }

private:
    testsupport::SimProcess m_sim;
    std::uint16_t m_nPort = 0;
};

// The search dialog that is running modally, if any.
inline CDlgProg* ModalSearchDialog() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dlg = dynamic_cast<CDlgProg*>(w);
        if (dlg != nullptr && dlg->IsModal()) {
            return dlg;
        }
    }
    return nullptr;
}

// Calls a step every few milliseconds from whatever event loop runs, the
// modal dialog's included, until the step returns true. A search dialog still
// open at the deadline, whether the steps have finished or not, is cancelled
// and the test fails, so a test cannot hang on a dialog nobody closes.
class ModalDriver : public wxTimer {
public:
    using Step = std::function<bool()>;

    explicit ModalDriver(Step step, int timeoutMs = 20000)
        : m_step(std::move(step)), m_nTimeoutMs(timeoutMs) {
        Start(5);
    }
    ~ModalDriver() override { Stop(); }

    bool Finished() const { return m_bFinished; }
    bool TimedOut() const { return m_bTimedOut; }

    void Notify() override {
        if (m_bInStep) {
            return;
        }
        if (m_watch.Time() > m_nTimeoutMs) {
            Stop();
            if (CDlgProg* dlg = ModalSearchDialog()) {
                m_bTimedOut = true;
                ADD_FAILURE() << "a search dialog was still open at the test's deadline";
                dlg->OnCancel();
            } else if (!m_bFinished) {
                m_bTimedOut = true;
                ADD_FAILURE() << "the test's steps did not get through in time";
            }
            return;
        }
        if (m_bFinished) {
            return;
        }
        // A step may run an event loop of its own (a simulated click); this
        // timer must not step again inside it.
        m_bInStep = true;
        const bool done = m_step();
        m_bInStep = false;
        m_bFinished = done;
    }

private:
    Step m_step;
    int m_nTimeoutMs;
    wxStopWatch m_watch;
    bool m_bFinished = false;
    bool m_bTimedOut = false;
    bool m_bInStep = false;
};

// The three ways out of the dialog a user has.
enum class WayOut { kButton, kEscape, kCloseBox };

inline const char* Name(WayOut way) {
    switch (way) {
        case WayOut::kButton:
            return "button";
        case WayOut::kEscape:
            return "Escape";
        case WayOut::kCloseBox:
            return "close box";
    }
    return "?";
}

// Does what the user does: a real click on the button, a real Escape key,
// or the window's close request.
inline void TakeWayOut(CDlgProg& dlg, WayOut way) {
    wxUIActionSimulator sim;
    switch (way) {
        case WayOut::kButton: {
            const wxRect r = dlg.m_btnCancel->GetScreenRect();
            sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
            wxYield();
            sim.MouseClick();
            break;
        }
        case WayOut::kEscape:
            dlg.m_btnCancel->SetFocus();
            wxYield();
            sim.Char(WXK_ESCAPE);
            break;
        case WayOut::kCloseBox:
            dlg.Close();
            break;
    }
    wxYield();
}

}  // namespace guitest
