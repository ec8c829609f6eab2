// Test helper: a fresh temporary folder removed with everything in it.
#ifndef QUORSDK_TESTS_STORAGETEMPDIR_H
#define QUORSDK_TESTS_STORAGETEMPDIR_H

#include <cstdio>
#include <string>

#include <boost/filesystem.hpp>

namespace storage_test {

class TempDir {
public:
    TempDir()
    {
        m_path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("storage-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string &name) const { return (m_path / name).string(); }
    std::string path() const { return m_path.string(); }

    static void write(const std::string &path, const std::string &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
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
    boost::filesystem::path m_path;
};

}  // namespace storage_test

#endif
