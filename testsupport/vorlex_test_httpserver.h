// A web server over a folder on 127.0.0.1 for the scope of a test, and a port where nothing
// listens. The server binds port 0 and names the port it got, so no other process can take
// the port between a look-up and the bind (a port looked up first and passed to the server
// can be gone by then).
#pragma once

#include "vorlex_test_tools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vorlex_test {

class CFolderHttpServer {
public:
    // python3's http.server over the folder.
    explicit CFolderHttpServer(std::string const& folder)
        : CFolderHttpServer(folder, "/usr/bin/python3 -u -m http.server --bind 127.0.0.1 0")
    {
    }

    // Any command, run in the folder, that listens on 127.0.0.1 and prints a line with
    // " port <n>" once it does, as http.server does ("Serving HTTP on 127.0.0.1 port <n> ...").
    // Its standard output and error (http.server's request lines) go to Log().
    CFolderHttpServer(std::string const& folder, std::string const& command)
        : m_log(NewScratchFolder("http") + "/server.log")
    {
        std::string const pid = RunCommand("cd " + ShellQuote(folder) + " && (" + command + " >" + ShellQuote(m_log) +
                                           " 2>&1 & echo $!)");
        m_pid = std::atoi(pid.c_str());
        // Generous: a sanitizer build on a loaded machine starts python slowly.
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_pid > 0 && m_nPort == 0 && std::chrono::steady_clock::now() < end) {
            std::string const text = ReadFile(m_log);
            size_t const at = text.find(" port ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                m_nPort = std::atoi(text.c_str() + at + 6);
                break;
            }
            if (kill(m_pid, 0) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~CFolderHttpServer() { Stop(); }
    CFolderHttpServer(CFolderHttpServer const&) = delete;
    CFolderHttpServer& operator=(CFolderHttpServer const&) = delete;

    void Stop()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
        m_pid = -1;
    }
    bool IsUp() const { return m_pid > 0 && m_nPort != 0 && kill(m_pid, 0) == 0; }
    int Port() const { return m_nPort; }
    // What the server wrote so far.
    std::string Log() const { return ReadFile(m_log); }

private:
    std::string m_log;
    int m_pid = -1;
    int m_nPort = 0;
};

// A port on 127.0.0.1 where nothing listens for the scope: the socket is bound, so no other
// process gets the port, but never listens, so a connection to it is refused.
class CDeadPort {
public:
    CDeadPort() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLength = sizeof address;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &nLength) == 0)
            m_nPort = ntohs(address.sin_port);
    }
    ~CDeadPort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CDeadPort(CDeadPort const&) = delete;
    CDeadPort& operator=(CDeadPort const&) = delete;

    int Port() const { return m_nPort; }

private:
    int m_fd;
    int m_nPort = 0;
};

} // namespace vorlex_test
