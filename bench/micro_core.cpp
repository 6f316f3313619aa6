// Hot paths of the core that grow with the number of units: filling and
// reading the record store, and making the list's rows from it.
#include <benchmark/benchmark.h>

#include "discovery/DataManage.h"
#include "discovery/ResultRows.h"

namespace {

// The same index gives the same unit, so each round in Fill repeats equal records. Unit 1 is a 57L
// with MAC 0x020000001EEF, address 0x0ACA0001 and version 0x0131.
DeviceInfo Unit(int i) {
    DeviceInfo d;
    d.kind = (i % 2 == 0) ? kKindG20A : kKind57L;
    d.mac = 0x020000000000u + static_cast<std::uint64_t>(i) * 7919u;
    d.address = 0x0ACA0000u + static_cast<std::uint32_t>(i);
    d.version = static_cast<std::uint16_t>(0x0130 + i % 16);
    return d;
}

// Every unit answers each of the three requests: three records per unit.
void Fill(CDataManage& store, int units) {
    // With the rounds outermost, a unit's repeats arrive a whole round apart, not side by side.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < units; ++i) {
            store.AddDevice(Unit(i));
        }
    }
}

void BM_StoreAdd(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Built inside the loop so that each iteration fills an empty store; making and destroying
        // it is timed too.
        CDataManage store;
        Fill(store, units);
        benchmark::DoNotOptimize(store.GetDeviceCount());
    }
    // Counts calls to AddDevice: 100 units make 300 items per iteration.
    state.SetItemsProcessed(state.iterations() * units * 3);
}
BENCHMARK(BM_StoreAdd)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_StoreDecode(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    // Filled once before the timed loop, so only the reading is measured.
    CDataManage store;
    Fill(store, units);
    for (auto _ : state) {
        DeviceInfo d;
        for (int i = 0; i < store.GetDeviceCount(); ++i) {
            store.GetDevice(i, d);
            benchmark::DoNotOptimize(d);
        }
    }
    state.SetItemsProcessed(state.iterations() * store.GetDeviceCount());
}
BENCHMARK(BM_StoreDecode)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MakeRows(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    CDataManage store;
    Fill(store, units);
    for (auto _ : state) {
        auto rows = discovery::MakeResultRows(store);
        benchmark::DoNotOptimize(rows.data());
    }
    // The size of the input, not the number of rows made from it.
    state.counters["records"] = store.GetDeviceCount();
}
BENCHMARK(BM_MakeRows)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
