// Test helper: a fresh temporary folder removed with everything in it.
#ifndef IONSDKUTILS_TESTS_TEMPDIR_H
#define IONSDKUTILS_TESTS_TEMPDIR_H

#include <string>

#include <boost/filesystem.hpp>

class TempDir {
public:
    TempDir()
    {
        // Each % becomes a random hex digit, so test runs at the same time get separate folders.
        m_path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("ionsdkutils-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        boost::system::error_code ec;
        // The error_code form does not throw, which matters in a destructor; a folder that cannot
        // be removed is left behind.
        boost::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string &name) const { return (m_path / name).string(); }
    std::string path() const { return m_path.string(); }

private:
    boost::filesystem::path m_path;
};

#endif
