#include "res/Resources.h"

#include <cstddef>

namespace res {

namespace {

struct StringEntry {
    unsigned int id;
    const char* text;
};

// Marks a text for the desktop program's catalog (xgettext --keyword=N_);
// the table keeps the English text, which the desktop program translates
// where it shows it. The model names and the title are never translated.
#define N_(text) text

// The string table. Texts are kept byte for byte, "\r\n" included.
constexpr StringEntry kStringTable[] = {
    // TRANSLATORS: the model names (TARVO-G20A, TARVO-57L, TARVO-G20B) stay as
    // they are; po/glossary.md fixes the few terms that must agree.
    {131, N_("TARVO-G20A is not found. Please check the connection of TARVO-G20A.")},
    {132, N_("Cannot copy to the clipboard.\r\n(Clipboard is not opened.)")},
    {133, N_("TARVO-57L is not found. Please check the connection of TARVO-57L.")},
    {134, N_("TARVO-57L(Sub block) is not found. Please check the connection of TARVO-57L.")},
    {135, N_("Searching TARVO-G20A and TARVO-57L.")},
    {136, N_("TARVO-G20A and TARVO-57L is not found. Please check these connection.")},
    {137, N_("Missing TARVO-G20A and TARVO-57L.")},
    {138, N_("Searching TARVO-G20A.")},
    {139, N_("Searching TARVO-57L.")},
    {140, N_("Searching TARVO-G20B.")},
    {141, N_("Wait a moment.")},
    {142, N_("TARVO-G20B is not found. Please check the connection of TARVO-G20B.")},
    {143, N_("Push the button to return the previous window.")},
    {144, N_("Cannot copy to the clipboard.\r\n(Cannot clear the clipboard.)")},
    {145, N_("Return")},
    {146, N_("Missing TARVO-G20B.")},
    {147, N_("Initializing Windows socket is failed.")},
    {148, N_("Searching TARVO-57L(Sub block).")},
    {149, N_("Missing TARVO-G20A.")},
    {150, N_("Missing TARVO-57L.")},
    {151, N_("Missing TARVO-57L(Sub block).")},
    {152, N_("Error")},
    {154, "TARVO-G20A"},
    {155, "TARVO-57L"},
    {156, N_("URL is copied to the clipboard.")},
    {157, N_("Copied")},
    {160, N_("The selected rows are copied to the clipboard.")},
    // TRANSLATORS: the system's reason follows on a line of its own.
    {161, N_("Cannot save the list.")},
    // TRANSLATORS: the menu command's help text, then after the line break the
    // short name of the command.
    {32771, N_("Find TARVO-G20A and TARVO-57L.\nFind")},
    // TRANSLATORS: the menu command's help text, then after the line break the
    // short name of the command.
    {32772, N_("Save the list's rows to a file, as CSV or JSON.\nSave List")},
    {57344, "TARVOlister"},
};

constexpr const char* kDocTemplate =
    "TARVO lister\n\nTARVOlister\nLog file(*.txt)\n.txt\nTARVOlister.Document\nLog file";

#undef N_

}  // namespace

std::string LoadString(unsigned int id) {
    for (const StringEntry& e : kStringTable) {
        if (e.id == id) {
            return e.text;
        }
    }
    return {};
}

std::string DocTemplateString() {
    return kDocTemplate;
}

std::string DocTemplateField(int index) {
    if (index < 0) {
        return {};
    }
    const std::string all = kDocTemplate;
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t nl = all.find('\n', start);
        if (nl == std::string::npos) {
            return {};
        }
        start = nl + 1;
    }
    return all.substr(start, all.find('\n', start) - start);
}

std::string CommandHelpText(unsigned int commandId) {
    const std::string prompt = LoadString(commandId);
    return prompt.substr(0, prompt.find('\n'));
}

}  // namespace res
