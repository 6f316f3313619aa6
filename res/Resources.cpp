#include "res/Resources.h"

#include <cstddef>

namespace res {

namespace {

struct StringEntry {
    unsigned int id;
    const char* text;
};

// The string table. Texts are kept byte for byte, "\r\n" included.
constexpr StringEntry kStringTable[] = {
    {131, "TARVO-G20A is not found. Please check the connection of TARVO-G20A."},
    {132, "Cannot copy to the clipboard.\r\n(Clipboard is not opened.)"},
    {133, "TARVO-57L is not found. Please check the connection of TARVO-57L."},
    {134, "TARVO-57L(Sub block) is not found. Please check the connection of TARVO-57L."},
    {135, "Searching TARVO-G20A and TARVO-57L."},
    {136, "TARVO-G20A and TARVO-57L is not found. Please check these connection."},
    {137, "Missing TARVO-G20A and TARVO-57L."},
    {138, "Searching TARVO-G20A."},
    {139, "Searching TARVO-57L."},
    {140, "Searching TARVO-G20B."},
    {141, "Wait a moment."},
    {142, "TARVO-G20B is not found. Please check the connection of TARVO-G20B."},
    {143, "Push the button to return the previous window."},
    {144, "Cannot copy to the clipboard.\r\n(Cannot clear the clipboard.)"},
    {145, "Return"},
    {146, "Missing TARVO-G20B."},
    {147, "Initializing Windows socket is failed."},
    {148, "Searching TARVO-57L(Sub block)."},
    {149, "Missing TARVO-G20A."},
    {150, "Missing TARVO-57L."},
    {151, "Missing TARVO-57L(Sub block)."},
    {152, "Error"},
    {154, "TARVO-G20A"},
    {155, "TARVO-57L"},
    {156, "URL is copied to the clipboard."},
    {157, "Copied"},
    {32771, "Find TARVO-G20A and TARVO-57L.\nFind"},
    {57344, "TARVOlister"},
};

constexpr const char* kDocTemplate =
    "TARVO lister\n\nTARVOlister\nLog file(*.txt)\n.txt\nTARVOlister.Document\nLog file";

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
