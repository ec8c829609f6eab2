/*
 * Works out the folders the previewer uses and writes byte arrays to disk. The private folder is
 * built under the temporary folder: the first request creates it, stores its path and registers
 * its removal at exit, and later requests return the stored path. That path is the state shared by
 * the creating and the removing function.
 */
#include "FileSystemHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <vector>

#include <sys/stat.h>

namespace {

std::string &privateFolder()
{
    // Allocated once and never freed, so the string still exists when the exit handler reads it.
    static std::string *folder = new std::string();
    return *folder;
}

void removePrivateFolder()
{
    if (!privateFolder().empty()) QDir(QString::fromUtf8(privateFolder().c_str())).removeRecursively();
}

}  // namespace

std::string previewerPrivateFolder()
{
    std::string &folder = privateFolder();
    if (!folder.empty()) return folder;
    std::string pattern = FileSystemHelper::tempDirectory();
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += "folimor-preview-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable copy ending in a null byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return std::string();
    chmod(buffer.data(), 0700);
    folder = buffer.data();
    // Reached only once the folder exists; after a failed mkdtemp the path stays empty and the
    // next call tries again.
    std::atexit(removePrivateFolder);
    return folder;
}

std::string FileSystemHelper::applicationDirectory()
{
    return QCoreApplication::applicationDirPath().toUtf8().toStdString();
}

std::string FileSystemHelper::tempDirectory()
{
    QString folder;
    for (const char *name : {"APPLICATION_TMP_DIR", "TMP", "TEMP"}) {
        if (qEnvironmentVariableIsSet(name)) {
            folder = QString::fromLocal8Bit(qgetenv(name));
            break;
        }
    }
    // The fallback of the platform this was written for names no folder here.
    if (folder.isNull() || folder == QLatin1String("C:\\Temp")) folder = QDir::tempPath();
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

std::string FileSystemHelper::fileSuffix(const std::string &aPath)
{
    const QString name = QFileInfo(QString::fromUtf8(aPath.c_str(), static_cast<int>(aPath.size()))).fileName();
    // "a.tar.GZ" gives "GZ", "name." gives an empty string.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return std::string();
    return name.mid(dot + 1).toUtf8().toStdString();
}

bool FileSystemHelper::writeByteArrayToFile(const QString &aPath, const QByteArray &aData)
{
    if (aData.isEmpty() || aPath.isEmpty()) return false;
    QFile file(aPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(aData);
        file.flush();
        file.close();
    }
    qDebug() << "File name: " << aPath;
    return true;
}
