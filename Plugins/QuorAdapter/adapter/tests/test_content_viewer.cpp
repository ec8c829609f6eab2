/*
 * Tests the content viewer that BookQuor builds: a plugin host filled with the adapter's plugins
 * and handlers. The plugins are first registered with the process-wide manager, then a book
 * creates a viewer from view settings, and the tests inspect the host once its render thread has
 * caught up. The failure test feeds in missing settings, a book without information and a refused
 * document, which end in either no host or an empty one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/ViewSettings.h>

#include "BookQuor.h"
#include "PluginHostFakes.h"
#include "QuorAdapter.h"
#include "RendererStart.h"
#include "SdkBookFakes.h"
#include "TextBook.h"

using Vesk::Plugin::BookQuor;

namespace {

class SwipeTurn : public quor_adapter_test::FakeTransitionPlugin {
public:
    // The name by which the test recognises the transition plugin that the host picked.
    std::string const getName() const override { return "SwipeTurnPlugin"; }
};

// Ties an id to a plugin class so the manager can create the plugin on demand; each request makes
// a new instance.
template <class Plugin>
class Definition : public VeskPluginDefinition {
public:
    explicit Definition(std::string id) : m_id(std::move(id)) {}
    boost::shared_ptr<Vesk::Core::VeskPlugin> createPlugin() override { return boost::make_shared<Plugin>(); }
    std::string getID() override { return m_id; }

private:
    std::string m_id;
};

void registerPlugins()
{
    // A static initialiser runs once per process, so the setup of a second test does not add the
    // same plugins to the shared manager again.
    static bool const registered = [] {
        Vesk::Core::PluginManager &manager = Vesk::Core::PluginManager::getPluginManager();
        manager.addPluginHandler(boost::make_shared<Vesk::Core::PluginHandler>(boost::shared_ptr<VeskPluginDefinition>(
            new Definition<Vesk::Plugin::QuorAdapter>("VeskQuorAdapter"), Vesk::Core::VeskPluginDefinitionDeleter())));
        manager.addPluginHandler(boost::make_shared<Vesk::Core::PluginHandler>(boost::shared_ptr<VeskPluginDefinition>(
            new Definition<SwipeTurn>("SwipeTurnPlugin"), Vesk::Core::VeskPluginDefinitionDeleter())));
        return true;
    }();
    (void)registered;
}

// The text book with its content withheld: the renderer refuses its document.
class RefusedBook : public quortest::ForwardingBook {
public:
    using quortest::ForwardingBook::ForwardingBook;
    // Only the content is refused; other calls go on to the real book. That way book information
    // can still be read and creation gets as far as the document.
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &) override { return 18; }
};

// The host's render thread applies plug-in additions; true once none is pending.
bool settled(Vesk::Core::PluginHost &host)
{
    // The deadline turns a stuck render thread into a failed assertion after 30 seconds instead of
    // a test that hangs.
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host.hasUnprocessedMessages()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

class ContentViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerPlugins();
        ASSERT_TRUE(text.open());
    }
    // The renderer library is stopped after each test, so the next one does not inherit a running
    // one.
    void TearDown() override { Vesk::Plugin::QuorRendererLibrary::stop(); }

    boost::shared_ptr<Vesk::Core::ViewSettings> settings(bool marginal, bool transitions)
    {
        boost::shared_ptr<Vesk::Core::ViewSettings> made = boost::make_shared<Vesk::Core::ViewSettings>();
        made->setMarginalPlugin(marginal);
        made->setPageTransitionPlugin(transitions);
        return made;
    }

    quor_adapter_test::TextBook text{"folimor-adapter-content-viewer"};
};

TEST_F(ContentViewerTest, StageZeroHoldsTheAdapterTheShownMarginalAndTheSelectionPlugin)
{
    // The marginal setting decides whether the marginal plugin is in the list. The transition
    // setting adds nothing to stage 0; its plugin is checked separately through the host.
    const struct {
        bool marginal, transitions;
        std::vector<std::string> order;
    } cases[] = {
        {true, false, {"QuorAdapter", "MarginalPluginQuor", "SelectionPluginQuor"}},
        {false, true, {"QuorAdapter", "SelectionPluginQuor"}},
    };
    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    for (const auto &c : cases) {
        ::testing::internal::CaptureStdout();
        // The cast to the host class gives access to the plugin order and handlers that the checks
        // need.
        boost::shared_ptr<Vesk::Core::PluginHost> host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(
            book->createContentViewer(settings(c.marginal, c.transitions)));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(host);
        // Additions are applied on another thread, so reading the order before they are done could
        // show an incomplete list.
        ASSERT_TRUE(settled(*host));
        EXPECT_EQ(host->getPluginOrder(0), c.order);
        // Expected in both rows, so the handler must be there even when the marginal plugin is not
        // shown.
        EXPECT_TRUE(host->getMarginalHandler());
        EXPECT_TRUE(host->getNavigationHandler());
        EXPECT_TRUE(host->getSettingsHandler());
        EXPECT_TRUE(host->getSelectionManager());
        EXPECT_TRUE(host->getAccessibilityHandler());
        EXPECT_TRUE(host->getPageElementProvider());
        EXPECT_TRUE(host->getDecorationHandler());
        // The host must refer to this same BookQuor; the cast makes both sides pointers to the
        // base class before they are compared.
        EXPECT_EQ(host->getBook().get(), static_cast<Vesk::Core::Book const *>(book.get()));
        boost::shared_ptr<Vesk::Core::PageTransitionPlugin> transition = host->getPageTransitionPlugin();
        EXPECT_EQ(bool(transition), c.transitions);
        if (transition) {
            EXPECT_EQ(transition->getName(), "SwipeTurnPlugin");
        }
        // Ends this host before the next row creates another one from the same book.
        host->stop();
    }
}

TEST_F(ContentViewerTest, FailuresGiveNoHostOrABareHostWithOneLine)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> contentless(new RefusedBook(text.book));
    quorsdk::SharedPtr<quorsdk::IDigitalBook> partless(new quortest::PartlessBook);
    const struct {
        const char *name;
        quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
        // False passes a null settings pointer to createContentViewer; true asks for both
        // marginals and transitions.
        bool withSettings;
        // Whether a host is expected at all. The refused document still gives one, although an
        // error is printed.
        bool host;
        const char *output;
    } cases[] = {
        {"no settings", text.book, false, false, "ERROR:  Could not create a ContentViewer without view settings.\n"},
        {"no book information", partless, true, false,
         "ERROR:  Could not create a ContentViewer because BookInfo could not be created.\n"},
        {"refused document", contentless, true, true, "ERROR:  Failed to create Quor Document\n"},
    };
    for (const auto &c : cases) {
        boost::shared_ptr<BookQuor> book = BookQuor::create(c.sdk);
        ::testing::internal::CaptureStdout();
        // Casting a null result is harmless and gives null again, so rows without a host need no
        // special case here.
        boost::shared_ptr<Vesk::Core::PluginHost> host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(
            book->createContentViewer(c.withSettings ? settings(true, true)
                                                     : boost::shared_ptr<Vesk::Core::ViewSettings>()));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_EQ(bool(host), c.host) << c.name;
        // The first two rows end here, since there is no host to inspect or stop.
        if (!host) continue;
        ASSERT_TRUE(settled(*host));
        // After a refused document the host exists but is bare: no stage 0 plugins, no navigation
        // or marginal handler, and no book. Callers therefore cannot take a returned host as proof
        // that the book was opened.
        EXPECT_TRUE(host->getPluginOrder(0).empty()) << c.name;
        EXPECT_FALSE(host->getNavigationHandler()) << c.name;
        EXPECT_FALSE(host->getMarginalHandler()) << c.name;
        EXPECT_FALSE(host->getBook()) << c.name;
        host->stop();
    }
}

}  // namespace
