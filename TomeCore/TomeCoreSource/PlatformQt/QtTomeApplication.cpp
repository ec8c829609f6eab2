/*
 * Starts the program's main objects, turns requests to open a file into events and takes
 * everything down again in order. The constructor builds dispatcher, resources, platform and
 * controller, in that order, because each later part uses the earlier ones. Afterwards control
 * arrives through event() for system requests and handleEvent() for the exit event. The controller
 * is released before the Qt base shuts down.
 */
#include "QtTomeApplication.h"

#include <stdexcept>

#include <QFileOpenEvent>

#include <boost/filesystem/operations.hpp>

#include "AppResult.h"
#include "BookViewManagerRegistry.h"
#include "Logger.h"
#include "PathUtil.h"
#include "QtEventDispatcher.h"
#include "BookViewManager_VeskD.h"
#include "QtTomePlatform.h"
#include "TomeEvents.h"

using namespace tomeutils;

namespace {

// The closeBook result that keeps the program running; handleEvent compares against it.
const int kCommandCancelled = 30;

void publishOpenBook(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher, const std::string &aPath)
{
    aDispatcher->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::OpenBookEvent(aPath)));
}

}  // namespace

std::string commandLinePath(const std::string &aArgument)
{
    if (aArgument.empty()) return aArgument;
    try {
        return boost::filesystem::absolute(boost::filesystem::path(aArgument)).string();
    } catch (const boost::filesystem::filesystem_error &) {
        // No current folder to resolve against: the argument as given.
        return aArgument;
    }
}

void initTomeResources()
{
    // Q_INIT_RESOURCE has to be used outside a namespace, so this function stays at global scope.
    Q_INIT_RESOURCE(tomeres);
    Q_INIT_RESOURCE(previewer);
    // The previewer shows the creator's book in the document-view widget.
    setInProcessManagerFactory(
        [] { return std::unique_ptr<BookViewManagerImpl>(new BookViewManager_VeskD()); });
}

// Static because it runs in the constructor's initializer list, before the members exist. The Qt
// base is already built by then.
quorsdk::SharedPtr<tomecore::EventDispatcher> QtTomeApplication::createDispatcher(
    const quorsdk::SharedPtr<tomecore::EventDispatcher> &aGiven)
{
    if (aGiven) return aGiven;
    return quorsdk::SharedPtr<tomecore::EventDispatcher>(new tomeqt::QtEventDispatcher());
}

QtTomeApplication::QtTomeApplication(int &argc, char **argv, const tomecore::ControllerSettings &aSettings,
                                     const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
    : tomeqt::QtApplication(argc, argv), tomecore::EventHandler(createDispatcher(aDispatcher))
{
    initTomeResources();

    QStringList paths = libraryPaths();
    // Appended last, so the folders Qt already knows are searched first.
    paths.append(applicationDirPath() + QLatin1String("/plugins"));
    setLibraryPaths(paths);

    boost::shared_ptr<tomeqt::QtTomePlatform> platform(new tomeqt::QtTomePlatform());
    platform->setLocale("en");

    fController.reset(new tomecore::TomeAppController(platform, getDispatcher(), aSettings));
    getDispatcher()->subscribe(tomecore::kEventExit, this);

    // argv[0] counts, so 2 means exactly one argument. With none, or with several, the welcome
    // screen appears.
    if (argc == 2 && argv[1]) publishOpenBook(getDispatcher(), std::string(argv[1]));
    else fController->showWelcomeScreen();
}

QtTomeApplication::~QtTomeApplication()
{
    // Released here and not with the members, so that the deletions it posts are already queued
    // for the loop below.
    fController.reset();
    // The Qt objects the controller's parts handed to deleteLater go with the application:
    // each round deletes those posted before it, and a deleted one may post more.
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool QtTomeApplication::event(QEvent *aEvent)
{
    if (aEvent->type() == QEvent::FileOpen) {
        const QByteArray path = static_cast<QFileOpenEvent *>(aEvent)->file().toUtf8();
        publishOpenBook(getDispatcher(), std::string(path.constData(), static_cast<std::size_t>(path.size())));
    }
    return QApplication::event(aEvent);
}

void QtTomeApplication::handleException(std::exception aException)
{
    throw std::runtime_error(aException.what());
}

void QtTomeApplication::handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent)
{
    if (!aEvent || aEvent->getId() != tomecore::kEventExit || !fController) return;
    // Only a cancelled close stops the exit; other results go on to quit. The book is closed first
    // because the user can still back out at that point.
    if (fController->closeBook(true) == kCommandCancelled) return;
    fController->prepareToQuit();
    QCoreApplication::quit();
}

void QtTomeApplication::shutdown()
{
    std::string dataFolder, crashFolder;
    if (pathutil::getUserDataFolder(dataFolder, ".ovello", "Tome") == kAppSuccess)
        pathutil::joinPath(dataFolder, "CrashDump", crashFolder);
    // crashFolder stays empty when the data folder cannot be found, so that case and a missing
    // folder both end in the log message.
    if (crashFolder.empty() || !pathutil::isDirectory(crashFolder)) logError("Cannot Replace the crashDump Directory");
    else pathutil::clearFolder(crashFolder);
    // The destructor resets the pointer again, which does nothing after this.
    fController.reset();
    tomeqt::QtApplication::shutdown();
}
