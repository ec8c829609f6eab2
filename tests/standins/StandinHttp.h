// A one-request-per-connection HTTP/1.0 server on 127.0.0.1 for the stand-ins. Field names
// are kept in upper case. STANDIN_MODE makes it misbehave: hang (never answers), close-early
// (promises a body and closes), status-500, huge-length (announces 2 GiB and streams).
#pragma once

#include "StandinCommon.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace standin {

// Runs a single-threaded loop in serve: accept a connection, parse it into a Request with
// readRequest, let the handler build a Reply, send it with writeReply and close. The handler has
// already run when writeReply applies a misbehaving mode, so its state changes and log lines
// happen even if the client gets no proper answer. A reply that blocks holds up the connections
// after it.
struct Request {
    std::string path;
    std::map<std::string, std::string> fields;
    // A missing field and an empty one both give empty text; look in fields directly to tell them
    // apart.
    std::string field(const std::string &aName) const
    {
        auto it = fields.find(aName);
        return it == fields.end() ? std::string() : it->second;
    }
};

// Fields go out in the order they were added. Content-Length is left to writeReply, which takes it
// from the body.
struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
};

inline std::string upper(std::string aText)
{
    // toupper is undefined for negative values, so a char above 127 has to pass through unsigned
    // char first.
    for (char &c : aText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return aText;
}

inline std::string trim(const std::string &aText)
{
    const size_t start = aText.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return std::string();
    return aText.substr(start, aText.find_last_not_of(" \t\r\n") - start + 1);
}

inline bool sendAll(int aFd, const std::string &aBytes)
{
    size_t done = 0;
    while (done < aBytes.size()) {
        // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of SIGPIPE.
        const ssize_t n = send(aFd, aBytes.data() + done, aBytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool readRequest(int aFd, Request &aRequest)
{
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(aFd, buffer, sizeof buffer, 0);
        // Gives up when the peer closes or fails before the blank line, or once more than 1 MiB
        // has arrived without one.
        if (n <= 0 || data.size() > (1u << 20)) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
    const size_t lineEnd = data.find("\r\n");
    const std::string first = data.substr(0, lineEnd);
    const size_t a = first.find(' '), b = first.rfind(' ');
    // For "GET / HTTP/1.0" the spaces are at 3 and 5, leaving "/" as path. Equal positions mean
    // there is no version part.
    if (first.compare(0, 4, "GET ") != 0 || a == b) return false;
    aRequest.path = first.substr(a + 1, b - a - 1);
    size_t at = lineEnd + 2;
    for (;;) {
        const size_t end = data.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        const std::string line = data.substr(at, end - at);
        const size_t colon = line.find(':');
        // Splits at the first colon, so a value may contain colons. A repeated name keeps its last
        // value.
        if (colon != std::string::npos)
            aRequest.fields[upper(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        at = end + 2;
    }
    return true;
}

inline void writeReply(int aFd, const Reply &aReply, const std::string &aApi)
{
    if (modeIs("hang", aApi)) hangForever();
    if (modeIs("status-500", aApi)) {
        sendAll(aFd, "HTTP/1.0 500 Internal Server Error\r\nErrorString: stand-in failure\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (modeIs("close-early", aApi)) {
        sendAll(aFd, "HTTP/1.0 200 OK\r\nStatus: true\r\nContent-Length: 1000\r\n\r\nshort");
        return;
    }
    std::string head = "HTTP/1.0 " + std::to_string(aReply.status) + (aReply.status == 200 ? " OK" : " Error") + "\r\n";
    for (const auto &field : aReply.fields) head += field.first + ": " + field.second + "\r\n";
    if (modeIs("huge-length", aApi)) {
        // The length is 2^31, one more than a signed 32-bit integer holds. Blocks follow until a
        // send fails, normally because the client has gone.
        sendAll(aFd, head + "Content-Length: 2147483648\r\n\r\n");
        const std::string block(1 << 16, 'x');
        while (sendAll(aFd, block)) {
        }
        return;
    }
    head += "Content-Length: " + std::to_string(aReply.body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(aFd, head + aReply.body);
}

// Serves until killed; exits 2 when the port cannot be had.
inline int serve(int aPort, const std::function<Reply(const Request &)> &aHandler,
                 const std::function<std::string(const Request &)> &aApiOf)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(aPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        std::fprintf(stderr, "stand-in: port %d unavailable: %s\n", aPort, std::strerror(errno));
        return 2;
    }
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Request request;
        // A request that cannot be parsed gets no reply, just a closed connection.
        if (readRequest(fd, request)) writeReply(fd, aHandler(request), aApiOf(request));
        shutdown(fd, SHUT_WR);
        close(fd);
    }
}

}  // namespace standin
