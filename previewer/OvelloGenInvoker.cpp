/*
 * Runs the book generator through ExternalProcessInvoker and delivers its result. generate() works
 * out where the result will appear, clears the last outcome and calls run(); postProcess() then
 * checks the file and copies it to the target. The final outcome joins the finished signal's
 * status with the copied flag, so it relies on postProcess() having run before that signal.
 */
#include "OvelloGenInvoker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FileSystemHelper.h"

namespace {
const QString kTitle = QStringLiteral("Please wait while we generate your book...");
const QString kText = QStringLiteral("Generating Ovello book");
const char *const kProgram = "ovellogen.exe";

// Created on first use and never deleted, so it stays usable during static destruction.
QString &programFolder()
{
    static QString *folder = new QString();
    return *folder;
}

QString programFolderPath()
{
    if (!programFolder().isEmpty()) return programFolder();
    return QString::fromUtf8(FileSystemHelper::applicationDirectory().c_str()) + QStringLiteral("/lib");
}
}  // namespace

OvelloGenInvoker::OvelloGenInvoker() : ExternalProcessInvoker(kTitle, kText, true, true, false)
{
    // Connected in the constructor, ahead of a caller's own direct connections, which therefore
    // find succeeded() up to date.
    connect(this, &ExternalProcessInvoker::processFinished, this, [this](bool aStatus) { success = aStatus && copied; });
}

bool OvelloGenInvoker::generate(const QString &aInputPath, const QString &aOutputName, const QString &aTargetPath,
                                const QString &aOption)
{
    target = aTargetPath;
    const QFileInfo input(aInputPath);
    // The output name is taken relative to the input's folder: /books/a.src with the name a.out
    // gives /books/a.out.
    generated = QDir::toNativeSeparators(QFileInfo(input.absoluteDir(), aOutputName).absoluteFilePath());
    // Cleared before the run, so one that cannot start does not report the previous success.
    copied = false;
    success = false;

    QStringList list{QStringLiteral("-locale"), QStringLiteral("en")};
    if (!aOption.isEmpty()) list << QStringLiteral("-") + aOption;
    if (!aOutputName.isEmpty()) list << QStringLiteral("-o") << aOutputName;
    list << QDir::toNativeSeparators(aInputPath);
    setArguments(list);
    return run();
}

std::string OvelloGenInvoker::programDirectory()
{
    return QDir::toNativeSeparators(programFolderPath() + QLatin1Char('/')).toUtf8().toStdString();
}

QString OvelloGenInvoker::programPath()
{
    return QDir::toNativeSeparators(programFolderPath() + QLatin1Char('/') + QLatin1String(kProgram));
}

void OvelloGenInvoker::setProgramFolder(const QString &aFolder)
{
    programFolder() = aFolder;
}

std::string OvelloGenInvoker::programName()
{
    return kProgram;
}

// Stores its answer in copied as well as returning it, because the finished handler reads the
// field.
bool OvelloGenInvoker::postProcess()
{
    // Without a target the result stays where the program wrote it; it must be there.
    if (target.isEmpty()) return copied = QFileInfo(generated).isFile();
    // Checked before the target is touched, so a missing result leaves an existing target in
    // place.
    if (!QFileInfo(generated).isFile()) return copied = false;
    // QFile::copy does not overwrite, so an existing target has to be removed first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) return copied = false;
    if (QFile::copy(generated, target)) return copied = true;
    emit processOutputUpdateAvailable(
        tr("Couldn't save file at the specified location. Saved to %1").arg(generated));
    return copied = false;
}
