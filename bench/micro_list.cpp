// The desktop list with many units: filling it from the store, sorting it by
// each column through the header-click handler, and at the 65,536 units a
// search can list, selecting every row, copying them (Ctrl+C up to its box)
// and saving them (Save List As after its dialog). Needs an X display (Xvfb).
#include <benchmark/benchmark.h>

#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "app/MainFrm.h"
#include "app/TARVOlisterApp.h"
#include "ui/Clipboard.h"
#include "ui/DeviceListCtrl.h"
#include "ui/TARVOlisterView.h"

namespace {

CTARVOlisterView* g_view = nullptr;

void FillStore(CDataManage& store, int units) {
    store.ClearDevices();
    for (int i = 0; i < units; ++i) {
        DeviceInfo d;
        d.kind = (i % 3 == 0) ? kKindG20A : kKind57L;
        // Scattered MACs and versions, so no column comes presorted.
        d.mac = 0x020000000000u + (static_cast<std::uint64_t>(i) * 2654435761u & 0xFFFFFFFFu);
        d.address = 0x0ACA0000u + static_cast<std::uint32_t>((i * 7919) % 65536);
        d.version = static_cast<std::uint16_t>(0x0100 + (i * 37) % 0x0F00);
        store.AddDevice(d);
    }
}

void BM_ListFill(benchmark::State& state) {
    FillStore(g_view->GetStore(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        g_view->m_listDevices->ClearRows();
        state.ResumeTiming();
        g_view->ListStoreRows();
        g_view->m_listDevices->Window().Update();
    }
    state.counters["rows"] = g_view->m_listDevices->GetRowCount();
}
BENCHMARK(BM_ListFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListSort(benchmark::State& state) {
    FillStore(g_view->GetStore(), 10000);
    g_view->m_listDevices->ClearRows();
    g_view->ListStoreRows();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each click on the same header reverses the order: a full sort each time.
        g_view->OnColumnClickDeviceList(column);
        g_view->m_listDevices->Window().Update();
    }
    state.counters["rows"] = g_view->m_listDevices->GetRowCount();
}
BENCHMARK(BM_ListSort)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kMostUnits = 65536;

void ListUnits(int units) {
    FillStore(g_view->GetStore(), units);
    g_view->m_listDevices->ClearRows();
    g_view->ListStoreRows();
}

void SelectAll() {
    CDeviceListCtrl& list = *g_view->m_listDevices;
    for (long row = 0; row < list.GetRowCount(); ++row) {
        list.SelectRow(row, true);
    }
}

void BM_SelectAllRows(benchmark::State& state) {
    ListUnits(kMostUnits);
    for (auto _ : state) {
        state.PauseTiming();
        for (long row = 0; row < g_view->m_listDevices->GetRowCount(); ++row) {
            g_view->m_listDevices->SelectRow(row, false);
        }
        state.ResumeTiming();
        SelectAll();
        g_view->m_listDevices->Window().Update();
    }
    state.counters["rows"] = g_view->m_listDevices->GetRowCount();
}
BENCHMARK(BM_SelectAllRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Ctrl+C with every row selected, up to the box that says it is done: the
// rows' text made and handed to the system's clipboard.
void BM_CopyAllRows(benchmark::State& state) {
    ListUnits(kMostUnits);
    SelectAll();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = g_view->SelectedRowsText();
        CClipboard& clipboard = SystemClipboard();
        clipboard.Open(*g_view);
        clipboard.Empty();
        clipboard.SetText(text);
        clipboard.Close();
        bytes = text.size();
    }
    state.counters["rows"] = g_view->m_listDevices->GetRowCount();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Save List As once the file is chosen: every row written and renamed into place.
void BM_SaveList(benchmark::State& state) {
    ListUnits(kMostUnits);
    const auto type = state.range(0) == 0 ? CTARVOlisterView::ListFileType::kCsv
                                          : CTARVOlisterView::ListFileType::kJson;
    const wxString path = wxFileName::CreateTempFileName("tarvo-bench-save");
    for (auto _ : state) {
        if (!g_view->SaveList(path, type)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.counters["rows"] = g_view->m_listDevices->GetRowCount();
    state.counters["bytes"] = static_cast<double>(wxFileName::GetSize(path).GetValue());
    wxRemoveFile(path);
}
BENCHMARK(BM_SaveList)
    ->ArgName("json")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class CBenchApp : public CTARVOlisterApp {
public:
    bool OnInit() override { return true; }
    int OnRun() override {
        wxEventLoopGuarantor loop;
        CMainFrame* frame = CreateMainFrame();
        frame->Show();
        g_view = frame->GetView();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        frame->Destroy();
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxLog::SetActiveTarget(new wxLogStderr);
    // Handed to wx ready-made, as in the GUI tests: wx's app macros would
    // also define a wxGetApp() that nothing calls (-Wunused-function).
    wxApp::SetInstance(new CBenchApp);
    return wxEntry(argc, argv);
}
