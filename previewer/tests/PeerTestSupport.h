// Peers for the previewer's HTTP tests: a raw one-connection peer in a thread of the test,
// the stand-in programs started as child processes, and listener checks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "GLTestDisplay.h"
#include "HTTPClient.h"

namespace previewer_test {

// The HTTP exchange time limit for a scope; the default again after it.
struct TimeLimit {
    explicit TimeLimit(int aMilliseconds) { Ovw::HTTPClient::setExchangeTimeout(aMilliseconds); }
    ~TimeLimit() { Ovw::HTTPClient::setExchangeTimeout(30000); }
};

// Any listener (state 0A) on 127.0.0.1 or 0.0.0.0 at the port, whoever owns it.
inline bool listenerOn(uint16_t aPort)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state) || state != "0A") continue;
        const std::size_t colon = local.find(':');
        const std::string address = local.substr(0, colon);
        if ((address == "0100007F" || address == "00000000") &&
            std::strtoul(local.c_str() + colon + 1, nullptr, 16) == aPort)
            return true;
    }
    return false;
}

inline bool waitForListener(uint16_t aPort, int aMilliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMilliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (listenerOn(aPort)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A fixed port someone else holds: a failure under CI, else the case is skipped.
#define PREVIEWER_NEED_FREE_PORT(port)                                                              \
    do {                                                                                            \
        if (::previewer_test::listenerOn(port)) {                                                   \
            if (::folimor_test::runningUnderCI()) FAIL() << "port " << (port) << " is busy";         \
            GTEST_SKIP() << "port " << (port) << " is busy";                                        \
        }                                                                                           \
    } while (0)

// Accepts one connection, keeps the request's bytes, answers with a canned reply (or stays
// silent until destroyed) and closes.
class RawPeer {
public:
    explicit RawPeer(std::string aReply, uint16_t aPort = 0, bool aSilent = false)
        : reply(std::move(aReply)), silent(aSilent)
    {
        open(aPort);
    }
    // Serves one connection after another until destroyed, each answered with aAnswer(request
    // head), called on the peer's thread.
    typedef std::function<std::string(const std::string &)> Answer;
    explicit RawPeer(Answer aAnswer, uint16_t aPort = 0) : silent(false), answer(std::move(aAnswer))
    {
        open(aPort);
    }
    ~RawPeer()
    {
        stop = true;
        if (worker.joinable()) worker.join();
        if (listener >= 0) close(listener);
    }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    bool listening() const { return portNumber != 0; }
    std::string port() const { return std::to_string(portNumber); }
    uint16_t portValue() const { return portNumber; }
    // What arrived, once the exchange is over.
    std::string request()
    {
        if (worker.joinable()) worker.join();
        return received;
    }
    // The request heads a serving peer has had so far.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heads;
    }
    bool connected() const { return accepted; }

private:
    void open(uint16_t aPort)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(aPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 4) != 0)
            return;
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        portNumber = ntohs(address.sin_port);
        worker = std::thread([this] {
            do {
                received.clear();
                serve();
            } while (answer && !stop);
        });
    }
    bool waitReadable(int aFd)
    {
        while (!stop) {
            pollfd entry{aFd, POLLIN, 0};
            if (poll(&entry, 1, 50) > 0) return true;
        }
        return false;
    }
    void serve()
    {
        if (!waitReadable(listener)) return;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        accepted = true;
        char buffer[4096];
        while (received.find("\r\n\r\n") == std::string::npos && waitReadable(fd)) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        if (answer) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                heads.push_back(received);
            }
            reply = answer(received);
        }
        if (silent) {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            std::size_t done = 0;
            while (done < reply.size()) {
                const ssize_t n = ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        }
        close(fd);
    }

    std::string reply;
    bool silent;
    int listener = -1;
    uint16_t portNumber = 0;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<bool> accepted{false};
    std::string received;
    Answer answer;
    std::mutex mutex;
    std::vector<std::string> heads;
};

// A stand-in program of <app>/server or <app>/lib, killed at the end of the scope.
class StandinProcess {
public:
    StandinProcess(const QString &aProgram, const QStringList &aArguments, const QProcessEnvironment &aEnvironment)
    {
        process.setProcessEnvironment(aEnvironment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(aProgram, aArguments);
        process.waitForStarted(5000);
    }
    ~StandinProcess()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    static QString app(const QString &aRelative) { return QCoreApplication::applicationDirPath() + "/" + aRelative; }
    QProcess process;
};

inline std::string readText(const std::string &aPath)
{
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace previewer_test
