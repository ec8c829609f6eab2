/*
 * Finds out which helper programs a given book needs and returns a translated sentence for each
 * one that is absent. The book's type leads to a view manager, and the manager's class decides
 * which program is looked for. A book that must be compiled first is also checked for the
 * compiler, so it can produce two sentences.
 */
#include "PreviewPrograms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "BookViewManager.h"
#include "BookViewManagerRegistry.h"
#include "BookViewManager_Ovello.h"
#include "BookViewManager_Touch.h"
#include "BookViewManager_Vesk.h"
#include "LeafwebProcess.h"
#include "OvelloGenInvoker.h"
#include "ServerRegistry.h"

namespace {

// The render server type of the render-server manager.
constexpr int kRenderServerType = 1;

QString tr(const char *aText)
{
    return QCoreApplication::translate("PreviewPrograms", aText);
}

bool runnable(const QString &aPath)
{
    const QFileInfo file(aPath);
    // isFile is needed because a directory can count as executable too.
    return !aPath.isEmpty() && file.isFile() && file.isExecutable();
}

QString notInstalled(const char *aSentence, const QString &aPath)
{
    // The sentence is the translation key and must hold %1 for the file name and %2 for the path.
    // Both are filled in one call, so a percent sign in a path is not taken for a placeholder.
    return tr(aSentence).arg(QFileInfo(aPath).fileName(), QDir::toNativeSeparators(aPath));
}

}  // namespace

QStringList missingPreviewPrograms(const std::string &aFileName, const DeviceProfile *aDevice)
{
    QStringList missing;
    const std::string lower = QString::fromUtf8(aFileName.c_str()).toLower().toUtf8().toStdString();
    int type = classifyBookFile(lower);
    if (needsCompilation(lower)) {
        const QString compiler = OvelloGenInvoker::programPath();
        if (!runnable(compiler))
            missing << notInstalled("The e-book compiler %1 is not installed (looked for at %2).", compiler);
        // What it makes.
        type = 1;
    }
    // With no manager the casts below all fail, and only a missing compiler can be reported.
    IBookViewManager *manager = BookViewManagerRegistry::instance().managerFor(type, aDevice);
    if (dynamic_cast<BookViewManager_Vesk *>(manager)) {
        const QString server = QString::fromUtf8(ServerRegistry::programPath(kRenderServerType).c_str());
        if (!runnable(server))
            missing << notInstalled("The render server %1 is not installed (looked for at %2).", server);
    } else if (dynamic_cast<BookViewManager_Touch *>(manager)) {
        const QString reader = leafwebProgram();
        if (!runnable(reader))
            missing << notInstalled("The HTML reader %1 is not installed (looked for at %2).", reader);
    } else if (dynamic_cast<BookViewManager_Ovello *>(manager)) {
        // Here a running reader is required, not just an installed file.
        if (!BookViewManager_Ovello::readerListening())
            missing << tr("The local reader is not running (none of yours answers at %1).")
                           .arg(QString::fromStdString(BookViewManager_Ovello::readerAddress()));
    }
    return missing;
}

QString missingProgramsTitle()
{
    return tr("Preview");
}

QString missingProgramsText()
{
    return tr("This book cannot be previewed: a program it needs is missing.");
}
