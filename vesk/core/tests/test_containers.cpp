/*
 * Tests how a plug-in group admits, orders, sets up, resizes and drops its children. Additions,
 * removals and sorts are only queued, and processMessages applies them, so a test typically queues
 * something, runs a pass and then reads the order of names and the events the host recorded. GL
 * set-up and release wait further, until the host allows GL calls, which the tests switch with
 * safeGL. Children that throw on purpose show what a pass does with a failure and that the other
 * children are still served.
 */
#include "TestPlugins.h"

#include <Vesk/Core/PluginContainer.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Vesk::Core;
using namespace testplugins;

namespace {

// A plug-in that is not on screen.
class Service : public VeskPlugin {
public:
    explicit Service(std::string name) : m_name(std::move(name)) {}
    std::string const getName() const override { return m_name; }
    boost::any const execute(boost::any const& a) override { return a; }

private:
    std::string m_name;
};

// Fails on demand in the calls a group forwards.
class Fragile : public Plug {
public:
    using Plug::Plug;
    void hostSizeChanged(Rect25D const& r) override
    {
        // Thrown before the base version runs, so the resize of this child is not carried out.
        if (failResize)
            throw std::runtime_error("resize");
        Plug::hostSizeChanged(r);
    }
    // Both start off, so a test can let the child in first and make it fail later.
    bool failResize = false, failInit = false;

protected:
    void doInitGC() override
    {
        if (failInit)
            throw std::runtime_error("init");
        Plug::doInitGC();
    }
};

class Groups : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = boost::make_shared<RecordingHost>();
        host->window = Rect25D(0, 0, 400, 800, 0);
        group = boost::make_shared<PluginGroup>();
        // The group gets its host and size before any child arrives, since a child takes its host
        // from the group when a pass admits it.
        group->setPluginHost(host);
        group->hostSizeChanged(host->window);
    }
    // The child is only queued on return, and the caller has to run a pass. Every child made here
    // covers the same 10 by 10 square, so the point (5, 5) used in the chain test hits them all.
    boost::shared_ptr<Plug> add(std::string const& name, uint32_t z = 0)
    {
        auto plug = boost::make_shared<Plug>(name);
        plug->setRect(Rect25D(0, 0, 10, 10, z));
        group->addPlugin(plug);
        return plug;
    }
    // Turns each event into "name:number". In these tests 0 and 1 appear when a child is admitted,
    // 2 when it is hidden and 3 when it is removed.
    std::vector<std::string> kinds()
    {
        std::vector<std::string> out;
        for (auto const& e : host->events)
            out.push_back(e.first + ":" + std::to_string(e.second));
        return out;
    }

    boost::shared_ptr<RecordingHost> host;
    boost::shared_ptr<PluginGroup> group;
};

TEST_F(Groups, AdditionIsQueuedUntilTheNextPass)
{
    // A null plug-in is dropped at once and does not even count as a queued message.
    group->addPlugin(boost::shared_ptr<VeskPlugin>());
    EXPECT_FALSE(group->hasUnprocessedMessages());
    auto first = add("first");
    auto p = add("p");
    EXPECT_TRUE(group->hasUnprocessedMessages());
    EXPECT_TRUE(group->getPluginOrder().empty());
    group->processMessages();
    EXPECT_FALSE(group->hasUnprocessedMessages());
    EXPECT_EQ((std::vector<std::string>{"first", "p"}), group->getPluginOrder());
    // One child is reported completely, 0 and then 1, before the next one is taken.
    EXPECT_EQ((std::vector<std::string>{"first:0", "first:1", "p:0", "p:1"}), kinds());
    EXPECT_EQ(host, p->getPluginHost().lock());
    EXPECT_EQ(group, boost::dynamic_pointer_cast<PluginGroup>(p->getParent().lock()));
    // The group's rectangle is the child's host area.
    EXPECT_EQ(Rect25D(0, 0, 400, 800, 0), group->getRect());
}

// Ascending by z, and stable: B and D both have 2 and keep their order, A with 5 follows, and C,
// which is not on screen and has no z, goes last.
TEST_F(Groups, SortIsAppliedByTheNextPass)
{
    add("A", 5);
    add("B", 2);
    group->addPlugin(boost::make_shared<Service>("C"));
    add("D", 2);
    group->processMessages();
    group->sortPluginsByZ();
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), group->getPluginOrder());
    group->processMessages();
    EXPECT_EQ((std::vector<std::string>{"B", "D", "A", "C"}), group->getPluginOrder());
}

TEST_F(Groups, GraphicsWaitUntilTheGLMayBeCalled)
{
    auto p = add("p");
    group->processMessages();
    EXPECT_EQ((std::vector<std::string>{"p"}), group->getPluginOrder());
    EXPECT_FALSE(p->isGCInitialized());
    EXPECT_FALSE(group->hasUnprocessedMessages()); // the waiting set-up does not count
    // A further pass while GL is still off limits must not set the child up either.
    group->processMessages();
    EXPECT_EQ(0, p->inits);
    host->safeGL = true;
    group->processMessages();
    EXPECT_EQ(1, p->inits);
    EXPECT_TRUE(p->isGCInitialized());

    // Removed while unsafe: it leaves at once and is released once the GL is back.
    host->safeGL = false;
    group->removePlugin(p);
    group->processMessages();
    EXPECT_TRUE(group->getPluginOrder().empty());
    // Host and parent are let go at once, although the release of the graphics is still owed. The
    // group has to remember the child until a later pass can do that.
    EXPECT_FALSE(p->getPluginHost().lock());
    EXPECT_FALSE(p->getParent().lock());
    EXPECT_EQ(0, p->finals);
    host->safeGL = true;
    group->processMessages();
    EXPECT_EQ(1, p->finals);
    EXPECT_EQ("p:3", kinds().back());
}

// Both messages are applied in one pass while the GL set-up is still waiting. The removal must
// cancel that set-up too, or the next pass would initialise a plug-in that is no longer a child.
TEST_F(Groups, PluginRemovedBeforeItsSetUpIsNeverSetUp)
{
    auto p = add("p");
    group->removePlugin(p);
    group->processMessages();
    EXPECT_TRUE(group->getPluginOrder().empty());
    host->safeGL = true;
    group->processMessages();
    EXPECT_EQ(0, p->inits);
    EXPECT_FALSE(p->isGCInitialized());
}

TEST_F(Groups, FailingAttachOrSetUpLeavesNoChild)
{
    auto refused = boost::make_shared<Plug>("refused");
    refused->throwOnAttach = true;
    group->addPlugin(refused);
    auto fragile = boost::make_shared<Fragile>("fragile");
    fragile->failInit = true;
    group->addPlugin(fragile);
    host->safeGL = true;
    group->processMessages();
    EXPECT_TRUE(group->getPluginOrder().empty());
    // The two fail at different points. The first throws while attaching and leaves no event at
    // all; the second is admitted and reported, throws in its GL set-up and is then reported as
    // removed.
    EXPECT_EQ((std::vector<std::string>{"fragile:0", "fragile:1", "fragile:3"}), kinds());
    EXPECT_FALSE(fragile->isGCInitialized());
}

TEST_F(Groups, ChildFailingAResizeIsRemovedAfterTheOthersAreResized)
{
    auto fragile = boost::make_shared<Fragile>("fragile");
    fragile->setPercentBounds(boost::make_shared<Vesk::Types::Rect2D<float>>(0.0f, 0.0f, 50.0f, 50.0f));
    group->addPlugin(fragile);
    auto other = boost::make_shared<Plug>("other");
    other->setPercentBounds(boost::make_shared<Vesk::Types::Rect2D<float>>(0.0f, 0.0f, 50.0f, 50.0f));
    group->addPlugin(other);
    group->processMessages();
    // Set only after the first pass, so that the child is admitted before it begins to fail.
    fragile->failResize = true;
    group->setRect(Rect25D(0, 0, 200, 100, 0));
    // Half of 200 by 100 is 100 by 50. The child behind the failing one still gets its new size,
    // because the failure only queues a removal for the next pass.
    EXPECT_EQ(Rect25D(0, 0, 100, 50, 0), other->getRect());
    EXPECT_TRUE(group->hasUnprocessedMessages());
    group->processMessages();
    EXPECT_EQ((std::vector<std::string>{"other"}), group->getPluginOrder());
}

TEST_F(Groups, VisibilityReachesTheWholeSubtree)
{
    auto inner = boost::make_shared<PluginGroup>();
    group->addPlugin(inner);
    group->processMessages();
    auto leaf = boost::make_shared<Plug>("leaf");
    inner->addPlugin(leaf);
    EXPECT_TRUE(group->hasUnprocessedMessages()); // the nested group's queue counts
    // One pass of the outer group also works through the queue of the nested one.
    group->processMessages();
    host->events.clear();
    group->setVisible(false);
    EXPECT_FALSE(leaf->isShown());
    // Both groups report the same name: the outer comes first, then the inner, then the leaf, so
    // parents go before their children.
    EXPECT_EQ((std::vector<std::string>{"PluginGroup:2", "PluginGroup:2", "leaf:2"}), kinds());
    group->setVisible(true);
    EXPECT_TRUE(leaf->isShown());
}

TEST_F(Groups, RemovingAStrangerOrOneOfTwoEntries)
{
    auto p = add("p");
    group->addPlugin(p);
    group->processMessages();
    EXPECT_EQ((std::vector<std::string>{"p", "p"}), group->getPluginOrder());
    host->events.clear();
    group->removePlugin(boost::make_shared<Plug>("stranger"));
    // The plug-in was added twice and one removal takes out a single entry, with one event. The
    // stranger above it changes nothing and is not reported.
    group->removePlugin(p);
    group->processMessages();
    EXPECT_EQ((std::vector<std::string>{"p"}), group->getPluginOrder());
    EXPECT_EQ((std::vector<std::string>{"p:3"}), kinds());
}

TEST_F(Groups, ChainOffersTheTopmostFirstAndHonoursStopFlags)
{
    auto lower = add("lower"), upper = add("upper");
    group->processMessages();
    // Each call builds a new dispatch, so that flags changed in between take effect.
    auto chain = [&]() {
        auto dispatch = boost::make_shared<UIHandleDispatch>(1.0f);
        bool const complete = group->buildEventHandlerChain(dispatch, 5, 5);
        std::vector<std::string> names;
        while (dispatch->traverseToNextEventHandler(5, 5, UIData::Touch)) {
            names.push_back(boost::dynamic_pointer_cast<Plug>(dispatch->getActiveRoute()->handler.lock())->getName());
            // Keeps a traversal that never ends from hanging the test.
            if (names.size() > 4)
                break;
        }
        return std::make_pair(complete, names);
    };
    auto open = chain();
    EXPECT_FALSE(open.first);
    // With equal z the child added last lies on top and is asked first.
    EXPECT_EQ((std::vector<std::string>{"upper", "lower"}), open.second);

    // This flag on the upper child shuts out what lies below it, so lower is missing from the
    // chain.
    upper->setEventFlags(UIEventHandler::ePassThroughStop);
    auto passStop = chain();
    EXPECT_TRUE(passStop.first);
    EXPECT_EQ((std::vector<std::string>{"upper"}), passStop.second);

    upper->setEventFlags(0);
    // This flag on the lower child removes nobody: both are still offered, but the chain now
    // counts as complete.
    lower->setEventFlags(UIEventHandler::eBubbleStop);
    auto bubble = chain();
    EXPECT_TRUE(bubble.first);
    EXPECT_EQ((std::vector<std::string>{"upper", "lower"}), bubble.second);
}

TEST_F(Groups, GroupIsNeverAddedInsideItself)
{
    auto inner = boost::make_shared<PluginGroup>();
    group->addPlugin(inner);
    group->addPlugin(group);
    group->processMessages();
    // The inner group already sits inside the outer one, so this would close a loop, and a walk
    // over the subtree would never end. Such additions are discarded when the pass applies them.
    inner->addPlugin(group);
    inner->addPlugin(inner);
    group->processMessages();
    EXPECT_EQ((std::vector<std::string>{"PluginGroup"}), group->getPluginOrder());
    EXPECT_TRUE(inner->getPluginOrder().empty());
    EXPECT_FALSE(group->hasUnprocessedMessages());
}

// Throws from getName once, while its addition is being reported.
class Nameless : public Plug {
public:
    std::string const getName() const override
    {
        if (calls++ == 0)
            throw std::runtime_error("no name yet");
        return "nameless";
    }
    // Mutable because getName is const and still has to count.
    mutable int calls = 0;
};

TEST_F(Groups, MessageThatThrowsIsNotAppliedTwice)
{
    auto p = boost::make_shared<Nameless>();
    group->addPlugin(p);
    EXPECT_THROW(group->processMessages(), std::runtime_error);
    // The failed message must be gone from the queue by now. Were it applied again, the order
    // would hold the name twice instead of once.
    group->processMessages();
    EXPECT_EQ((std::vector<std::string>{"nameless"}), group->getPluginOrder());
    EXPECT_FALSE(group->hasUnprocessedMessages());
}

// A group is a plug-in too, but it takes no input itself: execute drops its argument and returns
// an empty value, and a transaction gets no handle.
TEST_F(Groups, GroupFaceAnswersNothing)
{
    EXPECT_EQ("PluginGroup", group->getName());
    EXPECT_TRUE(group->execute(boost::any(3)).empty());
    EXPECT_FALSE(group->UIStartTransaction(1, 1, UIData::Touch));
    EXPECT_FALSE(group->UISendEvent(boost::shared_ptr<UIHandle>(), UIData()));
    EXPECT_TRUE(group->isPluginContainer() && group->isGLES());
}

} // namespace
