/*
 * Builds absolute paths through one helper that uses the error-code calls of Boost.Filesystem; a
 * library lookup tries lib first and otherwise returns the Win32 path without checking that it
 * exists.
 */
#include "ReaderFiles.h"

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace {

// Canonical when it can be made, else absolute.
std::string canonicalOrAbsolute(const fs::path &aPath)
{
    boost::system::error_code error;
    const fs::path canonical = fs::canonical(aPath, error);
    if (!error) return canonical.string();
    const fs::path absolute = fs::absolute(aPath, fs::current_path(error));
    return absolute.string();
}

const fs::path &initialFolder()
{
    // Kept for the life of the process, so a later change of the current folder moves
    // win32LibraryFolder but not this.
    static const fs::path folder = [] {
        boost::system::error_code error;
        return fs::current_path(error);
    }();
    return folder;
}

}  // namespace

std::string ReaderFiles::temporaryFolder()
{
    boost::system::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    return canonicalOrAbsolute(error ? fs::path("/tmp") : folder);
}

std::string ReaderFiles::win32LibraryFolder()
{
    return canonicalOrAbsolute(fs::path("lib") / "Win32");
}

std::string ReaderFiles::resolveLibraryPath(const std::string &aRelative)
{
    const fs::path candidate = initialFolder() / "lib" / aRelative;
    boost::system::error_code error;
    // symlink_status does not follow links, so a dangling link counts as there; canonical then
    // fails and the absolute path is returned.
    if (fs::exists(fs::symlink_status(candidate, error))) return canonicalOrAbsolute(candidate);
    return win32LibraryFolder() + "/" + aRelative;
}

QString ReaderFiles::resolveLibraryPath(const QString &aRelative)
{
    return QString::fromStdString(resolveLibraryPath(aRelative.toStdString()));
}
