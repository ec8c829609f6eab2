/*
 * Builds short texts from the system release, the clock, the unique-name generator and an integer.
 */
#include "TomeStrings.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <ctime>

#include "PathUtil.h"

namespace tomecore {

std::string osVersionText()
{
    long major = 0, minor = 0;
    struct utsname name;
    if (uname(&name) == 0) {
        char *end = nullptr;
        major = std::strtol(name.release, &end, 10);
        // A release of "6.1.7601" stops the first parse at the dot, giving 6, then 1; without that
        // dot minor stays 0.
        if (end && *end == '.') minor = std::strtol(end + 1, nullptr, 10);
    }
    return "w" + std::to_string(major) + "." + std::to_string(minor);
}

std::string currentTimeText()
{
    return std::to_string(static_cast<long long>(std::time(nullptr)));
}

std::string newUuidText()
{
    std::string uuid;
    if (pathutil::generateUniqueName(uuid) != 0) uuid.clear();
    return uuid;
}

std::string decimalText(uint64_t aValue)
{
    return std::to_string(aValue);
}

}  // namespace tomecore
