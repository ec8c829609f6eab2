/*
 * Reads system and process memory figures from the Linux /proc files and names the current thread.
 * Nothing is cached: each call opens the file again, so figures combined in one result come from
 * slightly different moments. A figure that cannot be read is 0, which the MemoryFigures functions
 * take as unknown.
 */
#include <Vesk/Feature/MemoryInfo.h>
#include <Vesk/Feature/ThreadInfo.h>

#include "MemoryFigures.h"

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace Vesk {
namespace Feature {

namespace {

// A "Name:  value kB" line of /proc/meminfo in bytes; 0 when it cannot be read.
int64_t meminfoBytes(char const* key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    // The colon ends the name, so a key cannot match a longer one that merely begins with it.
    std::string const prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::istringstream fields(line.substr(prefix.size()));
        long long kib = 0;
        // The value is in units of 1024 bytes: "MemTotal:  2048 kB" gives 2097152.
        if (fields >> kib && kib > 0)
            return static_cast<int64_t>(kib) * 1024;
        return 0;
    }
    return 0;
}

} // namespace

int64_t MemoryInfo::getTotalMemorySize() { return meminfoBytes("MemTotal"); }

// MemAvailable also counts memory the kernel can reclaim, so it is usually larger than MemFree.
int64_t MemoryInfo::getFreeMemorySize() { return meminfoBytes("MemAvailable"); }

int64_t MemoryInfo::getUsedMemorySize() { return MemoryFigures::used(getTotalMemorySize(), getFreeMemorySize()); }

int64_t MemoryInfo::getProcessMemoryUsage()
{
    std::ifstream in("/proc/self/statm");
    // The first two fields of statm are total and resident size, both in pages; the first is read
    // just to reach the second.
    long long pages = 0, resident = 0;
    if (!(in >> pages >> resident) || resident < 0)
        return 0;
    long const pageSize = sysconf(_SC_PAGESIZE);
    return static_cast<int64_t>(resident) * (pageSize > 0 ? pageSize : 4096);
}

double MemoryInfo::getMemoryUsagePercentage()
{
    return MemoryFigures::usage(getTotalMemorySize(), getUsedMemorySize());
}

boost::shared_ptr<std::string> MemoryInfo::getMemoryStatsOverview()
{
    return boost::make_shared<std::string>(
        MemoryFigures::overview(getTotalMemorySize(), getFreeMemorySize(), getProcessMemoryUsage()));
}

void ThreadInfo::setCurrentThreadName(char const* name)
{
    if (!name)
        return;
    // The kernel keeps 15 bytes and a terminating zero; longer names are refused, so cut them.
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    // strncpy adds no terminator when the name fills the space it was given.
    cut[sizeof cut - 1] = '\0';
    pthread_setname_np(pthread_self(), cut);
}

} // namespace Feature
} // namespace Vesk
