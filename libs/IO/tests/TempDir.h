// Test helper: a private temporary folder, removed with its content at the end.
#ifndef QUORSDK_TESTS_TEMPDIR_H
#define QUORSDK_TESTS_TEMPDIR_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quorsdk_test {

struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char pattern[] = "/tmp/folimor-sdk-XXXXXX";
        const char *made = mkdtemp(pattern);
        // An empty path marks a folder that could not be made, and the destructor then removes
        // nothing.
        path = made ? made : "";
    }
    ~TempDir()
    {
        // With an error code, a failed removal is reported in ec instead of thrown out of the
        // destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

inline std::vector<unsigned char> pattern(std::size_t n, unsigned seed = 1)
{
    std::vector<unsigned char> bytes(n);
    // The i >> 8 term keeps blocks of 256 bytes from being equal: with seed 1, byte 0 is 7 and
    // byte 256 is 8.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

inline bool writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that it also happens after a short write. Its result counts because
    // buffered bytes may fail to reach the file only then.
    return std::fclose(f) == 0 && ok;
}

inline std::vector<unsigned char> readFile(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace quorsdk_test

#endif
