// Sorting the device list by a click on a column header.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "GuiTestSupport.h"

namespace {

using Row = std::array<std::string, 4>;

const std::string kUrl1 = "http://10.201.1.5/q3k8m/login?guid=ON";
const std::string kUrl2 = "http://10.201.1.6/ab1cd/login?guid=ON";
const std::string kUrl3 = "http://10.201.2.9/zz0aa/login?guid=ON";

// The rows of a search, in the order the units answered. Each row's item data
// gets a tag in its low 16 bits, which a sort must leave with the row.
void FillRows(CDeviceListCtrl& list, const std::vector<Row>& rows) {
    list.ClearRows();
    for (const Row& r : rows) {
        const long item = list.AppendRow({wxString::FromUTF8(r[0]), wxString::FromUTF8(r[1]),
                                          wxString::FromUTF8(r[2]), wxString::FromUTF8(r[3])});
        list.SetRowData(item, static_cast<wxUIntPtr>(0x100 + item));
    }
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

std::uint32_t DataOf(const CDeviceListCtrl& list, long item) {
    return static_cast<std::uint32_t>(list.GetRowData(item));
}

// One header click and what the list then shows.
struct Step {
    int column;
    bool descending;
    std::vector<std::string> columnTexts;  // the clicked column, top to bottom
};

struct SortCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<Step> steps;
};

const std::vector<Row> kMixed = {
    {"TARVO-G20A", "0080120000A1", kUrl1, "1.37"},
    {"TARVO-57L", "0080120000B2", kUrl2, "10.00"},
    {"TARVO-G20A", "008012000003", "", "1.36"},
    {"TARVO-57L", "00801200000C", kUrl3, "A.00"},
};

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
         {L, "000000000001", kUrl1, "2.00"},
         {L, "000000000002", kUrl1, "10.00"},
         {L, "000000000003", kUrl1, "9.FF"},
         {L, "000000000004", kUrl1, "A.00"},
         {L, "000000000005", kUrl1, "1.37"},
     },
     {{3, false, {"1.37", "10.00", "2.00", "9.FF", "A.00"}},
      {3, true, {"A.00", "9.FF", "2.00", "10.00", "1.37"}}}},
    {"empty URLs first", kMixed, {{2, false, {"", kUrl1, kUrl2, kUrl3}}}},
    {"TARVO-57L before TARVO-G20A",
     kMixed,
     {{1, false, {"008012000003", "00801200000C", "0080120000A1", "0080120000B2"}},
      {0, false, {L, L, G, G}}}},
    {"equal texts", {{L, "A", "", "1.00"}, {L, "B", "", "1.00"}}, {{3, false, {"1.00", "1.00"}}}},
};

class SortTest : public MainFrameTest {
protected:
    CDeviceListCtrl& List() { return *m_view->m_listDevices; }

    // Clicks the header of `step.column` and checks the outcome against the
    // rows as they stood before the click.
    void ClickAndCheck(const Step& step) {
        const std::vector<Row> before = RowsOf(List());
        std::map<std::uint32_t, std::pair<Row, long>> byTag;  // tag -> row, position
        std::set<std::uint32_t> selectedTags;
        for (long i = 0; i < List().GetRowCount(); ++i) {
            byTag[DataOf(List(), i) & 0xFFFF] = {before[i], i};
            if (List().IsRowSelected(i)) {
                selectedTags.insert(DataOf(List(), i) & 0xFFFF);
            }
        }
        const long focused = List().GetFocusedRow();
        const std::uint32_t focusedTag = focused >= 0 ? DataOf(List(), focused) & 0xFFFF : 0;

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
        EXPECT_EQ(g_pSortList, &List());
        EXPECT_EQ(ColumnOf(List(), step.column), step.columnTexts);
        // Rows move whole, and each keeps its tag; bits 16..31 hold where it
        // stood when the sort began.
        const std::vector<Row> after = RowsOf(List());
        for (long i = 0; i < List().GetRowCount(); ++i) {
            const std::uint32_t data = DataOf(List(), i);
            const auto found = byTag.find(data & 0xFFFF);
            ASSERT_NE(found, byTag.end()) << "row " << i;
            EXPECT_EQ(after[i], found->second.first) << "row " << i;
            EXPECT_EQ(data >> 16, static_cast<std::uint32_t>(found->second.second));
            // The selection and the keyboard focus move with their rows.
            EXPECT_EQ(List().IsRowSelected(i), selectedTags.count(data & 0xFFFF) == 1)
                << "row " << i;
        }
        if (focused >= 0) {
            ASSERT_GE(List().GetFocusedRow(), 0);
            EXPECT_EQ(DataOf(List(), List().GetFocusedRow()) & 0xFFFF, focusedTag);
        }
    }
};

}  // namespace

TEST_F(SortTest, HeaderClicks) {
    for (const SortCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh view, as after start.
        m_view->m_nSortColumn = 0;
        m_view->m_nSortDescending = 0;
        FillRows(List(), c.rows);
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
    std::vector<Row> rows;
    std::uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245u + 12345u;
        char mac[13];
        std::snprintf(mac, sizeof mac, "0080%08X", x);
        rows.push_back({i % 3 ? L : G, mac, "", "1.00"});
    }
    FillRows(List(), rows);
    std::vector<std::string> macs;
    for (const Row& r : rows) {
        macs.push_back(r[1]);
    }
    std::sort(macs.begin(), macs.end());
    ClickAndCheck({1, false, macs});
    std::reverse(macs.begin(), macs.end());
    ClickAndCheck({1, true, macs});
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

TEST_F(SortTest, CompareRowsComparesBytes) {
    FillRows(List(), {{L, "a", "", ""}, {L, "B", "", ""}, {L, "B", "", ""}});
    g_pSortList = &List();
    // Positions in bits 16..31; bits 0..15 play no part.
    const auto at = [](std::uint32_t position) {
        return static_cast<wxIntPtr>((position << 16) | 0xBEEF);
    };
    const wxIntPtr ascending = 1;                        // column 1
    const wxIntPtr descending = 0x10001;                 // column 1, direction 1
    EXPECT_EQ(CompareRows(at(0), at(1), ascending), 1);  // 'a' after 'B'
    EXPECT_EQ(CompareRows(at(1), at(0), ascending), -1);
    EXPECT_EQ(CompareRows(at(0), at(1), descending), -1);
    EXPECT_EQ(CompareRows(at(1), at(2), ascending), 0);
    EXPECT_EQ(CompareRows(at(1), at(2), descending), 0);
}
