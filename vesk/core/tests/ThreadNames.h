#pragma once

// The names of the process's threads, as the system shows them (15 characters at most).
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>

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
