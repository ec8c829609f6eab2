// The book view managers, one of each kind, and the choice of one for a book's format type
// and a device.
#ifndef PREVIEWER_BOOKVIEWMANAGERREGISTRY_H
#define PREVIEWER_BOOKVIEWMANAGERREGISTRY_H

#include <memory>
#include <string>

#include "BookViewManager.h"

class DeviceProfile;

class BookViewManagerRegistry {
public:
    static BookViewManagerRegistry &instance();

    // Takes the managers of the kinds built into this program; the first call only.
    void createManagers();
    // Installs (owned) a manager of each kind; an empty pointer leaves none of that kind.
    void setInProcessManager(std::unique_ptr<BookViewManagerImpl> aManager);
    void setRenderServerManager(std::unique_ptr<BookViewManagerImpl> aManager);
    void setLocalReaderManager(std::unique_ptr<BookViewManagerImpl> aManager);
    // Not owned: the HTML-reader manager is its own process-wide single instance.
    void setHtmlReaderManager(BookViewManagerImpl *aManager) { htmlReaderManager = aManager; }

    // Type 4: in-process; type 1 on device 5: local reader; types 0 and 1: HTML reader on
    // e-ink devices, else the render server; otherwise none.
    IBookViewManager *managerFor(int aType, const DeviceProfile *aDevice) const;
    // The type from the lower-cased file name.
    IBookViewManager *managerFor(const std::string &aFileName, const DeviceProfile *aDevice) const;

    BookViewManagerImpl *inProcess() const { return inProcessManager.get(); }

private:
    BookViewManagerRegistry() = default;
    std::unique_ptr<BookViewManagerImpl> inProcessManager;
    std::unique_ptr<BookViewManagerImpl> renderServerManager;
    BookViewManagerImpl *htmlReaderManager = nullptr;
    std::unique_ptr<BookViewManagerImpl> localReaderManager;
    bool created = false;
};

// The program's in-process manager, installed before the first preview (by the program or a
// test); none until then.
typedef std::unique_ptr<BookViewManagerImpl> (*InProcessManagerFactory)();
void setInProcessManagerFactory(InProcessManagerFactory aFactory);

#endif
