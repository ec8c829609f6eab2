// Shared parts of the test stand-ins for the previewer's outside programs: the environment
// they obey (STANDIN_LOG, STANDIN_MODE, STANDIN_TTL), ending with their parent, a request log
// and 24-bit BMP pictures.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace standin {

inline std::string env(const char *aName, const std::string &aDefault = std::string())
{
    const char *value = std::getenv(aName);
    return value ? std::string(value) : aDefault;
}

// "mode" or "mode:API" (the mode only for that request).
inline bool modeIs(const std::string &aMode, const std::string &aApi = std::string())
{
    const std::string mode = env("STANDIN_MODE");
    if (mode == aMode) return true;
    return !aApi.empty() && mode == aMode + ":" + aApi;
}

// Dies with the parent and after STANDIN_TTL seconds (120 by default).
inline void bindLifetime()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(3);
    const int ttl = std::atoi(env("STANDIN_TTL", "120").c_str());
    signal(SIGALRM, [](int) { _exit(0); });
    alarm(ttl > 0 ? static_cast<unsigned>(ttl) : 120u);
    signal(SIGPIPE, SIG_IGN);
}

inline void logLine(const std::string &aLine)
{
    const std::string path = env("STANDIN_LOG");
    if (path.empty()) return;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = aLine + "\n";
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

inline void hangForever()
{
    for (;;) pause();
}

struct Rgb {
    uint8_t r, g, b;
};

// A 24-bit bottom-up BMP of a picture given row by row from the top.
inline std::string bmp(int aWidth, int aHeight, const std::vector<Rgb> &aPixels)
{
    const uint32_t stride = (static_cast<uint32_t>(aWidth) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * static_cast<uint32_t>(aHeight);
    std::string out(54 + dataSize, '\0');
    auto put32 = [&out](size_t aAt, uint32_t aValue) {
        for (int i = 0; i < 4; ++i) out[aAt + i] = static_cast<char>((aValue >> (8 * i)) & 0xff);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(aWidth));
    put32(22, static_cast<uint32_t>(aHeight));
    out[26] = 1;
    out[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < aHeight; ++y) {
        const size_t row = 54 + static_cast<size_t>(aHeight - 1 - y) * stride;
        for (int x = 0; x < aWidth; ++x) {
            const Rgb &p = aPixels[static_cast<size_t>(y) * aWidth + x];
            out[row + 3 * x] = static_cast<char>(p.b);
            out[row + 3 * x + 1] = static_cast<char>(p.g);
            out[row + 3 * x + 2] = static_cast<char>(p.r);
        }
    }
    return out;
}

}  // namespace standin
