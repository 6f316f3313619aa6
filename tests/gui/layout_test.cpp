// Every window of the desktop program in each of its languages: in the
// pseudo-language every shown text is marked, so a text without its brackets
// missed the catalog; in every language each text fits its control as GTK
// measures it, and no control covers another or leaves its window.
#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/control.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/translation.h>

#include "GuiTestSupport.h"
#include "SearchTestSupport.h"
#include "app/AboutDlg.h"
#include "discovery/DataManage.h"
#include "res/Resources.h"
#include "ui/Translate.h"

namespace {

// GTK's own measures: a text fits when the label GTK draws it in has at least
// the size that label asks for. (A button's theme asks for more height than
// its label needs; that is not a text that is cut.) Looked up in the toolkit
// wx has loaded, as the program does (ui/GtkCalls.h).
struct GtkRequisition {
    int width;
    int height;
};
struct GtkAllocation {
    int x;
    int y;
    int width;
    int height;
};
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
struct GtkMeasures {
    void (*preferredSize)(GtkWidget*, GtkRequisition*, GtkRequisition*);
    void (*preferredHeightForWidth)(GtkWidget*, int, int*, int*);
    void (*allocation)(GtkWidget*, GtkAllocation*);
    int (*visible)(GtkWidget*);
    unsigned long (*labelType)();
    unsigned long (*containerType)();
    int (*isA)(void*, unsigned long);
    GList* (*children)(GtkWidget*);
    void (*freeList)(GList*);
    GtkWidget* (*columnButton)(void*);
    int (*columnWidth)(void*);
    void* (*accessible)(GtkWidget*);
    const char* (*accessibleName)(void*);

    static const GtkMeasures& Get() {
        static const GtkMeasures calls = [] {
            GtkMeasures c{};
            auto find = [](auto& f, const char* name) {
                f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(
                    dlsym(RTLD_DEFAULT, name));
            };
            find(c.preferredSize, "gtk_widget_get_preferred_size");
            find(c.preferredHeightForWidth, "gtk_widget_get_preferred_height_for_width");
            find(c.allocation, "gtk_widget_get_allocation");
            find(c.visible, "gtk_widget_get_visible");
            find(c.labelType, "gtk_label_get_type");
            find(c.containerType, "gtk_container_get_type");
            find(c.isA, "g_type_check_instance_is_a");
            find(c.children, "gtk_container_get_children");
            find(c.freeList, "g_list_free");
            find(c.columnButton, "gtk_tree_view_column_get_button");
            find(c.columnWidth, "gtk_tree_view_column_get_width");
            find(c.accessible, "gtk_widget_get_accessible");
            find(c.accessibleName, "atk_object_get_name");
            return c;
        }();
        return calls;
    }
    bool Complete() const {
        return preferredSize && preferredHeightForWidth && allocation && visible && labelType &&
               containerType && isA && children && freeList && columnButton && columnWidth &&
               accessible && accessibleName;
    }

    // The visible labels in a widget: the widget itself, or those inside it.
    void Labels(GtkWidget* widget, std::vector<GtkWidget*>& out) const {
        if (widget == nullptr || !visible(widget)) {
            return;
        }
        if (isA(widget, labelType())) {
            out.push_back(widget);
            return;
        }
        if (isA(widget, containerType())) {
            GList* list = children(widget);
            for (GList* l = list; l != nullptr; l = l->next) {
                Labels(static_cast<GtkWidget*>(l->data), out);
            }
            freeList(list);
        }
    }
};

std::string Utf8(const wxString& s) {
    return s.utf8_string();
}

// The controls a window shows: its shown children, without the windows of
// their own it owns.
std::vector<wxWindow*> ShownControls(wxWindow& parent) {
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent.GetChildren()) {
        if (child->IsShown() && !child->IsTopLevel()) {
            shown.push_back(child);
        }
    }
    return shown;
}

// What one look at the windows of one language found, each a line.
class Findings {
public:
    Findings(std::string language, bool marked)
        : m_language(std::move(language)), m_bMarked(marked) {}

    // A text the user sees. Under the pseudo-language each of its lines has
    // its brackets, or it did not come through the catalog.
    void Text(const std::string& where, const wxString& text) {
        if (!m_bMarked || text.empty()) {
            return;
        }
        wxString lines = wxControl::RemoveMnemonics(text);
        lines.Replace("\r\n", "\n");
        for (const wxString& line : wxSplit(lines, '\n', '\0')) {
            if (!line.empty() && !(line.StartsWith("[") && line.EndsWith("]"))) {
                Add(where + ": not from the catalog: \"" + Utf8(line) + "\"");
            }
        }
    }

    // The labels GTK draws a control's text in, each against the room it
    // was given. A static text wraps on GTK, so a line too long for it shows
    // as a height too small.
    void Fits(const std::string& where, GtkWidget* control) {
        const GtkMeasures& gtk = GtkMeasures::Get();
        std::vector<GtkWidget*> labels;
        gtk.Labels(control, labels);
        for (GtkWidget* label : labels) {
            GtkAllocation has{};
            gtk.allocation(label, &has);
            GtkRequisition least{};
            GtkRequisition natural{};
            gtk.preferredSize(label, &least, &natural);
            int leastHeight = 0;
            int naturalHeight = 0;
            gtk.preferredHeightForWidth(label, has.width, &leastHeight, &naturalHeight);
            if (least.width > has.width) {
                Add(where + ": " + std::to_string(least.width - has.width) +
                    " px too narrow (needs " + std::to_string(least.width) + ", has " +
                    std::to_string(has.width) + ")");
            }
            if (leastHeight > has.height) {
                Add(where + ": " + std::to_string(leastHeight - has.height) +
                    " px too low (needs " + std::to_string(leastHeight) + " at its width, has " +
                    std::to_string(has.height) + ")");
            }
        }
    }

    // The shown children of one window: each inside it, none over another.
    // `allowed` gives the overlap in rows that two controls have by the form's
    // own figures, in every language alike.
    using Allowance = std::function<int(const wxWindow&, const wxWindow&)>;
    void NoOverlap(const std::string& where, wxWindow& parent, const Allowance& allowed = {}) {
        const std::vector<wxWindow*> shown = ShownControls(parent);
        const wxRect area(parent.GetClientSize());
        for (size_t i = 0; i < shown.size(); ++i) {
            const wxRect r = shown[i]->GetRect();
            if (!area.Contains(r)) {
                Add(where + ": " + Name(*shown[i]) + " leaves the window (" + Text(r) + " in " +
                    Text(area) + ")");
            }
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const wxRect both = r.Intersect(shown[j]->GetRect());
                const int rows = allowed ? allowed(*shown[i], *shown[j]) : 0;
                if (!both.IsEmpty() && both.height > rows) {
                    Add(where + ": " + Name(*shown[i]) + " and " + Name(*shown[j]) +
                        " overlap by " + std::to_string(both.width) + " x " +
                        std::to_string(both.height) + " px");
                }
            }
        }
    }

    void Add(const std::string& finding) { m_lines.push_back(m_language + ": " + finding); }
    const std::vector<std::string>& Lines() const { return m_lines; }

    static std::string Name(const wxWindow& w) {
        if (const auto* c = dynamic_cast<const wxControl*>(&w);
            c != nullptr && !c->GetLabel().empty()) {
            // Appended in place: GCC 12 at -O3 warns falsely (-Wrestrict) on
            // a literal + std::string.
            std::string name = "\"";
            name += Utf8(wxControl::RemoveMnemonics(c->GetLabel()));
            name += '"';
            return name;
        }
        return "control " + std::to_string(w.GetId());
    }

private:
    static std::string Text(const wxRect& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
               "x" + std::to_string(r.height);
    }

    std::string m_language;
    bool m_bMarked;
    std::vector<std::string> m_lines;
};

// True once GTK has given each label in a widget its room.
bool LaidOut(GtkWidget* widget) {
    const GtkMeasures& gtk = GtkMeasures::Get();
    std::vector<GtkWidget*> labels;
    gtk.Labels(widget, labels);
    for (GtkWidget* label : labels) {
        GtkAllocation has{};
        gtk.allocation(label, &has);
        if (has.width <= 1) {
            return false;
        }
    }
    return true;
}

// True once GTK has laid out every control of a window.
bool ControlsLaidOut(wxWindow& parent) {
    for (wxWindow* child : ShownControls(parent)) {
        if (!LaidOut(child->GetHandle())) {
            return false;
        }
    }
    return true;
}

// The buttons and static texts of a window, each checked for its text.
void CheckControls(Findings& found, const std::string& window, wxWindow& parent,
                   const Findings::Allowance& allowed = {}) {
    for (wxWindow* child : ShownControls(parent)) {
        const bool hasText = dynamic_cast<wxButton*>(child) != nullptr ||
                             dynamic_cast<wxStaticText*>(child) != nullptr;
        if (!hasText) {
            continue;
        }
        const std::string where = window + " " + Findings::Name(*child);
        found.Text(where, child->GetLabel());
        if (!child->GetLabel().empty()) {
            found.Fits(where, child->GetHandle());
        }
    }
    found.NoOverlap(window, parent, allowed);
}

void CheckMainWindow(Findings& found, CMainFrame& frame) {
    // The caption is the program's name, which no language changes.
    EXPECT_EQ(frame.GetTitle(), "TARVO lister");
    wxMenuBar& bar = *frame.GetMenuBar();
    for (size_t i = 0; i < bar.GetMenuCount(); ++i) {
        found.Text("menu", bar.GetMenuLabel(i));
        for (const wxMenuItem* item : bar.GetMenu(i)->GetMenuItems()) {
            found.Text("menu item", item->GetItemLabel());
            found.Text("menu item's help", item->GetHelp());
        }
    }

    // The form puts the Find button 62 pixels (at 96 DPI) above the bottom
    // and the hint lines 35 and 20 above it, and keeps the template's heights
    // of 14 and 8 dialog units: with GTK's larger font those already overlap
    // by a few rows in English. A language may not add to that.
    CTARVOlisterView& view = *frame.GetView();
    const int findHeight = view.ConvertDialogToPixels(wxSize(0, 14)).y;
    const int hintHeight = view.ConvertDialogToPixels(wxSize(0, 8)).y;
    auto allowed = [&view, findHeight, hintHeight](const wxWindow& a, const wxWindow& b) {
        auto is = [&a, &b](const wxWindow* x, const wxWindow* y) {
            return (&a == x && &b == y) || (&a == y && &b == x);
        };
        if (is(view.m_btnFind, view.m_staticHintLeft)) {
            return std::max(0, findHeight - (view.FromDIP(62) - view.FromDIP(35)));
        }
        if (is(view.m_staticHintLeft, view.m_staticHintRight)) {
            return std::max(0, hintHeight - (view.FromDIP(35) - view.FromDIP(20)));
        }
        return 0;
    };
    CheckControls(found, "main window", view, allowed);

    // The headings, each against its column, and the name a screen reader reads.
    const GtkMeasures& gtk = GtkMeasures::Get();
    auto* list = dynamic_cast<wxDataViewCtrl*>(&view.m_listDevices->Window());
    ASSERT_NE(list, nullptr);
    for (unsigned int i = 0; i < list->GetColumnCount(); ++i) {
        wxDataViewColumn* column = list->GetColumn(i);
        const std::string where = "heading \"" + Utf8(column->GetTitle()) + "\"";
        found.Text(where, column->GetTitle());
        // The header button, padding and all, against its column: GTK gives
        // the label inside it its whole width even where the column cuts it.
        GtkRequisition least{};
        GtkRequisition natural{};
        gtk.preferredSize(gtk.columnButton(column->GetGtkHandle()), &least, &natural);
        const int width = gtk.columnWidth(column->GetGtkHandle());
        if (least.width > width) {
            found.Add(where + ": " + std::to_string(least.width - width) +
                      " px too narrow (needs " + std::to_string(least.width) + ", has " +
                      std::to_string(width) + ")");
        }
    }
    const char* name = gtk.accessibleName(gtk.accessible(list->GtkGetTreeView()));
    found.Text("the list's accessible name", wxString::FromUTF8(name != nullptr ? name : ""));
}

void CheckSearchDialog(Findings& found, CDlgProg& dlg, const std::string& state) {
    const std::string window = "search dialog (" + state + ")";
    found.Text(window + " caption", dlg.GetTitle());
    CheckControls(found, window, dlg);
}

// A message box's texts, read as it is asked to show, and answered.
class ReadMessage : public wxExpectModalBase<wxMessageDialog, ReadMessage> {
public:
    ReadMessage(wxString* text, wxString* caption) : m_text(text), m_caption(caption) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        *m_text = dlg->GetMessage();
        *m_caption = dlg->GetCaption();
        return wxID_OK;
    }

private:
    wxString* m_text;
    wxString* m_caption;
};

void CheckMessages(Findings& found, CTARVOlisterView& view) {
    const struct {
        int icon;
        unsigned int caption;
        unsigned int text;
    } messages[] = {
        {1, res::IDS_COPIED, res::IDS_URL_COPIED},
        {3, res::IDS_ERROR, res::IDS_CLIPBOARD_NOT_OPENED},
        {3, res::IDS_ERROR, res::IDS_CLIPBOARD_NOT_CLEARED},
    };
    for (const auto& m : messages) {
        wxString text;
        wxString caption;
        wxTEST_DIALOG(view.ShowMessage(m.icon, m.caption, m.text), ReadMessage(&text, &caption));
        found.Text("message box", text);
        found.Text("message box's caption", caption);
    }
    // The program's own boxes carry its title, which stays as it is.
    wxString text;
    wxString caption;
    wxTEST_DIALOG(CTARVOlisterApp::StartSockets([] { return false; }),
                  ReadMessage(&text, &caption));
    found.Text("message box", text);
    EXPECT_EQ(caption, "TARVOlister");
    wxTEST_DIALOG(CTARVOlisterApp::OnMemoryError(), ReadMessage(&text, &caption));
    found.Text("message box", text);
    EXPECT_EQ(caption, "TARVOlister");
}

// The program's catalogs for one language, in place of the user's, for one test.
class LanguageScope {
public:
    explicit LanguageScope(const std::string& code) {
        static const bool looked = [] {
            wxFileTranslationsLoader::AddCatalogLookupPathPrefix(TARVO_LOCALE_DIR);
            return true;
        }();
        (void)looked;
        auto* translations = new wxTranslations;
        translations->SetLanguage(code);
        translations->AddStdCatalog();
        m_bLoaded = translations->AddCatalog(ui::kCatalogDomain);
        wxTranslations::Set(translations);
    }
    ~LanguageScope() { wxTranslations::Set(nullptr); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

    bool Loaded() const { return m_bLoaded; }

private:
    bool m_bLoaded = false;
};

struct Language {
    const char* code;
    bool marked;  // the pseudo-language: every text must show its brackets
};

class LayoutTest : public MainFrameTest, public testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        m_language = std::make_unique<LanguageScope>(GetParam().code);
        MainFrameTest::SetUp();
    }
    void TearDown() override {
        MainFrameTest::TearDown();
        m_language.reset();
    }

    std::unique_ptr<LanguageScope> m_language;
    testsupport::LoopbackUnits m_silent;
    CDataManage m_store;
};

TEST_P(LayoutTest, EveryTextIsTranslatedAndFits) {
    ASSERT_TRUE(GtkMeasures::Get().Complete());
    if (std::string(GetParam().code) != "en") {
        ASSERT_TRUE(m_language->Loaded()) << "no catalog for " << GetParam().code;
    }
    Findings found(GetParam().code, GetParam().marked);

    ASSERT_TRUE(WaitUntil([this] { return ControlsLaidOut(*m_view); }));
    CheckMainWindow(found, *m_frame);
    CheckMessages(found, *m_view);

    // The search dialog while it searches, then as the report that nothing
    // answered, which its ticks turn it into.
    guitest::LoopbackSearch search(m_silent.Port(), 600'000);
    CDlgProg dlg(33, nullptr, m_store);
    bool looked = false;
    int waited = 0;
    guitest::ModalDriver driver([&] {
        if (!dlg.IsShownOnScreen() || (dlg.m_nTicks == 0 && !ControlsLaidOut(dlg))) {
            return false;
        }
        if (dlg.m_nTicks < dlg.m_nTickLimit) {
            CheckSearchDialog(found, dlg, "searching");
            while (dlg.m_nTicks < dlg.m_nTickLimit) {
                dlg.OnTimer(CDlgProg::kTimerId);
            }
            return false;
        }
        // GTK lays the new texts out before they are looked at.
        if (++waited < 1000 && !ControlsLaidOut(dlg)) {
            return false;
        }
        CheckSearchDialog(found, dlg, "not found");
        looked = true;
        dlg.OnClickedCancelSearch();
        return true;
    });
    dlg.DoModal();
    EXPECT_TRUE(looked);

    auto* about = new CAboutDlg(m_frame.get());
    about->Show();
    EXPECT_TRUE(WaitUntil([about] { return about->IsShownOnScreen() && ControlsLaidOut(*about); }));
    found.Text("About's caption", about->GetTitle());
    CheckControls(found, "About", *about);
    about->Destroy();

    for (const std::string& line : found.Lines()) {
        ADD_FAILURE() << line;
    }
}

const Language kLanguages[] = {
    {TARVO_PSEUDO_LANGUAGE, true},
    {"en", false},
    {"de", false},
    {"es", false},
    {"fr", false},
    {"ja", false},
    {"zh_CN", false},
};

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& param) {
                             return std::string(param.param.code);
                         });

}  // namespace
