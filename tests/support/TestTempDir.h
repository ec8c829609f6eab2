// Test support: a fresh temporary folder removed with everything in it, and whole-file
// reads and writes.
#ifndef FOLIMOR_TEST_SUPPORT_TESTTEMPDIR_H
#define FOLIMOR_TEST_SUPPORT_TESTTEMPDIR_H

#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

namespace folimor_test {

class TempDir {
public:
    // The folder's name starts with the prefix.
    explicit TempDir(const std::string &prefix = "folimor")
    {
        m_path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path(prefix + "-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return (m_path / name).string(); }
    std::string path() const { return m_path.string(); }

    // False when the file cannot be written completely.
    static bool write(const std::string &path, const std::string &bytes)
    {
        return writeBytes(path, bytes.data(), bytes.size());
    }
    static bool write(const std::string &path, const std::vector<unsigned char> &bytes)
    {
        return writeBytes(path, bytes.data(), bytes.size());
    }
    // The file's bytes; empty when it cannot be opened.
    static std::string read(const std::string &path)
    {
        std::string out;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return out;
        char b[256];
        for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) out.append(b, n);
        std::fclose(f);
        return out;
    }

private:
    static bool writeBytes(const std::string &path, const void *bytes, std::size_t size)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = std::fwrite(bytes, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

    boost::filesystem::path m_path;
};

}  // namespace folimor_test

#endif
