// The search dialog on a real X display, with the search on loopback: its
// form, its texts by target, the tick budget, closing by itself, the
// not-found report, and the three ways out.
#include <atomic>
#include <thread>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "GuiTestSupport.h"
#include "SearchTestSupport.h"
#include "discovery/DataManage.h"
#include "discovery/Datagram.h"

using guitest::LoopbackSearch;
using guitest::LoopbackUnits;
using guitest::ModalDriver;
using guitest::WayOut;

namespace {

constexpr const char* kSearching33 = "Searching TARVO-G20A and TARVO-57L.";
constexpr const char* kNotFound33 =
    "TARVO-G20A and TARVO-57L is not found. Please check these connection.";
constexpr const char* kMissing33 = "Missing TARVO-G20A and TARVO-57L.";
constexpr const char* kPushToReturn = "Push the button to return the previous window.";

// A tick long enough that no tick comes while a test looks.
constexpr int kNoTickMs = 600'000;

wxString LineText(const CDlgProg& dlg, int id) {
    const wxWindow* w = dlg.FindWindow(id);
    return w != nullptr ? w->GetLabel() : wxString("<no control>");
}

// True once the tick that reached the limit has shown the not-found texts.
bool ShowsNotFound(const CDlgProg& dlg) {
    return dlg.m_btnCancel->GetLabel() == "Return";
}

class DlgProgTest : public testing::Test {
protected:
    // A port where nobody answers.
    testsupport::LoopbackUnits m_silent;
    CDataManage m_store;
};

}  // namespace

TEST(DlgProgTexts, ByExactTarget) {
    struct Case {
        SearchTarget target;
        const char* searching;
        const char* notFound;
        const char* missing;
    };
    const Case cases[] = {
        {1, "Searching TARVO-G20A.",
         "TARVO-G20A is not found. Please check the connection of TARVO-G20A.",
         "Missing TARVO-G20A."},
        {2, "Searching TARVO-G20B.",
         "TARVO-G20B is not found. Please check the connection of TARVO-G20B.",
         "Missing TARVO-G20B."},
        {32, "Searching TARVO-57L.",
         "TARVO-57L is not found. Please check the connection of TARVO-57L.", "Missing TARVO-57L."},
        {33, kSearching33, kNotFound33, kMissing33},
        {64, "Searching TARVO-57L(Sub block).",
         "TARVO-57L(Sub block) is not found. Please check the connection of TARVO-57L.",
         "Missing TARVO-57L(Sub block)."},
        // Listed kinds with a version-bound bit, other mixes, nothing at all.
        {37, "", "", ""},
        {41, "", "", ""},
        {3, "", "", ""},
        {0, "", "", ""},
        {0xFFFFFFFF, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDlgProg::SearchingText(c.target), c.searching) << c.target;
        EXPECT_EQ(CDlgProg::NotFoundText(c.target), c.notFound) << c.target;
        EXPECT_EQ(CDlgProg::MissingCaption(c.target), c.missing) << c.target;
    }
}

// A second take on the thread that holds the guard would wait for ever; it is
// refused and reported. Another thread waits its turn.
TEST(DlgSemaphore, RefusesASecondTakeOnOneThread) {
    CDlgSemaphore guard;
    ASSERT_TRUE(guard.Lock());

    static int s_reports = 0;
    s_reports = 0;
    wxAssertHandler_t previous =
        wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString&,
                              const wxString&) { ++s_reports; });
    EXPECT_FALSE(guard.Lock());
    wxSetAssertHandler(previous);
    EXPECT_EQ(s_reports, 1);

    std::atomic<bool> taken{false};
    std::thread other([&] {
        if (guard.Lock()) {
            taken.store(true);
            guard.Unlock();
        }
    });
    wxMilliSleep(50);
    EXPECT_FALSE(taken.load());
    guard.Unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST_F(DlgProgTest, FormAndSearchingState) {
    LoopbackSearch search(m_silent.Port(), kNoTickMs);
    CDlgProg dlg(33, nullptr, m_store);

    // Constructed: the template's placeholders, no timer, no worker yet.
    EXPECT_EQ(dlg.m_nTarget, 33u);
    EXPECT_EQ(dlg.m_nTickLimit, 28);
    EXPECT_EQ(dlg.m_nTimerId, 0u);
    EXPECT_EQ(dlg.m_strLine1, "");
    EXPECT_EQ(dlg.m_strLine2, kSearching33);
    EXPECT_EQ(dlg.m_strLine3, "Wait a moment.");
    EXPECT_FALSE(dlg.m_pReply->IsRunning());
    EXPECT_TRUE(dlg.m_pReply->IsBound());

    auto du = [&dlg](int x, int y) { return dlg.ConvertDialogToPixels(wxPoint(x, y)); };
    auto duSize = [&dlg](int cx, int cy) { return dlg.ConvertDialogToPixels(wxSize(cx, cy)); };
    EXPECT_EQ(dlg.GetClientSize(), duSize(277, 83));
    // Template order is the tab order: the button first.
    const wxWindowList& children = dlg.GetChildren();
    ASSERT_EQ(children.size(), 5u);
    const struct {
        int id;
        wxPoint pos;
        wxSize size;
        const char* text;
    } controls[] = {
        {1021, du(112, 62), duSize(50, 14), "Cancel"}, {1017, du(18, 6), duSize(243, 8), "1"},
        {1018, du(18, 17), duSize(243, 8), "2"},       {1019, du(18, 28), duSize(243, 8), "3"},
        {1020, du(17, 40), duSize(243, 14), nullptr},
    };
    int i = 0;
    for (const wxWindow* child : children) {
        const auto& want = controls[i++];
        EXPECT_EQ(child->GetId(), want.id);
        EXPECT_EQ(child->GetPosition(), want.pos) << want.id;
        EXPECT_EQ(child->GetSize(), want.size) << want.id;
        if (want.text != nullptr) {
            EXPECT_EQ(child->GetLabel(), want.text) << want.id;
        }
    }
    EXPECT_EQ(dlg.m_btnCancel->GetId(), 1021);
    EXPECT_EQ(dlg.GetDefaultItem(), nullptr);
    EXPECT_EQ(dlg.FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(dlg.FindWindow(wxID_OK), nullptr);

    bool looked = false;
    ModalDriver driver([&] {
        // The focus comes through the X server a moment after the dialog
        // shows, later on a busy machine; the driver's deadline fails a
        // dialog that never gives it to the button.
        if (!dlg.IsShownOnScreen() || wxWindow::FindFocus() != dlg.m_btnCancel) {
            return false;
        }
        EXPECT_EQ(dlg.GetTitle(), "Search...");
        EXPECT_EQ(LineText(dlg, 1017), "");
        EXPECT_EQ(LineText(dlg, 1018), kSearching33);
        EXPECT_EQ(LineText(dlg, 1019), "Wait a moment.");
        EXPECT_EQ(dlg.m_btnCancel->GetLabel(), "Cancel");
        EXPECT_EQ(dlg.m_progress->GetRange(), 28);
        EXPECT_EQ(dlg.m_progress->GetValue(), 0);
        EXPECT_EQ(dlg.m_nIfCount, 1);
        EXPECT_NE(dlg.m_nTimerId, 0u);
        EXPECT_TRUE(dlg.m_pReply->IsRunning());
        EXPECT_EQ(wxWindow::FindFocus(), dlg.m_btnCancel);
        looked = true;
        dlg.OnClickedCancelSearch();
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
    EXPECT_TRUE(looked);
    EXPECT_EQ(dlg.m_nTimerId, 0u);
    EXPECT_FALSE(dlg.m_pReply->IsRunning());
}

TEST_F(DlgProgTest, TickLimitIs28PerInterface) {
    const struct {
        std::uint32_t interfaces;
        int limit;
    } cases[] = {{0, 28}, {1, 28}, {3, 84}};
    for (const auto& c : cases) {
        LoopbackSearch search(m_silent.Port(), kNoTickMs, c.interfaces);
        CDlgProg dlg(33, nullptr, m_store);
        ModalDriver driver([&] {
            if (!dlg.IsShownOnScreen()) {
                return false;
            }
            dlg.OnCancel();
            return true;
        });
        dlg.DoModal();
        EXPECT_EQ(dlg.m_nIfCount, static_cast<std::int32_t>(c.interfaces));
        EXPECT_EQ(dlg.m_nTickLimit, c.limit) << c.interfaces << " interfaces";
        EXPECT_EQ(dlg.m_progress->GetRange(), c.limit);
    }
}

TEST_F(DlgProgTest, UnitsAnsweringCloseItByItselfAtTheLimit) {
    LoopbackUnits units;
    ASSERT_TRUE(units.Start({"128,0012AB34CD56,0x0137", "130,0012AB34CD57,0x0201"}))
        << units.Error();
    constexpr int kTickMs = 50;
    LoopbackSearch search(units.Port(), kTickMs);
    CDlgProg dlg(33, nullptr, m_store);

    // Units answer long before the limit; that must not shorten the dialog.
    int firstRecordTick = -1;
    ModalDriver watch([&] {
        if (m_store.GetDeviceCount() == 0) {
            return false;
        }
        firstRecordTick = dlg.m_nTicks;
        return true;
    });
    wxStopWatch clock;
    EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
    const long elapsed = clock.Time();

    EXPECT_EQ(dlg.m_nTicks, 28);
    EXPECT_EQ(dlg.m_progress->GetValue(), 28);
    EXPECT_GE(elapsed, 28 * kTickMs - kTickMs);
    EXPECT_EQ(dlg.m_nTimerId, 0u);
    EXPECT_FALSE(dlg.m_pReply->IsRunning());
    EXPECT_GE(m_store.GetDeviceCount(), 2);
    EXPECT_GE(firstRecordTick, 0);
    EXPECT_LT(firstRecordTick, 28);
    // The searching texts stayed until the end.
    EXPECT_EQ(dlg.GetTitle(), "Search...");
    EXPECT_EQ(LineText(dlg, 1018), kSearching33);
    EXPECT_EQ(dlg.m_btnCancel->GetLabel(), "Cancel");
    // The worker has stopped: nothing more is stored.
    const int count = m_store.GetDeviceCount();
    wxMilliSleep(300);
    EXPECT_EQ(m_store.GetDeviceCount(), count);
}

TEST_F(DlgProgTest, TheTickQueuesTheCloseAndReturnsFirst) {
    LoopbackSearch search(m_silent.Port(), kNoTickMs);
    CDlgProg dlg(33, nullptr, m_store);
    int step = 0;
    ModalDriver driver([&] {
        if (!dlg.IsShownOnScreen()) {
            return false;
        }
        if (step++ == 0) {
            // A record, and the tick that reaches the limit.
            DeviceInfo unit{kKind57L, 0x0012AB34CD57, testsupport::kLoopback, 0x0201};
            m_store.AddDevice(unit);
            dlg.m_nTicks = dlg.m_nTickLimit - 1;
            dlg.OnTimer(CDlgProg::kTimerId);
            // Still open when the handler has returned; the close is queued.
            EXPECT_TRUE(dlg.IsModal());
            EXPECT_EQ(dlg.m_nTimerId, 0u);
            EXPECT_TRUE(dlg.m_pReply->IsRunning());
            return false;
        }
        return true;
    });
    wxStopWatch clock;
    EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
    EXPECT_LT(clock.Time(), 5000);
    EXPECT_GE(step, 1);
    EXPECT_FALSE(dlg.m_pReply->IsRunning());
    EXPECT_EQ(m_store.GetDeviceCount(), 1);
}

TEST_F(DlgProgTest, NothingFoundShowsTheNotFoundTextsAndWaits) {
    constexpr int kTickMs = 10;
    LoopbackSearch search(m_silent.Port(), kTickMs);
    CDlgProg dlg(33, nullptr, m_store);
    wxStopWatch clock;
    long shownAt = -1;
    ModalDriver driver([&] {
        if (!ShowsNotFound(dlg)) {
            return false;
        }
        if (shownAt < 0) {
            shownAt = clock.Time();
            EXPECT_EQ(dlg.m_nTicks, 28);
            return false;
        }
        // It stays so, with no timer, until the user acts.
        if (clock.Time() - shownAt < 10 * kTickMs) {
            return false;
        }
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_EQ(dlg.m_nTicks, 28);
        EXPECT_EQ(dlg.m_nTimerId, 0u);
        EXPECT_EQ(dlg.GetTitle(), kMissing33);
        EXPECT_EQ(LineText(dlg, 1017), kNotFound33);
        EXPECT_EQ(LineText(dlg, 1018), kPushToReturn);
        EXPECT_EQ(LineText(dlg, 1019), "");
        EXPECT_EQ(dlg.m_btnCancel->GetLabel(), "Return");
        EXPECT_EQ(dlg.m_progress->GetValue(), dlg.m_progress->GetRange());

        // A late tick goes through every step again: the bar starts over.
        dlg.OnTimer(CDlgProg::kTimerId);
        EXPECT_EQ(dlg.m_nTicks, 29);
        EXPECT_EQ(dlg.m_progress->GetValue(), 1);
        EXPECT_EQ(dlg.GetTitle(), kMissing33);
        EXPECT_TRUE(dlg.IsModal());

        guitest::TakeWayOut(dlg, WayOut::kButton);
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
    EXPECT_GE(shownAt, 27 * kTickMs);
    EXPECT_FALSE(dlg.m_pReply->IsRunning());
    EXPECT_EQ(m_store.GetDeviceCount(), 0);
}

TEST_F(DlgProgTest, ATargetOutsideTheTableGivesEmptyTexts) {
    LoopbackSearch search(m_silent.Port(), 10);
    CDlgProg dlg(37, nullptr, m_store);
    bool sawSearching = false;
    ModalDriver driver([&] {
        if (!dlg.IsShownOnScreen()) {
            return false;
        }
        if (!ShowsNotFound(dlg)) {
            if (!sawSearching) {
                sawSearching = true;
                EXPECT_EQ(LineText(dlg, 1018), "");
                EXPECT_EQ(LineText(dlg, 1019), "Wait a moment.");
            }
            return false;
        }
        EXPECT_EQ(dlg.GetTitle(), "");
        EXPECT_EQ(LineText(dlg, 1017), "");
        EXPECT_EQ(LineText(dlg, 1018), kPushToReturn);
        EXPECT_EQ(LineText(dlg, 1019), "");
        dlg.OnClickedCancelSearch();
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
    EXPECT_TRUE(sawSearching);
}

// The button, Escape and the close box, while searching and once nothing was
// found: each stops the worker and ends the dialog; records stay in the store.
TEST_F(DlgProgTest, EveryWayOutStopsTheSearchAndCloses) {
    LoopbackUnits units;
    // Units answer 1.2 s late: records arrive while searching, and after the
    // not-found texts of a short budget.
    ASSERT_TRUE(units.Start({"130,0012AB34CD57,0x0201"}, {"--delay", "1200"})) << units.Error();
    for (const WayOut way : {WayOut::kButton, WayOut::kEscape, WayOut::kCloseBox}) {
        for (const bool inSearching : {true, false}) {
            SCOPED_TRACE(std::string(guitest::Name(way)) +
                         (inSearching ? " while searching" : " when not found"));
            // Searching: no tick until the test acts. Not found: the limit
            // comes before the first reply.
            LoopbackSearch search(units.Port(), inSearching ? kNoTickMs : 5);
            CDlgProg dlg(33, nullptr, m_store);
            bool acted = false;
            ModalDriver driver([&] {
                if (!dlg.IsShownOnScreen() || m_store.GetDeviceCount() == 0) {
                    return false;
                }
                EXPECT_EQ(ShowsNotFound(dlg), !inSearching);
                if (!inSearching) {
                    // A record stored after the report leaves the report as it is.
                    EXPECT_EQ(LineText(dlg, 1017), kNotFound33);
                    EXPECT_EQ(dlg.GetTitle(), kMissing33);
                }
                EXPECT_TRUE(dlg.m_pReply->IsRunning());
                acted = true;
                guitest::TakeWayOut(dlg, way);
                return true;
            });
            wxStopWatch clock;
            EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
            EXPECT_TRUE(acted);
            EXPECT_FALSE(driver.TimedOut());
            EXPECT_FALSE(dlg.m_pReply->IsRunning());
            EXPECT_EQ(dlg.m_nTimerId, 0u);
            EXPECT_GE(m_store.GetDeviceCount(), 1);
            const int count = m_store.GetDeviceCount();
            wxMilliSleep(200);
            EXPECT_EQ(m_store.GetDeviceCount(), count);
        }
    }
}
