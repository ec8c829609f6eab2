// Test helpers of the application shell: an offscreen Qt set-up with a private user folder
// (USERPROFILE), a handler that records what it receives, and a controller whose
// addresses never leave the machine.
#ifndef TOMECORE_TESTS_SHELLTESTSUPPORT_H
#define TOMECORE_TESTS_SHELLTESTSUPPORT_H

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>

#include "EventHandler.h"
#include "TestTempDir.h"
#include "TomeAppController.h"

namespace shell_test {

// Deletes what waits for deleteLater, and then what those deletions let go of in turn: one
// round takes only the objects posted before it (a wrapper released by a deleted widget
// posts its object during the round). Before the application goes, which would leave them.
inline void deleteLaterObjects()
{
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The user's folder for the whole test process, removed at exit.
inline folimor_test::TempDir &userFolder()
{
    static folimor_test::TempDir dir("tome-user");
    return dir;
}

// Each test case starts with an empty user folder (the Qt runtime folder stays), also when
// the cases run one after another in one process.
inline void prepareEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("USERPROFILE", userFolder().path().c_str(), 1);
    boost::system::error_code ec;
    for (boost::filesystem::directory_iterator it(userFolder().path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != "xdg") boost::filesystem::remove_all(it->path(), ec);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        static std::string runtime = userFolder().file("xdg");
        boost::filesystem::create_directories(runtime);
        boost::filesystem::permissions(runtime, boost::filesystem::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
}

inline std::string dataFolder() { return userFolder().file(".ovello/Tome"); }

// Nothing is fetched or sent: every address is a plain-http loopback one.
inline tomecore::ControllerSettings offlineSettings()
{
    tomecore::ControllerSettings settings;
    settings.updateManifestAddress = "http://127.0.0.1:9/Update.xml";
    settings.metricsEndpoint = "http://127.0.0.1:9/metrics/";
    settings.supportAddress = "support@example.invalid";
    return settings;
}

struct TestArgs {
    explicit TestArgs(std::vector<std::string> aArgs) : strings(std::move(aArgs))
    {
        for (auto &s : strings) pointers.push_back(&s[0]);
        pointers.push_back(nullptr);
        argc = static_cast<int>(strings.size());
    }
    std::vector<std::string> strings;
    std::vector<char *> pointers;
    int argc;
    char **argv() { return pointers.data(); }
};

class Recorder : public tomecore::EventHandler {
public:
    Recorder(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher, std::vector<int> aIds)
        : EventHandler(aDispatcher)
    {
        for (int id : aIds) aDispatcher->subscribe(id, this);
    }
    void handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent) override
    {
        events.push_back(aEvent);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const auto &e : events) out.push_back(e->getId());
        return out;
    }
    std::vector<quorsdk::SharedPtr<tomecore::Event>> events;
    std::vector<std::thread::id> threads;
};

}  // namespace shell_test

#endif
