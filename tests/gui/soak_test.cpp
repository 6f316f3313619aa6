// A soak of the desktop program's search in one process: 10,000 starts and
// stops of the search dialog's own search, then 200 whole searches through
// File > Find, all on loopback. Open descriptors, threads and resident memory
// are read before, along the way and after, and printed; the test fails only
// when they grow past generous margins, never on time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "GuiTestSupport.h"
#include "SearchTestSupport.h"
#include "discovery/Datagram.h"
#include "discovery/LocalAddrTable.h"
#include "res/WxIds.h"
#include "support/ProcessUsage.h"

namespace {

constexpr int kCycles = 10'000;
// Every this many cycles the stop comes while the worker still waits for
// answers; the others start a search that has ended by itself.
constexpr int kStopWhileRunningEvery = 100;
constexpr int kSearches = 200;
constexpr int kUnits = 4;
// Every this many searches one runs out its budget, 28 ticks of
// kSearchTickMs (the other GUI tests' margin for an answer on loopback).
constexpr int kClosesItselfEvery = 20;
constexpr int kSearchTickMs = 50;

using testsupport::ExpectFlat;
using testsupport::Measure;
using testsupport::Print;
using testsupport::Usage;

class SoakTest : public MainFrameTest {
protected:
    // Starts and stops the search of one search dialog, made the way Find
    // makes it but not shown, `count` times. The units' side is in this
    // process: a reply waits on the search's socket before each start, and
    // the search's clock stands still until that reply is stored and then
    // leaps, so the worker sends, stores and ends without a fixed pause.
    void Cycles(int count, int* requests, int* stored, int* stoppedWhileRunning) {
        for (int i = 0; i < count; ++i) {
            CReply& reply = *m_pCycleDlg->m_pReply;
            const bool whileRunning = (m_nCyclesDone + 1) % kStopWhileRunningEvery == 0;
            if (!whileRunning) {
                m_unitSide.Send(m_reply, m_cycleSettings.reply.localPort);
            }
            reply.StartSearch(m_pCycleDlg->m_nTarget, 0, m_pCycleDlg->m_nIfCount,
                              m_pCycleDlg->m_pIfEntries);
            const bool sent = m_unitSide.NextRequest(5000);
            *requests += sent ? 1 : 0;
            if (whileRunning) {
                // The worker waits in its window: the clock stands still.
                *stoppedWhileRunning += sent && reply.IsRunning() ? 1 : 0;
            } else {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (reply.IsRunning() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                *stored += TestApp().GetStore().GetDeviceCount() == 1 ? 1 : 0;
            }
            reply.StopSearch();
            ++m_nCyclesDone;
        }
    }

    // One Find from the menu, searching the units on `unitPort`; false when it
    // did not list every unit. Most searches are cancelled once every unit
    // has answered, as a user may; every kClosesItselfEvery-th runs out its
    // budget and closes by itself.
    bool Search(std::uint16_t unitPort) {
        const bool closesItself = ++m_nSearchesDone % kClosesItselfEvery == 0;
        guitest::LoopbackSearch search(unitPort, closesItself ? kSearchTickMs : 600'000);
        const CDataManage& store = TestApp().GetStore();
        guitest::ModalDriver driver([&] {
            if (closesItself) {
                return true;
            }
            CDlgProg* dlg = guitest::ModalSearchDialog();
            if (dlg == nullptr || store.GetDeviceCount() < kUnits) {
                return false;
            }
            wxCommandEvent click(wxEVT_BUTTON, dlg->m_btnCancel->GetId());
            click.SetEventObject(dlg->m_btnCancel);
            dlg->m_btnCancel->ProcessWindowEvent(click);
            return true;
        });
        FindFromTheMenu(*m_frame);
        return !driver.TimedOut() && m_view->m_listDevices->GetRowCount() == kUnits;
    }

    void MakeCycleDialog() {
        m_cycleSettings.reply.localPort = testsupport::FreeUdpPort();
        m_cycleSettings.reply.unitPort = m_unitSide.Port();
        CDataManage& store = TestApp().GetStore();
        m_cycleSettings.reply.clock = [this, &store] {
            return store.GetDeviceCount() > 0 ? m_clock += 10 : m_clock.load();
        };
        m_cycleSettings.addrSource = &m_cycleTable;
        CDlgProg::InstallTestSettings(&m_cycleSettings);
        m_pCycleDlg = std::make_unique<CDlgProg>(kTargetListed, m_frame, store);
        CDlgProg::InstallTestSettings(nullptr);
        // As the dialog's start does before it starts the search.
        m_pCycleDlg->m_pAddrTable->Enumerate(m_pCycleDlg->m_nIfCount, m_pCycleDlg->m_pIfEntries);
    }

    void TearDown() override {
        m_pCycleDlg.reset();
        MainFrameTest::TearDown();
    }

    testsupport::LoopbackUnits m_unitSide;
    const discovery::Datagram m_reply =
        discovery::BuildReply(discovery::kCode57L, 0x0201, 0x0012AB34CD57);
    std::atomic<std::int64_t> m_clock{0};
    guitest::LoopbackAddrTable m_cycleTable{1};
    CDlgProg::TestSettings m_cycleSettings;
    std::unique_ptr<CDlgProg> m_pCycleDlg;
    int m_nCyclesDone = 0;
    int m_nSearchesDone = 0;
};

}  // namespace

TEST_F(SoakTest, TenThousandStartsAndStopsAndTwoHundredSearchesLeaveNothingBehind) {
    MakeCycleDialog();
    ASSERT_TRUE(m_pCycleDlg->m_pReply->IsBound());
    ASSERT_EQ(m_pCycleDlg->m_nIfCount, 1);

    guitest::LoopbackUnits units;
    ASSERT_TRUE(units.Start({"128,0012AB34CD56,0x0137", "130,0012AB34CD57,0x0201",
                             "128,0012AB34CD58,0x0136", "130,0012AB34CD59,0x0100"}))
        << units.Error();

    // What the toolkit makes once, on first use, is made before counting.
    int requests = 0;
    int stored = 0;
    int stoppedWhileRunning = 0;
    Cycles(kStopWhileRunningEvery, &requests, &stored, &stoppedWhileRunning);
    ASSERT_TRUE(Search(units.Port()));
    ASSERT_TRUE(Search(units.Port()));

    const Usage before = Measure();
    Print("before", before);
    const auto cyclesStart = std::chrono::steady_clock::now();
    requests = stored = stoppedWhileRunning = 0;
    for (int done = 0; done < kCycles; done += kCycles / 5) {
        Cycles(kCycles / 5, &requests, &stored, &stoppedWhileRunning);
        Print(("after " + std::to_string(done + kCycles / 5) + " starts and stops").c_str(),
              Measure());
    }
    const double cyclesSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cyclesStart).count();
    const Usage afterCycles = Measure();
    EXPECT_EQ(requests, kCycles) << "each start sends a request";
    EXPECT_EQ(stored, kCycles - kCycles / kStopWhileRunningEvery) << "each reply is stored";
    EXPECT_EQ(stoppedWhileRunning, kCycles / kStopWhileRunningEvery);

    const auto searchesStart = std::chrono::steady_clock::now();
    int listedAll = 0;
    for (int done = 0; done < kSearches;) {
        listedAll += Search(units.Port()) ? 1 : 0;
        if (++done % (kSearches / 4) == 0) {
            Print(("after " + std::to_string(done) + " searches").c_str(), Measure());
        }
    }
    const double searchesSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - searchesStart).count();
    const Usage after = Measure();
    EXPECT_EQ(listedAll, kSearches) << "each search lists every unit";

    std::printf(
        "soak: %d starts and stops (%d stopped while running) in %.1f s; "
        "%d searches in %.1f s\n",
        kCycles, kCycles / kStopWhileRunningEvery, cyclesSeconds, kSearches, searchesSeconds);
    std::printf("soak: growth after the starts and stops: fds %+ld, threads %+ld, RSS %+ld KiB\n",
                afterCycles.fds - before.fds, afterCycles.threads - before.threads,
                afterCycles.rssKb - before.rssKb);
    std::printf("soak: growth after everything:          fds %+ld, threads %+ld, RSS %+ld KiB\n",
                after.fds - before.fds, after.threads - before.threads, after.rssKb - before.rssKb);
    ExpectFlat(before, afterCycles);
    ExpectFlat(before, after);
}
