// The previewer's blocking HTTP/1.0 GET client for its local peers (the render server and
// the local reader), and the case-insensitive header map its requests and answers travel in.
// Every exchange is one fresh TCP connection to the loopback address, closed after the answer.
#ifndef PREVIEWER_HTTPCLIENT_H
#define PREVIEWER_HTTPCLIENT_H

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Ovw {

// Field names stored in upper case (ASCII letters only), ordered by byte comparison.
class HTTPHeader {
public:
    HTTPHeader() = default;
    // Names upper-cased; of two names that become equal, the first in the map's order wins.
    // Values copied as they are, empty ones included.
    explicit HTTPHeader(const std::map<std::string, std::string> &aFields);
    // Header lines: folded lines joined, names and values trimmed, empty ones dropped, the
    // last duplicate wins.
    explicit HTTPHeader(const std::string &aText);

    // The empty value for a name not present; never inserts.
    const std::string &get(const std::string &aName) const;
    const std::map<std::string, std::string> &fields() const { return fFields; }

private:
    std::map<std::string, std::string> fFields;
    std::string fEmpty;
};

class HTTPClient {
public:
    HTTPClient(const std::string &aHost, const std::string &aPort, const std::string &aPath);

    // True when the request went out and a status-200 answer arrived with its whole body.
    // A refused exchange (line break or NUL in a field, the path or the host; a peer that is
    // not our own listener on 127.0.0.1; a header over kMaxHeaderBytes or a body over
    // kMaxBodyBytes; the time limit) is false with one line on standard output. aResponse
    // receives the answer's fields once its header block was read, also for a non-200 status.
    bool send(const HTTPHeader &aRequest, std::istream &aBody, HTTPHeader &aResponse, std::ostream &aResponseBody) const;
    // Empty request body; the answer's body is read and dropped.
    bool send(const HTTPHeader &aRequest, HTTPHeader &aResponse) const;
    // API = aApi, ARG1..ARGn = aArguments. True when the exchange succeeded and the answer's
    // status field is exactly "true"; aResponse is replaced only when the exchange succeeded.
    bool callApi(const std::string &aApi, const std::vector<std::string> &aArguments, HTTPHeader &aResponse) const;
    bool callApi(const std::string &aApi, const std::vector<std::string> &aArguments) const;

    const std::string &host() const { return fHost; }
    const std::string &port() const { return fPort; }
    const std::string &path() const { return fPath; }

    // The longest one exchange may take, connect to last body byte: a setting, 30 s unless set.
    static void setExchangeTimeout(int aMilliseconds);
    static int exchangeTimeout();

    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr uint64_t kMaxBodyBytes = 64ull * 1024 * 1024;

private:
    std::string fHost;
    std::string fPort;
    std::string fPath;
};

// Whether every listener on port aPort that a connection to 127.0.0.1 could reach (127.0.0.1,
// 0.0.0.0, :: and ::ffff:127.0.0.1) belongs to this process's user, and there is at least one.
// Asks the kernel's socket diagnostics for listening sockets; reads /proc/net/tcp and tcp6
// where those cannot be asked.
bool loopbackListenerIsOurs(uint16_t aPort);

// Whether the connection from 127.0.0.1:aPeerPort to our 127.0.0.1:aLocalPort was opened by a
// socket of this process's user (read from /proc/net/tcp).
bool loopbackPeerIsOurs(uint16_t aLocalPort, uint16_t aPeerPort);

}  // namespace Ovw

#endif
