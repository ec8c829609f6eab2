#pragma once

// The names of the process's threads, as the system shows them (15 characters at most), and
// the reports of the exit tests.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

// How many threads have the name. A thread that was just joined can still be listed for a
// moment, so a count above zero is read again for up to a second.
inline int countThreadsNamed(std::string const& wanted)
{
    int count = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        count = 0;
        for (std::string const& name : threadNames())
            count += name == wanted ? 1 : 0;
        if (count == 0)
            break;
        usleep(10000);
    }
    return count;
}

// Exit tests: where a death test's child writes what its exit left. The child runs the test body
// again and takes the parent's path from the environment.
inline std::string exitReportBase(char const* prefix)
{
    char const* const given = std::getenv("VESK_TEST_EXIT_REPORT");
    std::string const base = given ? given : ::testing::TempDir() + prefix + std::to_string(getpid());
    setenv("VESK_TEST_EXIT_REPORT", base.c_str(), 1);
    return base;
}

// The report's first line; the report is removed.
inline std::string takeExitReport(std::string const& path)
{
    std::string text;
    {
        std::ifstream written(path);
        std::getline(written, text);
    }
    std::remove(path.c_str());
    return text;
}
