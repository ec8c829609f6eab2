/*
 * Sends HTTP/1.0 GET requests to a server on the loopback address and reads the replies over plain
 * sockets. A send checks host, port and text, asks whether the listener belongs to the current
 * user, builds the request, then connects, writes and reads against one deadline. The ownership
 * check asks the kernel for the one matching socket, then for its list of listeners, and last
 * reads the /proc/net tables. callApi carries a call and its result in header fields. The timeout
 * is process-wide and atomic; the diagnostics socket belongs to one thread.
 */
#include "HTTPClient.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ovw {

namespace {

// Milliseconds. Each send reads it once, so an exchange under way keeps the deadline it began
// with.
std::atomic<int> sExchangeTimeout{30000};

std::string upper(std::string aText)
{
    // Changes ASCII letters only and ignores the locale, so a field name gives the same key under
    // any locale.
    for (char &c : aText)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return aText;
}

std::string trimmed(const std::string &aText)
{
    static const char *const kBlanks = " \t\n\v\f\r";
    const std::size_t start = aText.find_first_not_of(kBlanks);
    if (start == std::string::npos) return std::string();
    // A non-blank character exists at this point, so the search from the end cannot fail. For " a
    // b " start is 1, the last hit 3 and the length 3.
    return aText.substr(start, aText.find_last_not_of(kBlanks) - start + 1);
}

// A CR, LF or NUL would end the line early and let the text write fields of its own.
bool safeLineText(const std::string &aText)
{
    // The explicit length 3 keeps the NUL in the set; without it the string would end before that
    // character.
    return aText.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

void diagnostic(const std::string &aLine)
{
    std::fputs(aLine.c_str(), stdout);
    std::fflush(stdout);
}

// A monotonic clock: setting the system time neither shortens nor stretches a deadline.
typedef std::chrono::steady_clock Clock;

// One TCP connection to the loopback address, whose steps all share the deadline given at
// construction. open has to succeed before bytes are written or read. On failure a method leaves
// the step and the reason in error; the descriptor is closed with the object.
class Connection {
public:
    explicit Connection(Clock::time_point aDeadline) : deadline(aDeadline) {}
    ~Connection()
    {
        if (fd >= 0) close(fd);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool open(uint16_t aPort)
    {
        // Non-blocking, so that all waiting happens in poll, where the deadline applies.
        // SOCK_CLOEXEC keeps the descriptor from programs this process starts.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail("connect");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(aPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return true;
        // EINPROGRESS is the normal answer of a non-blocking connect that is still under way.
        if (errno != EINPROGRESS) return fail("connect");
        if (!wait(POLLOUT, "connect")) return false;
        int error = 0;
        socklen_t length = sizeof error;
        // Being writable only shows that the attempt has ended; SO_ERROR tells how. The code goes
        // into errno because fail takes its text from there.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            errno = error;
            return fail("connect");
        }
        return true;
    }

    bool writeAll(const std::string &aBytes)
    {
        std::size_t done = 0;
        while (done < aBytes.size()) {
            // The kernel may accept just part of the bytes, so done marks where the next call goes
            // on. MSG_NOSIGNAL makes a closed peer an error return; a SIGPIPE would by default end
            // the process.
            const ssize_t n = ::send(fd, aBytes.data() + done, aBytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!wait(POLLOUT, "write")) return false;
            } else {
                return fail("write");
            }
        }
        return true;
    }

    // Bytes read, 0 at the end of the stream, -1 on an error or the deadline (error set).
    ssize_t readSome(char *aBuffer, std::size_t aSize, const char *aStep)
    {
        for (;;) {
            const ssize_t n = recv(fd, aBuffer, aSize, 0);
            if (n >= 0) return n;
            // The comma keeps the result at -1: the false from fail would convert to 0, which
            // means the end of the stream.
            if (errno != EAGAIN && errno != EINTR) return fail(aStep), -1;
            if (!wait(POLLIN, aStep)) return -1;
        }
    }

    std::string error;

private:
    bool wait(short aEvents, const char *aStep)
    {
        for (;;) {
            // Worked out anew on each turn, so a wait interrupted by signals does not outlast the
            // deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                error = std::string(aStep) + ": Connection timed out";
                return false;
            }
            pollfd entry{fd, aEvents, 0};
            // The bound 1 << 30 keeps the value within poll's int. If poll returns 0, the loop
            // goes round and tests the deadline again.
            const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return fail(aStep);
        }
    }
    bool fail(const char *aStep)
    {
        error = std::string(aStep) + ": " + std::strerror(errno);
        return false;
    }

    int fd = -1;
    Clock::time_point deadline;
};

// The number at the start of a Content-Length value (sign and digits); 0 without digits,
// more than aCap when it exceeds aCap.
int64_t leadingNumber(const std::string &aText, int64_t aCap)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < aText.size() && (aText[at] == '+' || aText[at] == '-')) negative = aText[at++] == '-';
    int64_t value = 0;
    for (; at < aText.size() && aText[at] >= '0' && aText[at] <= '9'; ++at) {
        // Checking the cap after each digit keeps value at no more than ten times the cap plus
        // nine, so a long row of digits cannot overflow. "120x" gives 120, as reading stops at the
        // first other character.
        value = value * 10 + (aText[at] - '0');
        // A negative number beyond the cap becomes -1; send treats any negative length as an empty
        // body.
        if (value > aCap) return negative ? -1 : aCap + 1;
    }
    return negative ? -value : value;
}

bool parsePort(const std::string &aText, uint16_t &aPort)
{
    // Five digits at most and nothing else, so stol can neither throw nor overflow. "99999" passes
    // here and fails the range test below.
    if (aText.empty() || aText.size() > 5 || aText.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::stol(aText);
    if (value < 1 || value > 65535) return false;
    aPort = static_cast<uint16_t>(value);
    return true;
}

// One socket of a /proc/net table.
struct SocketRow {
    std::string local, remote, state;
    unsigned uid = 0;
};

// Calls aVisit for every row of the table until it answers false; true when the table was read.
template <typename Visit>
bool scanTable(const char *aTable, Visit aVisit)
{
    std::ifstream table(aTable);
    if (!table) return false;
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, queues, timer, retransmits;
        SocketRow row;
        // Columns are read by position; the unused ones are consumed just to reach the uid. A row
        // that does not parse is skipped.
        if (!(fields >> slot >> row.local >> row.remote >> row.state >> queues >> timer >> retransmits >> row.uid)) continue;
        if (!aVisit(row)) break;
    }
    return true;
}

// Listeners in one /proc/net table: (address text, port, uid) for state 0A.
bool scanListeners(const char *aTable, uint16_t aPort, const std::vector<std::string> &aReachable, bool &aFound)
{
    const unsigned ownUid = getuid();
    // Turns false at the first reachable listener of another user, which also ends the scan.
    // aFound is only ever raised, so calls for several tables add up. An unreadable table returns
    // true and leaves aFound alone, which is why the caller needs both answers.
    bool own = true;
    scanTable(aTable, [&](const SocketRow &aRow) {
        if (aRow.state != "0A") return true;
        const std::string &local = aRow.local;
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos) return true;
        if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != aPort) return true;
        const std::string address = upper(local.substr(0, colon));
        if (std::find(aReachable.begin(), aReachable.end(), address) == aReachable.end()) return true;
        // The assignment yields false, which is also the answer that stops scanTable.
        if (aRow.uid != ownUid) return own = false;
        aFound = true;
        return true;
    });
    return own;
}

// One TCP socket-diagnostics request to the kernel.
bool sendDiagnosticsRequest(int aFd, inet_diag_req_v2 aRequest, uint16_t aFlags)
{
    // Header and request lie back to back because they travel as one netlink message; the braces
    // zero the fields not set below.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | aFlags);
    message.request = aRequest;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // nl_pid stays 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return sendto(aFd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) >= 0;
}

// The kernel's listening TCP sockets of one family through sock_diag: false when they cannot be
// asked (the /proc tables answer then). aOwn: every reachable listener on the port is ours.
bool askListeners(int aFd, int aFamily, uint16_t aPort, bool &aOwn, bool &aFound)
{
    const int fd = aFd;
    inet_diag_req_v2 request{};
    request.sdiag_family = static_cast<uint8_t>(aFamily);
    // The field is a bit mask indexed by state number, so state 10 is bit 10.
    request.idiag_states = 1u << 10;  // TCP_LISTEN
    if (!sendDiagnosticsRequest(fd, request, NLM_F_DUMP)) return false;
    // Addresses in the answers are in network byte order, so the values compared with them are
    // converted once here.
    const uint32_t loopback = htonl(INADDR_LOOPBACK), mapped = htonl(0xffff);
    const unsigned ownUid = getuid();
    alignas(nlmsghdr) char buffer[16384];
    bool done = false, ok = true;
    // A dump may span several datagrams with several messages each. Only NLMSG_DONE completes it;
    // a failed receive or an error message makes the whole answer unusable.
    while (!done && ok) {
        ssize_t length = recv(fd, buffer, sizeof buffer, 0);
        if (length <= 0) {
            ok = false;
            break;
        }
        for (nlmsghdr *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, static_cast<unsigned>(length));
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                ok = false;
                break;
            }
            const inet_diag_msg *socketInfo = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            // The request names no port, so listeners on other ports arrive too and are dropped
            // here.
            if (ntohs(socketInfo->id.idiag_sport) != aPort) continue;
            const uint32_t *address = socketInfo->id.idiag_src;
            const bool reachable =
                aFamily == AF_INET
                    ? (address[0] == loopback || address[0] == 0)
                    : (address[0] == 0 && address[1] == 0 &&
                       ((address[2] == 0 && address[3] == 0) || (address[2] == mapped && (address[3] == loopback || address[3] == 0))));
            if (!reachable) continue;
            // aOwn only falls and aFound only rises, so the IPv4 and IPv6 calls build up one
            // verdict in the same variables.
            if (socketInfo->idiag_uid != ownUid) aOwn = false;
            else aFound = true;
        }
    }
    return ok;
}

// Asks the kernel which socket a connection to 127.0.0.1:aPort would reach now (the same
// lookup an incoming connection gets, dual-stack listeners included): false when it cannot
// answer. aListener: there is one; aOurs: it belongs to this user.
bool askWhoWouldAccept(int aFd, uint16_t aPort, bool &aListener, bool &aOurs)
{
    inet_diag_req_v2 request{};
    request.sdiag_family = AF_INET;
    request.idiag_states = ~0u;
    request.id.idiag_sport = htons(aPort);
    request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    // No cookie is known beforehand; this value tells the kernel to match by address and port
    // alone.
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (!sendDiagnosticsRequest(aFd, request, 0)) return false;
    alignas(nlmsghdr) char buffer[4096];
    const ssize_t length = recv(aFd, buffer, sizeof buffer, 0);
    const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(buffer);
    if (length <= 0 || !NLMSG_OK(header, static_cast<unsigned>(length))) return false;
    if (header->nlmsg_type == NLMSG_ERROR) {
        const nlmsgerr *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
        // ENOENT is a full answer: no such socket. Other errors mean the question stayed open, and
        // the caller turns to the next method.
        if (error->error != -ENOENT) return false;
        aListener = false;
        return true;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;
    const inet_diag_msg *socketInfo = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
    // A socket found in another state does not count as a listener.
    aListener = socketInfo->idiag_state == 10;  // TCP_LISTEN
    aOurs = socketInfo->idiag_uid == getuid();
    return true;
}

// One diagnostics socket per thread, made at first use.
class DiagnosticsSocket {
public:
    // A failed call leaves -1 in fd, which users of the object test before asking.
    DiagnosticsSocket() : fd(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~DiagnosticsSocket()
    {
        if (fd >= 0) close(fd);
    }
    DiagnosticsSocket(const DiagnosticsSocket &) = delete;
    DiagnosticsSocket &operator=(const DiagnosticsSocket &) = delete;
    // A socket left with unread answers after a failure is made anew.
    void reset()
    {
        if (fd >= 0) close(fd);
        fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    }
    int fd;
};

}  // namespace

bool loopbackPeerIsOurs(uint16_t aLocalPort, uint16_t aPeerPort)
{
    char local[16], remote[16];
    // The peer's own row is wanted, so the ends are swapped: its local port is aPeerPort, its
    // remote port aLocalPort. Port 8080 is written as "0100007F:1F90". Without such a row, or
    // without the table, the answer is false.
    std::snprintf(local, sizeof local, "0100007F:%04X", aPeerPort);
    std::snprintf(remote, sizeof remote, "0100007F:%04X", aLocalPort);
    bool ours = false;
    scanTable("/proc/net/tcp", [&](const SocketRow &aRow) {
        if (upper(aRow.local) != local || upper(aRow.remote) != remote) return true;
        ours = aRow.uid == getuid();
        return false;
    });
    return ours;
}

bool loopbackListenerIsOurs(uint16_t aPort)
{
    thread_local DiagnosticsSocket diagnostics;
    bool listener = false, ours = false;
    // A definite answer is final, even a negative one; the slower ways are for a kernel that could
    // not answer.
    if (diagnostics.fd >= 0 && askWhoWouldAccept(diagnostics.fd, aPort, listener, ours)) return listener && ours;
    // The dump would otherwise read an answer left over from the first question as its own.
    diagnostics.reset();
    // Every reachable listener then.
    bool own = true, found = false;
    // Both families must answer. There has to be at least one reachable listener and none of
    // another user.
    if (diagnostics.fd >= 0 && askListeners(diagnostics.fd, AF_INET, aPort, own, found) &&
        askListeners(diagnostics.fd, AF_INET6, aPort, own, found))
        return own && found;
    diagnostics.reset();
    // A dump that broke off may already have raised found, so the tables start from a clean value.
    found = false;
    // 127.0.0.1 and 0.0.0.0; ::, ::ffff:127.0.0.1 and ::ffff:0.0.0.0 (words in host order).
    if (!scanListeners("/proc/net/tcp", aPort, {"0100007F", "00000000"}, found)) return false;
    if (!scanListeners("/proc/net/tcp6", aPort,
                       {"00000000000000000000000000000000", "0000000000000000FFFF00000100007F",
                        "0000000000000000FFFF000000000000"},
                       found))
        return false;
    return found;
}

HTTPHeader::HTTPHeader(const std::map<std::string, std::string> &aFields)
{
    // Of two names that differ only in case, emplace keeps the one the map lists first, while the
    // text constructor keeps the last.
    for (const auto &field : aFields) fFields.emplace(upper(field.first), field.second);
}

HTTPHeader::HTTPHeader(const std::string &aText)
{
    // Lines are gathered before they are split into fields, because a field may continue on the
    // next line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < aText.size()) {
        std::size_t end = aText.find('\n', start);
        if (end == std::string::npos) end = aText.size();
        std::string piece = aText.substr(start, end - start);
        start = end + 1;
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        if (piece.empty()) continue;
        // A leading blank marks a continuation: "A: 1" followed by " 2" becomes "A: 1 2".
        if ((piece[0] == ' ' || piece[0] == '\t') && !lines.empty()) lines.back() += piece;
        else lines.push_back(piece);
    }
    for (const std::string &line : lines) {
        // The first colon separates, so "Host: a:80" has the value "a:80". Fields without a name
        // or a value are dropped and later look the same as missing ones.
        const std::size_t colon = line.find(':');
        const std::string name = upper(trimmed(line.substr(0, colon)));
        const std::string value = colon == std::string::npos ? std::string() : trimmed(line.substr(colon + 1));
        if (name.empty() || value.empty()) continue;
        fFields[name] = value;
    }
}

const std::string &HTTPHeader::get(const std::string &aName) const
{
    const auto it = fFields.find(upper(aName));
    // A missing name refers to fEmpty, not to a temporary, so the returned reference does not
    // dangle.
    return it == fFields.end() ? fEmpty : it->second;
}

HTTPClient::HTTPClient(const std::string &aHost, const std::string &aPort, const std::string &aPath)
    : fHost(aHost), fPort(aPort), fPath(aPath)
{
}

void HTTPClient::setExchangeTimeout(int aMilliseconds)
{
    // Zero or a negative number restores the default of 30 seconds.
    sExchangeTimeout = aMilliseconds > 0 ? aMilliseconds : 30000;
}

int HTTPClient::exchangeTimeout()
{
    return sExchangeTimeout;
}

bool HTTPClient::send(const HTTPHeader &aRequest, std::istream &aBody, HTTPHeader &aResponse,
                      std::ostream &aResponseBody) const
{
    // Only the loopback address, only a listener of our own user.
    uint16_t port = 0;
    if ((fHost != "127.0.0.1" && fHost != "localhost") || !parsePort(fPort, port)) {
        diagnostic("Exception: resolve: not a loopback peer\n");
        return false;
    }
    bool safe = safeLineText(fPath) && safeLineText(fHost) && safeLineText(fPort);
    // A colon within a name would move the border between name and value for the receiver.
    for (const auto &field : aRequest.fields())
        safe = safe && safeLineText(field.first) && safeLineText(field.second) && field.first.find(':') == std::string::npos;
    if (!safe) {
        diagnostic("Exception: write: line break or NUL in the request refused\n");
        return false;
    }
    // Asked before connecting, so a refused listener gets no byte of the request.
    if (!loopbackListenerIsOurs(port)) {
        diagnostic("Exception: connect: the listener on 127.0.0.1:" + fPort + " is not this user's\n");
        return false;
    }

    std::string request = "GET " + fPath + " HTTP/1.0\r\nHost: " + fHost + ":" + fPort + "\r\n";
    for (const auto &field : aRequest.fields()) request += field.first + ": " + field.second + "\r\n";
    // HTTPHeader stores names in upper case, hence the spelling of the key.
    if (aRequest.fields().find("ACCEPT") == aRequest.fields().end()) request += "Accept: */*\r\n";
    // The body: from the stream's position to its end.
    std::string body;
    // The last, short block makes read fail but still delivers bytes, which gcount reveals: 5000
    // bytes arrive as 2048, 2048 and 904.
    char block[2048];
    while (aBody.read(block, sizeof block) || aBody.gcount() > 0) body.append(block, static_cast<std::size_t>(aBody.gcount()));
    request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    request += body;

    // The time starts once the request is complete; connecting, writing and reading all draw on
    // it.
    Connection connection(Clock::now() + std::chrono::milliseconds(sExchangeTimeout.load()));
    if (!connection.open(port) || !connection.writeAll(request)) {
        diagnostic("Exception: " + connection.error + "\n");
        return false;
    }

    // The header block, bounded.
    std::string received;
    std::vector<char> buffer(64 * 1024);
    std::size_t blockEnd = std::string::npos;
    bool ended = false;
    // The whole text is searched after each read, so an end mark split over two reads is still
    // found. What follows the mark is the start of the body.
    while ((blockEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > kMaxHeaderBytes) {
            diagnostic("Exception: read_until: header block over 64 KiB\n");
            return false;
        }
        const ssize_t n = connection.readSome(buffer.data(), buffer.size(), "read_until");
        if (n < 0) {
            diagnostic("Exception: " + connection.error + "\n");
            return false;
        }
        if (n == 0) {
            // An early end is not judged yet: if a status line came, a status other than 200 is
            // still reported as such.
            ended = true;
            break;
        }
        received.append(buffer.data(), static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = received.find("\r\n");
    if (lineEnd == std::string::npos || (blockEnd != std::string::npos && lineEnd > blockEnd)) {
        diagnostic(ended ? "Exception: read_until: End of file\n" : "Invalid response\n");
        return false;
    }
    // One read can carry the block past the limit together with its end mark, which ends the loop
    // before its own size test.
    if (blockEnd > kMaxHeaderBytes && blockEnd != std::string::npos) {
        diagnostic("Exception: read_until: header block over 64 KiB\n");
        return false;
    }

    // Status line: version token, status number, reason.
    const std::string statusLine = received.substr(0, lineEnd);
    const std::size_t versionEnd = statusLine.find_first_of(" \t");
    const std::string version = statusLine.substr(0, versionEnd);
    // "HTTP/1.0 200 OK" gives the version "HTTP/1.0" and the status 200. Stopping at nine digits
    // keeps the number within an unsigned long.
    std::size_t at = versionEnd == std::string::npos ? statusLine.size() : statusLine.find_first_not_of(" \t", versionEnd);
    if (at == std::string::npos) at = statusLine.size();
    unsigned long status = 0;
    std::size_t digits = 0;
    for (; at < statusLine.size() && statusLine[at] >= '0' && statusLine[at] <= '9' && digits < 9; ++at, ++digits)
        status = status * 10 + static_cast<unsigned long>(statusLine[at] - '0');
    if (digits == 0 || version.compare(0, 5, "HTTP/") != 0) {
        diagnostic("Invalid response\n");
        return false;
    }
    // Filled before the status is tested, so the caller gets the fields of an error reply as well.
    // The range keeps the line break of the last field and has length 0 when no field follows the
    // status line.
    if (blockEnd != std::string::npos) aResponse = HTTPHeader(received.substr(lineEnd + 2, blockEnd + 2 - (lineEnd + 2)));
    if (status != 200) {
        diagnostic("Response returned with status code " + std::to_string(status) + "\n");
        return false;
    }
    if (blockEnd == std::string::npos) {
        diagnostic("Exception: read_until: End of file\n");
        return false;
    }

    // A missing, zero or negative length means an empty body, and bytes beyond the stated length
    // are not passed on.
    const int64_t length = leadingNumber(aResponse.get("Content-Length"), static_cast<int64_t>(kMaxBodyBytes));
    if (length > static_cast<int64_t>(kMaxBodyBytes)) {
        diagnostic("Exception: read: body over 64 MiB\n");
        return false;
    }
    uint64_t left = length > 0 ? static_cast<uint64_t>(length) : 0;
    // Body bytes may have come with the header. With blockEnd at 96, 150 bytes received and a
    // length of 200, 50 are taken from here and 150 remain to be read.
    const std::size_t early = std::min<uint64_t>(left, received.size() - (blockEnd + 4));
    aResponseBody.write(received.data() + blockEnd + 4, static_cast<std::streamsize>(early));
    left -= early;
    while (left > 0) {
        const ssize_t n = connection.readSome(buffer.data(), std::min<uint64_t>(left, buffer.size()), "read");
        // The stream ending before left reaches 0 is a failure, though the bytes already written
        // stay in aResponseBody.
        if (n <= 0) {
            diagnostic("Exception: " + (n == 0 ? std::string("read: End of file") : connection.error) + "\n");
            return false;
        }
        aResponseBody.write(buffer.data(), n);
        left -= static_cast<uint64_t>(n);
    }
    return true;
}

bool HTTPClient::send(const HTTPHeader &aRequest, HTTPHeader &aResponse) const
{
    std::istringstream body;
    // The body is counted, not kept.
    class Discard : public std::streambuf {
    protected:
        // Both overrides report the characters as taken; any other answer would put the stream
        // into a failed state.
        int overflow(int aChar) override { return aChar == EOF ? 0 : aChar; }
        std::streamsize xsputn(const char *, std::streamsize aCount) override { return aCount; }
    } discard;
    std::ostream sink(&discard);
    return send(aRequest, body, aResponse, sink);
}

bool HTTPClient::callApi(const std::string &aApi, const std::vector<std::string> &aArguments,
                         HTTPHeader &aResponse) const
{
    std::map<std::string, std::string> fields{{"API", aApi}};
    // Numbering starts at 1, and HTTPHeader raises the names: two arguments go out as ARG1 and
    // ARG2 beside API.
    for (std::size_t i = 0; i < aArguments.size(); ++i) fields["arg" + std::to_string(i + 1)] = aArguments[i];
    // A separate object keeps the caller's aResponse unchanged when the exchange fails.
    HTTPHeader response;
    if (!send(HTTPHeader(fields), response)) return false;
    aResponse = response;
    // False can thus also mean that the exchange worked but the status field was not exactly
    // "true"; aResponse is filled in that case.
    return aResponse.get("status") == "true";
}

bool HTTPClient::callApi(const std::string &aApi, const std::vector<std::string> &aArguments) const
{
    HTTPHeader response;
    return callApi(aApi, aArguments, response);
}

}  // namespace Ovw
