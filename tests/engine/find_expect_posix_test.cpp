// tarvo-find --expect given an inventory it cannot use: each way ends with
// the plugin's status 3 and one status line saying why, before any search.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/FindCli.h"
#include "cli/FindExpect.h"

namespace fs = std::filesystem;

// Runs the command once per inventory, through its entry function with string streams in place of
// the console, and compares the returned status and the whole of the standard output. The
// inventories are made first in a scratch folder of this process, and a table pairs each path with
// the reason expected for it. That folder's path differs from run to run, so the table writes DIR
// for it and the loop puts the real path in before comparing.
TEST(FindExpect, EveryInventoryThatCannotBeUsedIsUnknownWithItsReason) {
    const fs::path dir = fs::temp_directory_path() / ("tarvo-expect-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.json");
    // The stream is a temporary: it is closed, and the text flushed, at the end of its statement,
    // before the path is handed back.
    const auto file = [&dir](const char* name, const char* text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    struct Case {
        std::string path;
        std::string why;  // after "TARVO UNKNOWN - "
    };
    // The positions count from 1. In comma.json the second line has two spaces, the brace at 3,
    // the key at 4 to 8, the value at 11 to 24 and the comma at 25, so the stray brace is column
    // 26.
    std::vector<Case> cases = {
        {(dir / "folder.json").string(),
         "cannot read the inventory DIR/folder.json: it is a folder"},
        // Opens, and then every read fails.
        {"/proc/self/mem", "cannot read the inventory /proc/self/mem: Input/output error"},
        {file("empty.json", ""), "the inventory DIR/empty.json cannot be used: it is empty"},
        {file("blank.json", " \n\n"), "the inventory DIR/blank.json cannot be used: it is empty"},
        {file("comma.json", "[\n  {\"mac\": \"001122334455\",}\n]\n"),
         "the inventory DIR/comma.json cannot be used: it is not JSON: line 2, column 26: "
         "syntax error while parsing object key - unexpected '}'; expected string literal"},
        {file("cut.json", "[{\"mac\": \"0011"),
         "the inventory DIR/cut.json cannot be used: it is not JSON: line 1, column 15: "
         "syntax error while parsing value - invalid string: missing closing quote; last read: "
         "'\"0011'"},
        {file("typo.json", "[{\"mac\": \"001122334455\", \"fimware\": \"1.37\"}]"),
         "the inventory DIR/typo.json cannot be used: unit 1 has the unknown key \"fimware\" "
         "(the keys are model, mac, ip, url, firmware)"},
        {file("twice.json", "[{\"mac\": \"001122334455\"}, {\"mac\": \"001122334455\"}]"),
         "the inventory DIR/twice.json cannot be used: it lists 001122334455 twice"},
        {file("mac.json", "[{\"mac\": \"00:11:22:33:44:55\"}]"),
         "the inventory DIR/mac.json cannot be used: unit 1 has no valid \"mac\": "
         "\"00:11:22:33:44:55\""},
        {file("object.json", "{\"mac\": \"001122334455\"}"),
         "the inventory DIR/object.json cannot be used: it is not a list of units (tarvo-find "
         "--json)"},
    };
    if (::geteuid() != 0) {
        // Root reads any file, so only others can be refused one.
        const std::string locked = file("locked.json", "[]");
        ::chmod(locked.c_str(), 0);
        cases.push_back({locked, "cannot read the inventory DIR/locked.json: Permission denied"});
    }
    for (const Case& c : cases) {
        const char* args[] = {"tarvo-find", "--expect", c.path.c_str()};
        std::ostringstream out;
        std::ostringstream err;
        findcli::FindEnvironment env;
        env.search.interrupted = [] {
            // Records the failure without leaving the run, so status and output are still
            // compared.
            ADD_FAILURE() << "a search ran";
            return true;
        };
        EXPECT_EQ(findcli::RunFind(3, args, out, err, env), findcli::kPluginUnknown) << c.path;
        std::string why = c.why;
        // A reason without DIR, as for /proc/self/mem, is compared as it stands.
        if (const std::size_t at = why.find("DIR"); at != std::string::npos) {
            why.replace(at, 3, dir.string());
        }
        EXPECT_EQ(out.str(), "TARVO UNKNOWN - " + why + "\n");
    }
    fs::remove_all(dir);
}
