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

// An interface table of `count` copies of 127.0.0.0/31, whose directed
// broadcast address is 127.0.0.1 (127.0.0.1 itself is left out of the table).
class LoopbackAddrTable : public platform::IAddrTableSource {
public:
    explicit LoopbackAddrTable(std::uint32_t count) : m_nCount(count) {}

    std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) override {
        const std::uint32_t need = platform::AddrTableBytes(m_nCount);
        if (buffer == nullptr || *size < need) {
            *size = need;
            return platform::kAddrTableInsufficientBuffer;
        }
        const platform::AddrTableHeader header{m_nCount};
        std::memcpy(buffer, &header, sizeof header);
        for (std::uint32_t i = 0; i < m_nCount; ++i) {
            const platform::AddrTableRow row{NetOrder(0x7F000000), i + 1, NetOrder(0xFFFFFFFE)};
            std::memcpy(static_cast<unsigned char*>(buffer) + sizeof header + i * sizeof row, &row,
                        sizeof row);
        }
        return platform::kAddrTableOk;
    }

private:
    static std::uint32_t NetOrder(std::uint32_t host) {
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(host >> 24), static_cast<unsigned char>(host >> 16),
            static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
        std::uint32_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }

    std::uint32_t m_nCount;
};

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
