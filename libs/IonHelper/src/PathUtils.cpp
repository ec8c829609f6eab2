/*
 * Splits and joins paths and writes them with backslashes. Both functions measure the parts first
 * and write to the caller's buffers only when everything fits, so a refused call leaves them
 * unchanged.
 */
#include "PathUtils.h"

#include <cstring>

namespace quorsdk {

namespace {

constexpr std::size_t kMaxPathLength = kPathBufferSize - 1;

void slashesToBackslashes(char *text)
{
    for (; *text; ++text)
        if (*text == '/') *text = '\\';
}

}  // namespace

bool splitPath(const char *path, char *folder, char *name)
{
    if (!path || !folder || !name) return false;
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    // The later separator counts, whichever kind it is: "a/b\c" splits into "a\b" and "c".
    const char *separator = slash > backslash ? slash : backslash;
    std::size_t length = std::strlen(path);
    std::size_t folderLength = separator ? static_cast<std::size_t>(separator - path) : 0;
    const char *nameStart = separator ? separator + 1 : path;
    std::size_t nameLength = length - static_cast<std::size_t>(nameStart - path);
    if (folderLength > kMaxPathLength || nameLength > kMaxPathLength) return false;
    std::memcpy(folder, path, folderLength);
    folder[folderLength] = '\0';
    std::memcpy(name, nameStart, nameLength);
    name[nameLength] = '\0';
    slashesToBackslashes(folder);
    return true;
}

char *joinPath(char *out, const char *folder, const char *name)
{
    if (!out || !folder) return nullptr;
    // Besides naming the current folder, this ensures there is a last character to look at below.
    if (!*folder) folder = ".";
    std::size_t folderLength = std::strlen(folder);
    if (folderLength >= kMaxPathLength) return nullptr;
    bool separator = false;
    if (name) {
        // Exactly one backslash is kept where the parts meet: "a\" with "\b" drops one, "a" with
        // "b" gains one, and both give "a\b".
        if (folder[folderLength - 1] == '\\') {
            if (*name == '\\') ++name;
        } else if (*name != '\\') {
            separator = true;
        }
    }
    std::size_t nameLength = name ? std::strlen(name) : 0;
    if (folderLength + (separator ? 1 : 0) + nameLength > kMaxPathLength) return nullptr;
    char *end = out;
    std::memcpy(end, folder, folderLength);
    end += folderLength;
    if (separator) *end++ = '\\';
    // memcpy must not get a null pointer even for zero bytes, so a null name is replaced by an
    // empty string.
    std::memcpy(end, name ? name : "", nameLength);
    end[nameLength] = '\0';
    slashesToBackslashes(out);
    return out;
}

}  // namespace quorsdk
