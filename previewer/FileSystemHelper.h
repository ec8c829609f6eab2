// The previewer's file helpers: the program's folder, the temporary folder, a file's suffix
// and writing bytes to a file.
#ifndef PREVIEWER_FILESYSTEMHELPER_H
#define PREVIEWER_FILESYSTEMHELPER_H

#include <QByteArray>
#include <QString>

#include <string>

class FileSystemHelper {
public:
    // Forward slashes, no trailing separator, UTF-8.
    static std::string applicationDirectory();
    // APPLICATION_TMP_DIR, TMP, TEMP, else the system's temporary folder; native separators
    // and one trailing separator; neither created nor checked.
    static std::string tempDirectory();
    // After the last dot of the file name, case kept; empty without a dot.
    static std::string fileSuffix(const std::string &aPath);
    // False, touching nothing, for empty data or an empty path; true after a write attempt.
    static bool writeByteArrayToFile(const QString &aPath, const QByteArray &aData);
};

// A folder of this process only (0700), made on first use and removed at exit; empty when
// it cannot be made. Forward slashes, no trailing separator.
std::string previewerPrivateFolder();

#endif
