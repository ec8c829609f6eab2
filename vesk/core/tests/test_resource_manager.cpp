/*
 * Checks how the process-wide resource manager announces bundle paths to its registered listeners.
 * A Listener writes its name and the pointer it received into a Journal owned by the test, so that
 * order and object identity can be compared afterwards. Both tests work on the one manager that
 * getResourceManager returns, so each has to take its stack-allocated listeners out again before
 * they go out of scope.
 */
#include <Vesk/Core/ResourceManager.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vesk::Core;

namespace {

struct Journal {
    std::vector<std::pair<std::string, boost::shared_ptr<std::string>>> heard;
};

class Listener : public ResourceChangeListener {
public:
    Listener(Journal& journal, std::string const& name) : m_journal(journal), m_name(name) {}
    void onResourceBundleAdded(boost::shared_ptr<std::string> path) override
    {
        m_journal.heard.emplace_back(m_name, path);
    }

private:
    // Held by reference, so a journal has to be declared before its listeners and outlive them.
    Journal& m_journal;
    std::string m_name;
};

TEST(ResourceManager, AnnouncementBeforeAnyListenerIsLost)
{
    ResourceManager& manager = ResourceManager::getResourceManager();
    EXPECT_EQ(&manager, &ResourceManager::getResourceManager());
    Journal journal;
    Listener late(journal, "late");
    manager.addResourceBundlePath(boost::make_shared<std::string>("res-win.dat"));
    // Registering after the announcement must not replay it, which the empty journal shows.
    manager.addResourceChangeListener(&late);
    EXPECT_TRUE(journal.heard.empty());
    manager.removeResourceChangeListener(&late);
}

TEST(ResourceManager, ListenersHearInRegistrationOrderAndDuplicatesTwice)
{
    ResourceManager& manager = ResourceManager::getResourceManager();
    Journal journal;
    Listener a(journal, "a"), b(journal, "b");
    manager.addResourceChangeListener(&a);
    manager.addResourceChangeListener(&b);
    manager.addResourceChangeListener(&a);
    auto const path = boost::make_shared<std::string>("res-win.dat");
    manager.addResourceBundlePath(path);
    // Three registrations of two objects make three calls, in the order a, b, a.
    ASSERT_EQ(3u, journal.heard.size());
    EXPECT_EQ("a", journal.heard[0].first);
    EXPECT_EQ("b", journal.heard[1].first);
    EXPECT_EQ("a", journal.heard[2].first);
    for (auto const& entry : journal.heard)
        EXPECT_EQ(path, entry.second); // the same shared object, not a copy

    // One removal takes both entries of a; an unknown pointer changes nothing.
    journal.heard.clear();
    manager.removeResourceChangeListener(&a);
    Listener stranger(journal, "stranger");
    manager.removeResourceChangeListener(&stranger);
    manager.addResourceBundlePath(path);
    ASSERT_EQ(1u, journal.heard.size());
    EXPECT_EQ("b", journal.heard[0].first);
    manager.removeResourceChangeListener(&b);
}

} // namespace
