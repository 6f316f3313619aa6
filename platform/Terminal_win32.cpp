#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <streambuf>

#include "platform/Terminal.h"
#include "platform/WideText_win32.h"

namespace platform {

namespace {

// The bytes at the end of `data` that begin a UTF-8 sequence still to be
// completed by later writes.
std::size_t IncompleteTail(const char* data, std::size_t size) {
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: look further back
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// A stream buffer that writes UTF-8 to a console as UTF-16. The C library
// would hand the console the bytes to decode with its code page, or (Wine's,
// and Microsoft's newer one) decode them itself as the C locale's single
// bytes; either way adapter names outside ASCII would come out garbled.
class CConsoleBuf final : public std::streambuf {
public:
    explicit CConsoleBuf(HANDLE console) : m_console(console) {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

protected:
    int_type overflow(int_type ch) override {
        if (Flush() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return Flush(); }

private:
    int Flush() {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t tail = IncompleteTail(pbase(), size);
        const auto whole = static_cast<int>(size - tail);
        int rc = 0;
        if (whole > 0) {
            // Bytes that are not UTF-8 become U+FFFD rather than vanish.
            std::array<wchar_t, kBufferSize> wide{};
            const int chars = ::MultiByteToWideChar(CP_UTF8, 0, pbase(), whole, wide.data(),
                                                    static_cast<int>(wide.size()));
            DWORD written = 0;
            if (chars > 0 && !::WriteConsoleW(m_console, wide.data(), static_cast<DWORD>(chars),
                                              &written, nullptr)) {
                rc = -1;
            }
        }
        // The start of a character split between two writes waits for the rest.
        std::copy(pbase() + whole, pptr(), m_buffer.data());
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        pbump(static_cast<int>(tail));
        return rc;
    }

    static constexpr std::size_t kBufferSize = 1024;
    HANDLE m_console;
    std::array<char, kBufferSize> m_buffer{};
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Puts the console buffers in place and the streams' own back before the
// standard streams are flushed for the last time at exit.
class CConsoleStreams {
public:
    CConsoleStreams() {
        Attach(std::cout, STD_OUTPUT_HANDLE, m_out, m_outBefore);
        Attach(std::cerr, STD_ERROR_HANDLE, m_err, m_errBefore);
    }
    ~CConsoleStreams() {
        Detach(std::cout, m_outBefore);
        Detach(std::cerr, m_errBefore);
    }
    CConsoleStreams(const CConsoleStreams&) = delete;
    CConsoleStreams& operator=(const CConsoleStreams&) = delete;

private:
    static void Attach(std::ostream& stream, DWORD which, std::unique_ptr<CConsoleBuf>& buf,
                       std::streambuf*& before) {
        HANDLE handle = ::GetStdHandle(which);
        if (!IsConsole(handle)) {
            return;
        }
        stream.flush();
        buf = std::make_unique<CConsoleBuf>(handle);
        before = stream.rdbuf(buf.get());
    }
    static void Detach(std::ostream& stream, std::streambuf* before) {
        if (before != nullptr) {
            stream.flush();
            stream.rdbuf(before);
        }
    }

    std::unique_ptr<CConsoleBuf> m_out;
    std::unique_ptr<CConsoleBuf> m_err;
    std::streambuf* m_outBefore = nullptr;
    std::streambuf* m_errBefore = nullptr;
};

}  // namespace

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // The system's own splitting; it differs from the C library's only for
    // quotes inside quotes, which no option of the tools takes.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        // Not the command line the C library split (should not happen): keep
        // what it gave.
        if (wide != nullptr) {
            ::LocalFree(wide);
        }
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        args.push_back(Utf8FromWide(wide[i]));
    }
    ::LocalFree(wide);
    return args;
}

void UseUtf8Console() {
    static CConsoleStreams streams;
}

void IgnoreBrokenPipe() {}

}  // namespace platform
