// The previewer's HTTP/1.0 client (Ovw::HTTPClient) beside a minimal blocking POSIX client,
// both against the render server's stand-in (<e2e-app>/server/Server_Vesk4) on a free
// loopback port, in one run: 1,000 small exchanges (ServerStatus) and 20 bodies of 8 MiB.
// The targets: the client within 1.5 times the POSIX client's time, bodies at 200 MB/s or more.
#include <benchmark/benchmark.h>

#include "HTTPClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Both kinds of exchange are timed against one server process, started by the first benchmark that
// asks standin() for its port and killed when the program's statics are destroyed. The client side
// goes through callApi() or send(), with a Counter swallowing the bodies. The plain side builds
// its request once with rawRequest() and hands it to posixExchange() for every exchange. The
// listener check is also timed alone, which shows its share of a client exchange.
extern char **environ;

namespace {

constexpr int kSmallExchanges = 1000;
constexpr int kBodies = 20;
constexpr std::size_t kBodyBytes = 8u << 20;

std::string programFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink() writes no terminating zero, so the text is built from the returned length. On
    // failure the server is looked for below the working directory.
    if (n <= 0) return ".";
    std::string text(path, static_cast<std::size_t>(n));
    return text.substr(0, text.rfind('/'));
}

uint16_t freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The stand-in for the whole run.
class Standin {
public:
    Standin() : port(std::to_string(freePort()))
    {
        const std::string program = programFolder() + "/server/Server_Vesk4";
        std::vector<std::string> args{program, "127.0.0.1", port, "/Vesk4"};
        std::vector<char *> argv;
        // These pointers lead into the strings of args, so args must stay unchanged and alive
        // until posix_spawn() has returned.
        for (std::string &arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        // The child gets this process's environment, so the settings must be in place before the
        // spawn; values from the caller's shell would otherwise reach the server.
        unsetenv("STANDIN_LOG");
        unsetenv("STANDIN_MODE");
        setenv("STANDIN_TTL", "3600", 1);
        // posix_spawn() returns an error number instead of setting errno. A pid of 0 then stands
        // for no child, which ends the wait below at once.
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pid && !Ovw::loopbackListenerIsOurs(static_cast<uint16_t>(std::stoi(port))) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Standin()
    {
        // kill() with pid 0 would signal this program's own process group, hence the test.
        // waitpid() reaps the killed child.
        if (pid) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = 0;
    std::string port;
};

Standin &standin()
{
    static Standin instance;
    return instance;
}

// The peer: one blocking connection, the request written at once, everything read to the end.
std::size_t posixExchange(uint16_t aPort, const std::string &aRequest, std::vector<char> &aBuffer)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::size_t total = 0;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        write(fd, aRequest.data(), aRequest.size()) == static_cast<ssize_t>(aRequest.size())) {
        // The request asks for the connection to be closed, so the end of the stream marks the end
        // of the reply. Each read overwrites the buffer; the total includes the response header,
        // and 0 means that nothing was exchanged.
        for (ssize_t n; (n = read(fd, aBuffer.data(), aBuffer.size())) > 0;) total += static_cast<std::size_t>(n);
    }
    close(fd);
    return total;
}

// aFields must be whole header lines, each with its own line end, because the Accept line follows
// directly.
std::string rawRequest(const std::string &aPort, const std::string &aFields)
{
    return "GET /vesk_request HTTP/1.0\r\nHost: 127.0.0.1:" + aPort + "\r\n" + aFields +
           "Accept: */*\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Counts the body bytes, keeps none.
class Counter : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    // EOF as argument carries no character, so 0 reports success without counting. With no put
    // area set, single characters arrive here and blocks in xsputn().
    int overflow(int aChar) override { return aChar == EOF ? 0 : (++count, aChar); }
    std::streamsize xsputn(const char *, std::streamsize aCount) override
    {
        count += static_cast<std::size_t>(aCount);
        return aCount;
    }
};

void BM_ClientSmallExchanges(benchmark::State &state)
{
    const Ovw::HTTPClient client("127.0.0.1", standin().port, "/vesk_request");
    for (auto _ : state)
        for (int i = 0; i < kSmallExchanges; ++i)
            if (!client.callApi("ServerStatus", {})) state.SkipWithError("exchange failed");
    // One iteration is 1,000 exchanges, so 3 iterations report 3,000 items.
    state.SetItemsProcessed(state.iterations() * kSmallExchanges);
}

void BM_PosixSmallExchanges(benchmark::State &state)
{
    const uint16_t port = static_cast<uint16_t>(std::stoi(standin().port));
    const std::string request = rawRequest(standin().port, "API: ServerStatus\r\n");
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state)
        for (int i = 0; i < kSmallExchanges; ++i)
            if (posixExchange(port, request, buffer) == 0) state.SkipWithError("exchange failed");
    state.SetItemsProcessed(state.iterations() * kSmallExchanges);
}

void BM_ClientBodies(benchmark::State &state)
{
    const Ovw::HTTPClient client("127.0.0.1", standin().port, "/vesk_request");
    const Ovw::HTTPHeader request(
        std::map<std::string, std::string>{{"API", "payload"}, {"ARG1", std::to_string(kBodyBytes)}});
    for (auto _ : state)
        for (int i = 0; i < kBodies; ++i) {
            std::istringstream body;
            Ovw::HTTPHeader response;
            Counter counter;
            std::ostream out(&counter);
            // Only the body reaches the counter, so its size must match exactly: 8u << 20 is
            // 8,388,608 bytes.
            if (!client.send(request, body, response, out) || counter.count != kBodyBytes)
                state.SkipWithError("body missing");
        }
    state.SetBytesProcessed(state.iterations() * kBodies * static_cast<int64_t>(kBodyBytes));
}

void BM_PosixBodies(benchmark::State &state)
{
    const uint16_t port = static_cast<uint16_t>(std::stoi(standin().port));
    const std::string request = rawRequest(standin().port, "API: payload\r\nARG1: " + std::to_string(kBodyBytes) + "\r\n");
    // With 64 KiB per read, a body of 8 MiB takes at least 128 reads.
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state)
        for (int i = 0; i < kBodies; ++i)
            if (posixExchange(port, request, buffer) < kBodyBytes) state.SkipWithError("body missing");
    state.SetBytesProcessed(state.iterations() * kBodies * static_cast<int64_t>(kBodyBytes));
}

// The listener check alone, made before every exchange.
void BM_ListenerCheck(benchmark::State &state)
{
    const uint16_t port = static_cast<uint16_t>(std::stoi(standin().port));
    for (auto _ : state) benchmark::DoNotOptimize(Ovw::loopbackListenerIsOurs(port));
}

}  // namespace

BENCHMARK(BM_ListenerCheck)->Unit(benchmark::kMicrosecond);
// Wall time counts here, since much of an exchange is spent waiting for the server process, which
// this process's CPU time leaves out.
BENCHMARK(BM_ClientSmallExchanges)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosixSmallExchanges)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientBodies)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosixBodies)->Unit(benchmark::kMillisecond)->UseRealTime();
