// Test helper: a stand-in for the system's netsh.exe and icacls.exe, copied
// into the Wine prefix's system32 under the name of the one it stands for.
// As NAME.exe it appends its arguments, one call a line, to C:\NAME-calls.txt
// and answers as the real one does, or fails with status 1 while C:\NAME-fail
// exists. A call that the real command would turn down (outside the syntax
// its own help gives) fails with status 1 too, and is written with the
// reason to C:\NAME-rejected.txt, which the tests require to be absent: so
// a rule or a folder right that only the stand-in would take cannot pass.
//
// netsh: "advfirewall firewall add rule" and "... delete rule", with the
// required name=, dir= and action=, and every value checked: dir, action,
// protocol, localport= and remoteport= only with TCP or UDP, remoteip= and
// localip= keywords or addresses, program= a full path, profile= values.
// icacls: NAME (a full path) /setowner SID | /reset | [/grant[:r] SID:PERM...]
// [/deny SID:PERM...] [/remove[:g|:d] SID...] [/inheritance:e|d|r], each
// with /T /C /L /Q. The installers' arguments are ASCII.
//
// command_recorder.exe --check netsh|icacls ARG... only checks the syntax:
// status 0 taken, 1 turned down (with the reason), nothing recorded.
// Windows' own order: the socket header before the others.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/Terminal.h"
#include "platform/WideText_win32.h"

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find(at, from)) != std::string::npos; from = end + 1) {
        parts.push_back(text.substr(from, end - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const char* a) { return Lower(value) == a; });
}

// A drive's or a share's full path, as both commands need (netsh also takes
// the environment's variables, which the system expands).
bool FullPath(const std::string& path) {
    return std::regex_match(path, std::regex(R"([A-Za-z]:\\.*|\\\\[^\\]+\\.+|%[^%]+%\\.*)"));
}

bool Address(const std::string& text) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// remoteip= and localip=: "any" alone, or a list of keywords (remoteip only),
// addresses, subnets (A/P or A/MASK) and ranges (A-B).
bool AddressList(const std::string& value, bool remote) {
    if (Lower(value) == "any") {
        return true;
    }
    for (const std::string& item : Split(value, ',')) {
        if (remote && OneOf(item, {"localsubnet", "dns", "dhcp", "wins", "defaultgateway"})) {
            continue;
        }
        const std::size_t slash = item.find('/');
        const std::size_t dash = item.find('-');
        if (slash != std::string::npos) {
            const std::string prefix = item.substr(slash + 1);
            const bool bits = std::regex_match(prefix, std::regex("[0-9]{1,3}")) &&
                              std::stoi(prefix) <= (item.find(':') == std::string::npos ? 32 : 128);
            if (!Address(item.substr(0, slash)) || !(bits || Address(prefix))) {
                return false;
            }
        } else if (dash != std::string::npos) {
            if (!Address(item.substr(0, dash)) || !Address(item.substr(dash + 1))) {
                return false;
            }
        } else if (!Address(item)) {
            return false;
        }
    }
    return true;
}

bool PortList(const std::string& value, bool local) {
    if (Lower(value) == "any" ||
        (local && OneOf(value, {"rpc", "rpc-epmap", "iphttps", "teredo", "ply2disc"}))) {
        return true;
    }
    const std::regex port("([0-9]{1,5})(-([0-9]{1,5}))?");
    for (const std::string& item : Split(value, ',')) {
        std::smatch m;
        if (!std::regex_match(item, m, port) || std::stoi(m[1]) > 65535 ||
            (m[3].matched && std::stoi(m[3]) > 65535)) {
            return false;
        }
    }
    return true;
}

bool Protocol(const std::string& value) {
    if (OneOf(value, {"tcp", "udp", "any", "icmpv4", "icmpv6"})) {
        return true;
    }
    return std::regex_match(value, std::regex("[0-9]{1,3}"))
               ? std::stoi(value) <= 255
               : std::regex_match(Lower(value), std::regex("icmpv[46]:(any|[0-9]+),(any|[0-9]+)"));
}

bool Profiles(const std::string& value) {
    if (Lower(value) == "any") {
        return true;
    }
    const std::vector<std::string> items = Split(value, ',');
    return std::all_of(items.begin(), items.end(), [](const std::string& item) {
        return OneOf(item, {"public", "private", "domain"});
    });
}

// Why the real netsh would turn the call down; nothing when it would take it.
std::optional<std::string> NetshRejects(const std::vector<std::string>& args) {
    if (args.size() < 4 || Lower(args[0]) != "advfirewall" || Lower(args[1]) != "firewall" ||
        !OneOf(args[2], {"add", "delete"}) || Lower(args[3]) != "rule") {
        return "not \"advfirewall firewall add|delete rule\"";
    }
    const bool add = Lower(args[2]) == "add";
    const std::set<std::string> known =
        add ? std::set<std::string>{"name",     "dir",           "action",         "program",
                                    "service",  "description",   "enable",         "profile",
                                    "localip",  "remoteip",      "localport",      "remoteport",
                                    "protocol", "interfacetype", "rmtcomputergrp", "rmtusrgrp",
                                    "edge",     "security"}
            : std::set<std::string>{"name",    "dir",      "profile",   "program",    "service",
                                    "localip", "remoteip", "localport", "remoteport", "protocol"};
    std::map<std::string, std::string> values;
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::size_t eq = args[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            return "not KEY=VALUE: " + args[i];
        }
        const std::string key = Lower(args[i].substr(0, eq));
        if (!known.contains(key)) {
            return "no such key for " + args[2] + ": " + key;
        }
        if (!values.emplace(key, args[i].substr(eq + 1)).second) {
            return "given twice: " + key;
        }
    }
    const std::vector<const char*> required =
        add ? std::vector<const char*>{"name", "dir", "action"} : std::vector<const char*>{"name"};
    for (const char* key : required) {
        if (!values.contains(key)) {
            return std::string("missing: ") + key;
        }
    }
    const auto has = [&](const char* key) { return values.contains(key); };
    const auto value = [&](const char* key) { return values.at(key); };
    if (value("name").empty() || (add && Lower(value("name")) == "all")) {
        return "a bad name";
    }
    if (has("dir") && !OneOf(value("dir"), {"in", "out"})) {
        return "a bad dir: " + value("dir");
    }
    if (has("action") && !OneOf(value("action"), {"allow", "block", "bypass"})) {
        return "a bad action: " + value("action");
    }
    if (has("protocol") && !Protocol(value("protocol"))) {
        return "a bad protocol: " + value("protocol");
    }
    const bool ports = has("protocol") && OneOf(value("protocol"), {"tcp", "udp"});
    for (const char* key : {"localport", "remoteport"}) {
        if (has(key) && (!ports || !PortList(value(key), key[0] == 'l'))) {
            return std::string("a bad ") + key + " or one without TCP or UDP";
        }
    }
    if (has("remoteip") && !AddressList(value("remoteip"), true)) {
        return "a bad remoteip: " + value("remoteip");
    }
    if (has("localip") && !AddressList(value("localip"), false)) {
        return "a bad localip: " + value("localip");
    }
    if (has("program") && !FullPath(value("program"))) {
        return "program= is not a full path: " + value("program");
    }
    if (has("profile") && !Profiles(value("profile"))) {
        return "a bad profile: " + value("profile");
    }
    if (has("enable") && !OneOf(value("enable"), {"yes", "no"})) {
        return "a bad enable: " + value("enable");
    }
    if (has("edge") && (!OneOf(value("edge"), {"yes", "deferapp", "deferuser", "no"}) ||
                        Lower(value("dir")) != "in")) {
        return "a bad edge";
    }
    if (has("interfacetype") && !OneOf(value("interfacetype"), {"wireless", "lan", "ras", "any"})) {
        return "a bad interfacetype";
    }
    return std::nullopt;
}

// SID:PERM of /grant and /deny: a SID as *S-1-..., or an account's name; the
// inheritance flags, then simple rights or a list of specific ones.
bool Ace(const std::string& ace) {
    static const std::regex kAce(
        R"((\*S-1(-[0-9]+)+|[^*:][^:]*):((\((OI|CI|IO|NP|I)\))*)(N|F|M|RX|R|W|D|\(((DE|RC|WDAC|WO|S|AS|MA|GR|GW|GE|GA|RD|WD|AD|REA|WEA|X|DC|RA|WA),?)+\)))");
    return std::regex_match(ace, kAce);
}

std::optional<std::string> IcaclsRejects(const std::vector<std::string>& args) {
    if (args.empty() || !FullPath(args[0])) {
        return "the first argument is not a full path";
    }
    enum class Form { kNone, kSetOwner, kReset, kChange } form = Form::kNone;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string arg = Lower(args[i]);
        const auto next = [&]() -> const std::string* {
            return i + 1 < args.size() && args[i + 1][0] != '/' ? &args[++i] : nullptr;
        };
        const auto form_is = [&](Form f) {
            if (form != Form::kNone && form != f) {
                return false;
            }
            form = f;
            return true;
        };
        if (OneOf(arg, {"/t", "/c", "/l", "/q"})) {
            continue;
        }
        if (arg == "/setowner") {
            const std::string* sid = next();
            if (!form_is(Form::kSetOwner) || sid == nullptr ||
                !std::regex_match(*sid, std::regex(R"(\*S-1(-[0-9]+)+|[^*:][^:]*)"))) {
                return "a bad /setowner";
            }
        } else if (arg == "/reset") {
            if (!form_is(Form::kReset)) {
                return "/reset with another form";
            }
        } else if (OneOf(arg, {"/grant", "/grant:r", "/deny"})) {
            if (!form_is(Form::kChange) || i + 1 >= args.size() || args[i + 1][0] == '/') {
                return "a bad " + arg;
            }
            while (const std::string* ace = next()) {
                if (!Ace(*ace)) {
                    return "a bad SID:PERM: " + *ace;
                }
            }
        } else if (OneOf(arg, {"/remove", "/remove:g", "/remove:d"})) {
            if (!form_is(Form::kChange) || next() == nullptr) {
                return "a bad " + arg;
            }
            while (next() != nullptr) {
            }
        } else if (OneOf(arg, {"/inheritance:e", "/inheritance:d", "/inheritance:r"})) {
            if (!form_is(Form::kChange)) {
                return "/inheritance with another form";
            }
        } else {
            return "not an option the installers may use: " + args[i];
        }
    }
    return form == Form::kNone ? std::optional<std::string>("no change asked") : std::nullopt;
}

// The command line without the program's own name, as it was given.
std::string Arguments(const char* line) {
    const bool quoted = *line == '"';
    for (++line; *line != '\0'; ++line) {
        if (quoted ? *line == '"' : *line == ' ') {
            ++line;
            break;
        }
    }
    while (*line == ' ') {
        ++line;
    }
    return line;
}

void Append(const std::string& file, const std::string& text) {
    if (FILE* out = std::fopen(file.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
    args.erase(args.begin());

    if (args.size() >= 2 && args[0] == "--check") {
        const bool netsh = args[1] == "netsh";
        const std::vector<std::string> checked(args.begin() + 2, args.end());
        if (const std::optional<std::string> why =
                netsh ? NetshRejects(checked) : IcaclsRejects(checked)) {
            std::printf("turned down: %s\n", why->c_str());
            return 1;
        }
        std::puts("taken");
        return 0;
    }

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string name = Lower(platform::Utf8FromWide(self));
    name = name.substr(name.find_last_of('\\') + 1);
    name = name.substr(0, name.rfind(".exe"));
    const bool netsh = name == "netsh";

    const std::string call = Arguments(GetCommandLineA());
    const std::string base = "C:\\" + name;
    Append(base + "-calls.txt", call + "\n");
    if (const std::optional<std::string> why = netsh ? NetshRejects(args) : IcaclsRejects(args)) {
        Append(base + "-rejected.txt", call + "\n  " + *why + "\n");
        std::puts(netsh ? "The syntax supplied for this command is not valid. Check help for the "
                          "correct syntax."
                        : "Invalid parameter");
        return 1;
    }
    if (GetFileAttributesA((base + "-fail").c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::puts(netsh ? "The requested operation requires elevation (Run as administrator)."
                        : "Access is denied.");
        return 1;
    }
    std::puts(netsh ? "Ok." : "Successfully processed 1 files; Failed processing 0 files");
    return 0;
}
