/*
 * Owns the managers and picks one for a book's type and device. createManagers fills the slots
 * that are still empty, so a manager installed earlier through a setter is kept. managerFor only
 * reads the slots and returns null for a slot that is empty; callers get a plain pointer and do
 * not own it.
 */
#include "BookViewManagerRegistry.h"

#include <QString>

#include "BookViewManager_Ovello.h"
#include "BookViewManager_Touch.h"
#include "BookViewManager_Vesk.h"
#include "DeviceProfile.h"

namespace {
InProcessManagerFactory sInProcessFactory = nullptr;
}

void setInProcessManagerFactory(InProcessManagerFactory aFactory)
{
    sInProcessFactory = aFactory;
}

BookViewManagerRegistry &BookViewManagerRegistry::instance()
{
    // Allocated once and never deleted, so its managers are not destroyed at program exit.
    static BookViewManagerRegistry *registry = new BookViewManagerRegistry();
    return *registry;
}

void BookViewManagerRegistry::createManagers()
{
    if (created) return;
    created = true;
    if (!htmlReaderManager) htmlReaderManager = &BookViewManager_Touch::instance();
    // The factory is asked only during the first call, so one set later has no effect here.
    if (sInProcessFactory && !inProcessManager) inProcessManager = sInProcessFactory();
    if (!localReaderManager) localReaderManager.reset(new BookViewManager_Ovello());
    // Its server starts at the first command, not here.
    if (!renderServerManager) renderServerManager.reset(new BookViewManager_Vesk());
}

void BookViewManagerRegistry::setInProcessManager(std::unique_ptr<BookViewManagerImpl> aManager)
{
    inProcessManager = std::move(aManager);
}

void BookViewManagerRegistry::setRenderServerManager(std::unique_ptr<BookViewManagerImpl> aManager)
{
    renderServerManager = std::move(aManager);
}

void BookViewManagerRegistry::setLocalReaderManager(std::unique_ptr<BookViewManagerImpl> aManager)
{
    localReaderManager = std::move(aManager);
}

IBookViewManager *BookViewManagerRegistry::managerFor(int aType, const DeviceProfile *aDevice) const
{
    if (aType == 4) return inProcessManager.get();
    // Comes before the general rule below, which would otherwise send type 1 on this device
    // elsewhere. The null test keeps a null device from matching a failed lookup.
    if (aType == 1 && aDevice && aDevice == findDeviceById(5)) return localReaderManager.get();
    if (aType == 0 || aType == 1) {
        // With no device the book goes to the render server.
        if (aDevice && aDevice->eInk()) return htmlReaderManager;
        return renderServerManager.get();
    }
    return nullptr;
}

IBookViewManager *BookViewManagerRegistry::managerFor(const std::string &aFileName, const DeviceProfile *aDevice) const
{
    // The suffix lists are lower case and compared exactly: "Book.TBX" becomes "book.tbx" and gets
    // type 1.
    const std::string lower = QString::fromUtf8(aFileName.c_str()).toLower().toUtf8().toStdString();
    return managerFor(classifyBookFile(lower), aDevice);
}
