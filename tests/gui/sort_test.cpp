// Sorting the device list by a click on a column header.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "GuiTestSupport.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"

namespace {

using Row = std::array<std::string, 4>;

std::string UrlOf(const DeviceInfo& unit) {
    return discovery::RowText(unit, discovery::kColumnUrl);
}

// The rows of a search, in the order the units answered, made as Find makes them.
void FillRows(CDeviceListCtrl& list, const std::vector<DeviceInfo>& units) {
    list.ClearRows();
    list.AppendUnits(units);
}

std::vector<Row> RowsOf(const CDeviceListCtrl& list) {
    std::vector<Row> rows;
    for (long i = 0; i < list.GetRowCount(); ++i) {
        Row row;
        for (int col = 0; col < 4; ++col) {
            row[col] = list.GetRowText(i, col).utf8_string();
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ColumnOf(const CDeviceListCtrl& list, int col) {
    std::vector<std::string> texts;
    for (long i = 0; i < list.GetRowCount(); ++i) {
        texts.push_back(list.GetRowText(i, col).utf8_string());
    }
    return texts;
}

// One header click and what the list then shows.
struct Step {
    int column;
    bool descending;
    std::vector<std::string> columnTexts;  // the clicked column, top to bottom
};

struct SortCase {
    const char* name;
    std::vector<DeviceInfo> units;
    std::vector<Step> steps;
};

const std::vector<DeviceInfo> kMixed = {
    Unit(kKindG20A, 0x0080120000A1, 0x0AC90105, 0x0137),
    Unit(kKind57L, 0x0080120000B2, 0x0AC90106, 0x1000),
    Unit(kKindG20A, 0x008012000003, 0x0AC90107, 0x0136),  // below 1.37: no URL
    Unit(kKind57L, 0x00801200000C, 0x0AC90209, 0x0A00),
};
const std::string kUrl1 = UrlOf(kMixed[0]);  // http://10.201.1.5/...
const std::string kUrl2 = UrlOf(kMixed[1]);  // http://10.201.1.6/...
const std::string kUrl3 = UrlOf(kMixed[3]);  // http://10.201.2.9/...

const std::string G = "TARVO-G20A";
const std::string L = "TARVO-57L";

const SortCase kCases[] = {
    {"header sequence from start",
     kMixed,
     {
         {0, true, {G, G, L, L}},
         {0, false, {L, L, G, G}},
         {1, false, {"008012000003", "00801200000C", "0080120000A1", "0080120000B2"}},
         {1, true, {"0080120000B2", "0080120000A1", "00801200000C", "008012000003"}},
         {0, false, {L, L, G, G}},
     }},
    {"versions compare as texts",
     {
         Unit(kKind57L, 1, 0x0AC90101, 0x0200),
         Unit(kKind57L, 2, 0x0AC90102, 0x1000),
         Unit(kKind57L, 3, 0x0AC90103, 0x09FF),
         Unit(kKind57L, 4, 0x0AC90104, 0x0A00),
         Unit(kKind57L, 5, 0x0AC90105, 0x0137),
     },
     {{3, false, {"1.37", "10.00", "2.00", "9.FF", "A.00"}},
      {3, true, {"A.00", "9.FF", "2.00", "10.00", "1.37"}}}},
    {"empty URLs first", kMixed, {{2, false, {"", kUrl1, kUrl2, kUrl3}}}},
    {"TARVO-57L before TARVO-G20A",
     kMixed,
     {{1, false, {"008012000003", "00801200000C", "0080120000A1", "0080120000B2"}},
      {0, false, {L, L, G, G}}}},
    {"equal texts",
     {Unit(kKind57L, 1, 0x0AC90101, 0x0100), Unit(kKind57L, 2, 0x0AC90102, 0x0100)},
     {{3, false, {"1.00", "1.00"}}}},
};

class SortTest : public MainFrameTest {
protected:
    CDeviceListCtrl& List() { return *m_view->m_listDevices; }

    // Clicks the header of `step.column` and checks the outcome against the
    // rows as they stood before the click. Every MAC address is a row of its
    // own, so a row is known by its MAC.
    void ClickAndCheck(const Step& step) {
        const std::vector<Row> before = RowsOf(List());
        std::map<std::string, Row> byMac;
        std::set<std::string> selectedMacs;
        for (long i = 0; i < List().GetRowCount(); ++i) {
            byMac[before[i][1]] = before[i];
            if (List().IsRowSelected(i)) {
                selectedMacs.insert(before[i][1]);
            }
        }
        const long focused = List().GetFocusedRow();
        const std::string focusedMac = focused >= 0 ? before[focused][1] : "";

        m_view->OnColumnClickDeviceList(step.column);

        EXPECT_EQ(m_view->m_nSortColumn, step.column);
        EXPECT_EQ(m_view->m_nSortDescending, step.descending ? 1 : 0);
        // An empty list shows no arrow; one with rows shows the sort.
        if (List().GetRowCount() > 0) {
            EXPECT_EQ(List().SortArrowColumn(), step.column);
            EXPECT_EQ(List().IsSortArrowAscending(), !step.descending);
        } else {
            EXPECT_EQ(List().SortArrowColumn(), -1);
        }
        EXPECT_EQ(ColumnOf(List(), step.column), step.columnTexts);
        // Rows move whole.
        const std::vector<Row> after = RowsOf(List());
        ASSERT_EQ(after.size(), before.size());
        for (long i = 0; i < List().GetRowCount(); ++i) {
            const auto found = byMac.find(after[i][1]);
            ASSERT_NE(found, byMac.end()) << "row " << i;
            EXPECT_EQ(after[i], found->second) << "row " << i;
            // The selection and the keyboard focus move with their rows.
            EXPECT_EQ(List().IsRowSelected(i), selectedMacs.count(after[i][1]) == 1) << "row " << i;
        }
        if (focused >= 0) {
            ASSERT_GE(List().GetFocusedRow(), 0);
            EXPECT_EQ(after[List().GetFocusedRow()][1], focusedMac);
        }
    }
};

// Units with MAC addresses in no order, and models mixed.
std::vector<DeviceInfo> ManyUnits(int count) {
    std::vector<DeviceInfo> units;
    std::uint32_t x = 12345;
    for (int i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        units.push_back(Unit(i % 3 ? kKind57L : kKindG20A, 0x008000000000ull | x,
                             0x0AC90000u + static_cast<std::uint32_t>(i), 0x0100));
    }
    return units;
}

}  // namespace

TEST_F(SortTest, HeaderClicks) {
    for (const SortCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh view, as after start.
        m_view->m_nSortColumn = 0;
        m_view->m_nSortDescending = 0;
        FillRows(List(), c.units);
        // A user's selection, the first and the last row, and the keyboard
        // on the second.
        List().SelectRow(0, true);
        List().SelectRow(List().GetRowCount() - 1, true);
        List().FocusRow(1);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.column);
            ClickAndCheck(step);
        }
    }
}

TEST_F(SortTest, ManyRowsInAnyOrder) {
    // Enough rows that the list moves many of them while it sorts.
    const std::vector<DeviceInfo> units = ManyUnits(300);
    FillRows(List(), units);
    std::vector<std::string> macs;
    for (const DeviceInfo& unit : units) {
        macs.push_back(discovery::FormatMac(unit.mac));
    }
    std::sort(macs.begin(), macs.end());
    ClickAndCheck({1, false, macs});
    std::reverse(macs.begin(), macs.end());
    ClickAndCheck({1, true, macs});
}

TEST_F(SortTest, RowsWithEqualTextsKeepTheirOrder) {
    // Two models among 300 rows: each sort by model leaves most rows beside
    // others of equal text, whose order an unstable sort would mix.
    const std::vector<DeviceInfo> units = ManyUnits(300);
    FillRows(List(), units);
    auto macsOf = [&](DeviceKind kind) {
        std::vector<std::string> macs;
        for (const DeviceInfo& unit : units) {
            if (unit.kind == kind) {
                macs.push_back(discovery::FormatMac(unit.mac));
            }
        }
        return macs;
    };
    const std::vector<std::string> g20a = macsOf(kKindG20A);
    const std::vector<std::string> m57l = macsOf(kKind57L);
    auto expectGroups = [&](const std::vector<std::string>& first,
                            const std::vector<std::string>& second) {
        std::vector<std::string> macs = first;
        macs.insert(macs.end(), second.begin(), second.end());
        EXPECT_EQ(ColumnOf(List(), 1), macs);
    };
    m_view->OnColumnClickDeviceList(0);  // first click on "Model": descending
    expectGroups(g20a, m57l);
    m_view->OnColumnClickDeviceList(0);
    expectGroups(m57l, g20a);
    // Every firmware text is equal: nothing moves.
    m_view->OnColumnClickDeviceList(3);
    expectGroups(m57l, g20a);
}

TEST_F(SortTest, ANewSearchKeepsTheRememberedSort) {
    // An empty list sorts to nothing, but the click is remembered.
    List().ClearRows();
    ClickAndCheck({2, false, {}});

    FillRows(List(), kMixed);  // a search: new rows, unsorted
    EXPECT_EQ(m_view->m_nSortColumn, 2);
    EXPECT_EQ(m_view->m_nSortDescending, 0);
    ClickAndCheck({2, true, {kUrl3, kUrl2, kUrl1, ""}});

    // The rows of the next search stand unsorted, so no arrow claims otherwise.
    FillRows(List(), kMixed);
    EXPECT_EQ(List().SortArrowColumn(), -1);
    EXPECT_EQ(m_view->m_nSortColumn, 2);
    EXPECT_EQ(m_view->m_nSortDescending, 1);
    ClickAndCheck({2, false, {"", kUrl1, kUrl2, kUrl3}});
}

TEST_F(SortTest, AClickOnTheHeaderSorts) {
    FillRows(List(), kMixed);
    // A real click, in the middle of the "MAC address" header: after the 100
    // pixels of "Model", near the list's top edge.
    const wxRect list = List().Window().GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(list.x + 100 + 60, list.y + 10);
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([this] { return m_view->m_nSortColumn == 1; }));
    EXPECT_EQ(m_view->m_nSortDescending, 0);
    EXPECT_EQ(ColumnOf(List(), 1), (std::vector<std::string>{"008012000003", "00801200000C",
                                                             "0080120000A1", "0080120000B2"}));
}

TEST(CompareRows, ComparesBytes) {
    struct Case {
        std::string t1;
        std::string t2;
        int ascending;
    };
    const Case cases[] = {
        {"a", "B", 1},          // case counts: 'a' after 'B'
        {"B", "B", 0},          // equal texts
        {"", "0", -1},          // an empty text first
        {"10.00", "2.00", -1},  // numbers are not read as numbers
        {"\xC3\xA9", "z", 1},   // bytes compare as unsigned values
        {"TARVO-57L", "TARVO-G20A", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t1 + " / " + c.t2);
        EXPECT_EQ(CompareRows(c.t1, c.t2, false), c.ascending);
        EXPECT_EQ(CompareRows(c.t1, c.t2, true), -c.ascending);
    }
}
