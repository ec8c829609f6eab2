// The update manager as the application core sees it: a start-up step run from a timer,
// and the notice that the program is closing.
#ifndef TOMECORE_IUPDATEMANAGER_H
#define TOMECORE_IUPDATEMANAGER_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "IPlatform.h"

namespace tomecore {

class IUpdateCallback {
public:
    // Asks whether to install the update now; the notes are UTF-8.
    virtual bool confirmUpdate(const char *aReleaseNotes) = 0;
    virtual void requestExit() = 0;
};

class IUpdateManager : public ITimerHandler {
public:
    ~IUpdateManager() override {}
    void onTimer() override = 0;
    virtual void programClosed() = 0;
};

namespace Update {

struct UpdateConfiguration {
    boost::shared_ptr<IUpdateCallback> callback;
    // Must be an https address; any other is never fetched.
    std::string manifestAddress;
    std::string applicationTag;
    const char *locale = "en";
    int major = 1;
    int minor = 1;
    int checkInterval = 3600000;
    int restartDelay = 90000;
    int staleTime = 3600;
    // The program started to install a downloaded update; empty means the downloaded
    // installer itself. It gets the single argument "update", with no shell between.
    std::string installerProgram;
    // The operating system's version code that minOSVersionRequired is compared with.
    int osVersionCode = 0x00c0;
};

// Stores a new manager through the out pointer (the caller owns it); returns 0.
int createUpdateManager(IUpdateManager **aOut, const UpdateConfiguration &aConfiguration);

}  // namespace Update
}  // namespace tomecore

#endif
