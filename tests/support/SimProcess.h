// Starts the real tarvo-unitsim for a test and makes sure it is gone afterwards.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess() {
        Stop();
        if (!m_stderrPath.empty()) {
            ::unlink(m_stderrPath.c_str());
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts `path` with `args` and waits up to `timeoutMs` for its "ready" line.
    // False when it did not get there; Error() then says why.
    bool Start(const std::string& path, const std::vector<std::string>& args,
               int timeoutMs = 10000) {
        Stop();
        m_output.clear();
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            m_error = "pipe failed";
            return false;
        }
        if (m_stderrPath.empty()) {
            char name[] = "/tmp/tarvo-unitsim-stderr-XXXXXX";
            const int fd = ::mkstemp(name);
            if (fd >= 0) {
                ::close(fd);
                m_stderrPath = name;
            }
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (!m_stderrPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderrPath.c_str(),
                                             O_WRONLY | O_TRUNC, 0);
        }
        // The test runner's signal mask and handlers must not reach the simulator,
        // or SIGTERM could fail to stop it.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&m_pid, path.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            m_pid = -1;
            m_error = "cannot start " + path;
            return false;
        }
        m_stdout = out[0];
        if (WaitForLine("ready", timeoutMs)) {
            return true;
        }
        const int status = Stop();
        m_error = "no \"ready\" from " + path + " (exit status " + std::to_string(status) +
                  "); stdout: " + m_output + "; stderr: " + Stderr();
        return false;
    }

    // Stops the simulator with SIGTERM (SIGKILL if it has not ended within
    // `timeoutMs`). Returns its exit status, -1 when it died of a signal or was
    // not running.
    int Stop(int timeoutMs = 5000) {
        if (m_pid <= 0) {
            return -1;
        }
        ::kill(m_pid, SIGTERM);
        int status = 0;
        pid_t done = 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (done == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            status = -1;
        }
        m_pid = -1;
        if (m_stdout >= 0) {
            ::close(m_stdout);
            m_stdout = -1;
        }
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Running() const { return m_pid > 0; }
    const std::string& Error() const { return m_error; }

    // What the simulator wrote to standard error so far.
    std::string Stderr() const {
        std::ifstream in(m_stderrPath);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // Reads standard output until a line equal to `line` or the deadline.
    bool WaitForLine(const std::string& line, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::size_t start = 0;
            for (std::size_t nl; (nl = m_output.find('\n', start)) != std::string::npos;
                 start = nl + 1) {
                if (m_output.compare(start, nl - start, line) == 0) {
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return false;
            }
            pollfd p{m_stdout, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            char buf[256];
            const ssize_t n = ::read(m_stdout, buf, sizeof buf);
            if (n <= 0) {
                return false;  // the simulator has ended
            }
            m_output.append(buf, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_output;
    std::string m_error;
    std::string m_stderrPath;
};

}  // namespace testsupport
