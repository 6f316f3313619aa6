// The clipboard as another program reads it.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "GuiTestSupport.h"

// Reads the clipboard from outside the program, while the program serves it.
inline std::string ReadClipboardWithXclip() {
    std::atomic<bool> done{false};
    std::string text;
    std::thread reader([&] {
        if (FILE* p = popen("timeout 5 xclip -o -selection clipboard", "r")) {
            char buf[512];
            for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) {
                text.append(buf, n);
            }
            pclose(p);
        }
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 8000);
    reader.join();
    return text;
}
