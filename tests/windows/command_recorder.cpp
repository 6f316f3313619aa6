// Test helper: a stand-in for the system's netsh.exe, copied into the Wine
// prefix's system32 by the installer tests. It appends its arguments, one
// call a line, to C:\netsh-calls.txt and answers "Ok.", or fails with status
// 1 while C:\netsh-fail exists. The installers' arguments are ASCII.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line without the program's own name, quoted or not.
const char* Arguments(const char* line) {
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

}  // namespace

int main() {
    const std::string call = std::string(Arguments(GetCommandLineA())) + "\n";
    if (FILE* log = std::fopen("C:\\netsh-calls.txt", "ab")) {
        std::fwrite(call.data(), 1, call.size(), log);
        std::fclose(log);
    }
    if (GetFileAttributesA("C:\\netsh-fail") != INVALID_FILE_ATTRIBUTES) {
        std::puts("The requested operation requires elevation (Run as administrator).");
        return 1;
    }
    std::puts("Ok.");
    return 0;
}
