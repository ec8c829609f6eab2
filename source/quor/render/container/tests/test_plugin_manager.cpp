// The plug-in manager: handles made through the host's handler, initialised from the frame
// and recorded as shown, or left hidden; frames the host declines; the page update's
// lifecycle calls as pages change and its view test.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/PluginManager.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::PluginContent;
using quor::Callbacks::Plugin::InitialState;
using quor::testing::TreeBuilder;
namespace sym = quorsdk;

namespace {

// Writes every call into the shared log, prefixed with its own number.
class RecordingHandle : public quor::Callbacks::Plugin::Handle {
public:
    // The log is held by reference and belongs to the handler, so a handle may be called only
    // while its handler exists. The number is the handler's turn, not a count of handles: if turn
    // 0 is declined, the first handle made is number 1.
    RecordingHandle(int number, std::vector<std::string> &log) : m_number(number), m_log(log) {}
    void initialize(const InitialState &state) override
    {
        // The state is copied beside the log line, so a test can read its fields later and notice
        // a second initialisation by the size of the vector.
        states.push_back(state);
        record("initialize");
    }
    // The state is logged as its integer value. In these tests 4 arrives when a frame is shown, 1
    // when it is hidden and 0 when it is removed.
    void updateLifecycle(quor::Callbacks::Plugin::Lifecycle::en state) override
    {
        record("lifecycle " + std::to_string(static_cast<int>(state)));
    }
    void updateQuorPosition(const quorsdk::Position &) override { record("position"); }
    // The coordinates are cut to whole numbers, so tests should use whole positions and sizes. The
    // last argument is not logged.
    void updateCoords(double x, double y, double w, double h, double) override
    {
        record("coords " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) + " " +
               std::to_string(static_cast<int>(w)) + " " + std::to_string(static_cast<int>(h)));
    }
    void updateScreenZ(unsigned) override { record("z"); }
    void updatePlacement(const quor::Rectangle &) override { record("placement"); }
    void getState(std::vector<unsigned char> &) override {}
    std::vector<InitialState> states;

private:
    void record(const std::string &what) { m_log.push_back(std::to_string(m_number) + " " + what); }
    int m_number;
    std::vector<std::string> &m_log;
};

// Hosts the plug-ins whose turn is marked true in `accept`, in the order asked.
class RecordingHandler : public quor::Callbacks::Plugin::Handler {
public:
    // A plug-in is declined by leaving the output pointer as it came. Turns beyond the end of the
    // accept list are hosted, so a test that leaves the list empty hosts every frame.
    void createPlugin(std::shared_ptr<quor::Callbacks::Plugin::Handle> &out) override
    {
        // The turn is counted before the decision, so declined requests count in asked as well.
        const size_t turn = asked++;
        if (turn < accept.size() && !accept[turn]) return;
        auto handle = std::make_shared<RecordingHandle>(static_cast<int>(turn), log);
        handles.push_back(handle);
        out = handle;
    }
    std::vector<bool> accept;
    // Holding the handles here keeps them alive after the manager drops an entry, so a test can
    // still read what a removed one was sent.
    std::vector<std::shared_ptr<RecordingHandle>> handles;
    // All handles share one log, which makes the order of calls across different handles
    // comparable.
    std::vector<std::string> log;
    size_t asked = 0;
};

// A served page: the frames of a real page, its index, and placements a test sets by
// content id (the others are computed).
class FakePage : public quor::Plugin::PageSource {
public:
    // Inside the parentheses of the initialisers the names mean the parameters; in the methods
    // below they mean the members.
    FakePage(std::shared_ptr<quor::RenderDocPage> page, int32_t index) : page(std::move(page)), index(index) {}
    std::shared_ptr<const void> getPageObject() override { return page; }
    void collectPluginNodes(std::vector<quor::ContentNodePtr> &out) override
    {
        // Counted so that a test can prove the manager never asked this page for its frames.
        ++collected;
        quor::Plugin::Manager::visitPluginNodes(*page, [&out](const quor::ContentNodePtr &n) { out.push_back(n); });
    }
    // A placement set by the test wins, and any other frame goes through the manager's own
    // computation. The node has to belong to a plug-in frame that still exists, because the frame
    // is used directly to get the id.
    bool computePlacement(const quor::ContentNodePtr &node, quor::Plugin::Placement &out) override
    {
        auto it = placements.find(node->getPluginContent()->getId());
        if (it == placements.end()) return quor::Plugin::Manager::computePlacement(node, out);
        out = it->second;
        return true;
    }
    int32_t getPageIndex() override { return index; }
    Container *getContentContainer() override { return page.get(); }

    std::shared_ptr<quor::RenderDocPage> page;
    int32_t index;
    std::map<uint32_t, quor::Plugin::Placement> placements;
    int collected = 0;
};

class PluginManagerTest : public quor_test::PropertyTest {
protected:
    // The base fixture is set up before makePage builds the first property list.
    void SetUp() override
    {
        PropertyTest::SetUp();
        page = makePage();
    }
    // A frame of the page laid out at 100 x 50 at (x, 0) after `passed` items of a flow.
    PluginContent *frame(uint32_t id, float x, int32_t passed, std::initializer_list<TreeBuilder::Property> properties)
    {
        return frameOn(*page, id, x, passed, properties);
    }
    // The order matters: the id and offsets are in place before layout settles the size, and
    // doLayout then records the frame together with its flow position. With passed at 2, the host
    // later sees flow index 2. Sizes of 100 x 50 fit the 600 x 800 offer, so they are kept as
    // declared.
    PluginContent *frameOn(quor::RenderDocPage &on, uint32_t id, float x, int32_t passed,
                           std::initializer_list<TreeBuilder::Property> properties)
    {
        PluginContent *plugin = TreeBuilder::add<PluginContent>(&on, properties);
        plugin->setId(id);
        plugin->setOffsets(x, 0);
        plugin->layout(600, 800, nullptr, nullptr);
        quor::LayoutResult result;
        plugin->doLayout(result, nullptr, flowAfter(passed));
        return plugin;
    }
    // Builds a root with as many empty children as items wanted and steps over all of them, so the
    // returned flow stands behind the last one. With passed at 0 the root is empty and no step is
    // taken.
    std::shared_ptr<quor::__ContentFlowIterator> flowAfter(int32_t passed)
    {
        quorsdk::SharedPtr<quorsdk::IStructure> root(new quorsdk::Structure(nullptr, 0));
        for (int32_t i = 0; i < passed; ++i)
            root->appendChild(quorsdk::SharedPtr<quorsdk::IStructure>(new quorsdk::Structure(nullptr, 0)));
        auto flow = std::make_shared<quor::__ContentFlowIterator>(std::weak_ptr<quor::LayoutFlowOwner>(),
                                                                  quor::kUnresolvedFlowKey, root);
        for (int32_t i = 0; i < passed; ++i) flow->next();
        // Checks the helper itself, so a wrong flow index in a test cannot come from a flow that
        // was stepped wrongly.
        EXPECT_EQ(flow->getItemsPassed(), passed);
        return flow;
    }
    // Walks the page again on each call, so frames added since the last call are included, in the
    // order of the page.
    std::vector<quor::ContentNodePtr> nodes()
    {
        std::vector<quor::ContentNodePtr> out;
        quor::Plugin::Manager::visitPluginNodes(*page, [&out](const quor::ContentNodePtr &n) { out.push_back(n); });
        return out;
    }
    static quorsdk::PropertyValue size(double v) { return number(v); }
    std::shared_ptr<quor::RenderDocPage> makePage()
    {
        // With fixed layout the frames stay at the offsets a test gives them instead of being
        // stacked.
        auto made =
            std::make_shared<quor::RenderDocPage>(TreeBuilder::list({{sym::kSym_layout, symbol(sym::kSym_fixed)}}));
        // The size equals the 600 x 800 view that most page updates use, so a frame at x 600 just
        // touches the right edge.
        made->setContentSize(600, 800);
        return made;
    }

    std::shared_ptr<quor::RenderDocPage> page;
    // The managers keep a pointer to this handler. They are locals of the test bodies, so the
    // fixture's member outlives them.
    RecordingHandler handler;
};

TEST_F(PluginManagerTest, CreatePluginsInitialisesEachHandleThenShowsIt)
{
    // This frame has both a manifest and a resource name, and the host is expected to get the
    // manifest as its resource id.
    frame(11, 0, 2, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)},
                     {sym::kSym_manifest, symbol(sym::kSym_plugin)},
                     {sym::kSym_resource_name, symbol(sym::kSym_image)}});
    // With no manifest, the resource name becomes the resource id.
    PluginContent *named = frame(12, 200, 5, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)},
                                              {sym::kSym_resource_name, symbol(sym::kSym_image)}});
    // The id is replaced after the frame was laid out, yet the state sent to the host carries this
    // name and kind 3, so layout does not freeze them. The content id stays 12.
    named->setPluginId("video", 3);
    quor::Plugin::Manager manager(&handler);
    manager.createPlugins(nodes(), page);

    // Each frame is initialised and shown before the next one is made. No coordinates follow, as
    // the initial state already carries position and size.
    const std::vector<std::string> expected = {"0 initialize", "0 lifecycle 4", "1 initialize", "1 lifecycle 4"};
    EXPECT_EQ(handler.log, expected);
    ASSERT_EQ(handler.handles.size(), 2u);
    struct Expected {
        uint32_t resourceId;
        std::vector<uint8_t> name;
        int32_t idKind, flowIndex;
        uint32_t contentId;
        double x;
    } states[] = {
        {static_cast<uint32_t>(sym::kSym_plugin), {}, 0, 2, 11, 0},  // manifest first
        {static_cast<uint32_t>(sym::kSym_image), {'v', 'i', 'd', 'e', 'o'}, 3, 5, 12, 200},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(handler.handles[i]->states.size(), 1u);
        const InitialState &s = handler.handles[i]->states[0];
        EXPECT_EQ(s.version, 1u);
        EXPECT_EQ(s.resourceId, states[i].resourceId);
        EXPECT_EQ(s.name, states[i].name);  // no terminator
        EXPECT_EQ(s.idKind, states[i].idKind);
        EXPECT_EQ(s.flowIndex, states[i].flowIndex);
        EXPECT_EQ(s.contentId, states[i].contentId);
        EXPECT_DOUBLE_EQ(s.x, states[i].x);
        EXPECT_DOUBLE_EQ(s.width, 100);
        EXPECT_DOUBLE_EQ(s.height, 50);
    }
    EXPECT_EQ(manager.getPlugins().size(), 2u);
    EXPECT_EQ(manager.getShownPlugins().size(), 2u);
    quor::Plugin::Entry entry;
    // The lookup goes by frame, so it has to return the second handle and not just any entry.
    ASSERT_TRUE(manager.lookup(*named, entry));
    EXPECT_EQ(entry.handle, handler.handles[1]);
    EXPECT_EQ(entry.page, page);
}

TEST_F(PluginManagerTest, APluginNodeHandsOutItsFrameAndMimeText)
{
    quorsdk::IStringTable *table = page->getStringTable();
    ASSERT_NE(table, nullptr);
    const quorsdk::PropertyValue mime = quorsdk::PropertyValue::makeString(table, "audio/mp3", -1);
    PluginContent *plugin =
        frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}, {sym::kSym_mime, mime}});
    // A plain container stands beside the frame to show that the walk skips children that are not
    // plug-ins.
    TreeBuilder::add<Container>(page.get());
    const std::vector<quor::ContentNodePtr> found = nodes();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getPluginContent(), plugin);
    EXPECT_STREQ(found[0]->getPluginMimeType(), "audio/mp3");
    // The frame was added first, so index 1 is the plain container. A node can be made for it, but
    // both plug-in getters then answer null.
    const quor::ContentNodePtr other = quor::ContentNodeImpl::create(page->getChildren()[1], page);
    EXPECT_EQ(other->getPluginContent(), nullptr);
    EXPECT_EQ(other->getPluginMimeType(), nullptr);
    // Detached once the page goes.
    page.reset();
    // The nodes do not keep the page alive. With the last owner gone they answer null instead of
    // reaching for the old frame, and the plugin pointer above must not be used any more.
    EXPECT_EQ(found[0]->getPluginContent(), nullptr);
    EXPECT_EQ(found[0]->getPluginMimeType(), nullptr);
}

TEST_F(PluginManagerTest, AFrameAlreadyManagedGetsNoSecondHandle)
{
    frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    quor::Plugin::Manager manager(&handler);
    manager.createPluginsHidden(nodes(), page);
    // The frame is known already, so the handler is not asked again. It is not shown either: the
    // log gains no lifecycle line, and a frame made hidden stays hidden until something shows it.
    manager.createPlugins(nodes(), page);
    EXPECT_EQ(handler.asked, 1u);
    EXPECT_EQ(handler.log, std::vector<std::string>{"0 initialize"});
    EXPECT_EQ(manager.getPlugins().size(), 1u);
}

TEST_F(PluginManagerTest, TheHiddenFormSendsNoLifecycleAndShowsNothing)
{
    frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    quor::Plugin::Manager manager(&handler);
    manager.createPluginsHidden(nodes(), page);
    EXPECT_EQ(handler.log, std::vector<std::string>{"0 initialize"});
    EXPECT_EQ(manager.getPlugins().size(), 1u);
    EXPECT_TRUE(manager.getShownPlugins().empty());

    // Shown later: lifecycle, then the coordinates.
    std::vector<quor::Plugin::Entry> entries;
    // The entries are copied into a vector of their own, which is the form showPlugins takes,
    // while the manager stores them under a key.
    for (const auto &e : manager.getPlugins()) entries.push_back(e.second);
    manager.showPlugins(entries);
    // A handle shown after its creation gets its coordinates too, since its initial state may be
    // out of date by then.
    const std::vector<std::string> expected = {"0 initialize", "0 lifecycle 4", "0 coords 0 0 100 50"};
    EXPECT_EQ(handler.log, expected);
    EXPECT_EQ(manager.getShownPlugins().size(), 1u);
}

TEST_F(PluginManagerTest, AFrameTheHostDeclinesGetsNoEntryAndKeepsItsRoom)
{
    // Turn 0 is the frame with id 11 and turn 1 the one with id 12, so the hosted frame logs under
    // number 1.
    handler.accept = {false, true};
    PluginContent *declined = frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    PluginContent *hosted = frame(12, 200, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    quor::Plugin::Manager manager(&handler);
    manager.createPlugins(nodes(), page);
    EXPECT_EQ(handler.asked, 2u);
    const std::vector<std::string> expected = {"1 initialize", "1 lifecycle 4"};
    EXPECT_EQ(handler.log, expected);
    quor::Plugin::Entry entry;
    // Declining leaves no trace in the manager, so the lookup has to report failure.
    EXPECT_FALSE(manager.lookup(*declined, entry));
    EXPECT_TRUE(manager.lookup(*hosted, entry));
    EXPECT_EQ(manager.getPlugins().size(), 1u);
    EXPECT_EQ(manager.getShownPlugins().size(), 1u);
    // The declined frame is still laid out in its box and still on the page.
    EXPECT_FLOAT_EQ(declined->getContentWidth(), 100);
    EXPECT_FLOAT_EQ(declined->getContentHeight(), 50);
    EXPECT_EQ(page->getChildren().size(), 2u);
    // Placing the page's frames reaches only the hosted one (no view: nothing at all).
    manager.placePluginsOfPage(*page);
    EXPECT_EQ(handler.log.size(), 2u);
    // The first node is the declined frame and adds nothing to the log; the second adds one
    // placement, which takes the log from 2 lines to 3.
    manager.placeContent(nodes()[0], *page);
    manager.placeContent(nodes()[1], *page);
    EXPECT_EQ(handler.log.back(), "1 placement");
    EXPECT_EQ(handler.log.size(), 3u);
}

// The defaults describe an unscaled box that is not fixed; the cases for fixed frames pass mode 1.
quor::Plugin::Placement box(double x, double y, float w, float h, float scale = 1, int32_t mode = 0)
{
    quor::Plugin::Placement p;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.scale = scale;
    p.mode = mode;
    return p;
}

// The lifecycle values the handle with the number was sent, in order.
std::vector<int> lifecycles(const RecordingHandler &handler, int number)
{
    // The blank after the number belongs to the prefix, so looking for handle 1 does not pick up
    // lines of handle 11.
    const std::string prefix = std::to_string(number) + " lifecycle ";
    std::vector<int> out;
    for (const std::string &line : handler.log)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(std::stoi(line.substr(prefix.size())));
    return out;
}

TEST(PluginViewTest, ABoxIsInViewOnlyWhenItOverlapsStrictlyAndAFixedFrameAlwaysIs)
{
    // The scale enlarges the size but not the position: at x -150 a width of 100 scaled by 2 ends
    // at 50, inside the view, while unscaled it would end at -50. A negative width reaches to the
    // left: from x 100 it covers 0 to 100 and is in view, from x 0 it covers -100 to 0 and only
    // touches.
    const struct {
        const char *what;
        quor::Plugin::Placement placement;
        unsigned width, height;
        bool inView;
    } cases[] = {
        {"inside", box(10, 10, 100, 50), 600, 800, true},
        {"one pixel over the right edge", box(599, 10, 100, 50), 600, 800, true},
        {"touching the right edge", box(600, 10, 100, 50), 600, 800, false},
        {"touching the left edge", box(-100, 10, 100, 50), 600, 800, false},
        {"touching the top edge", box(10, -50, 100, 50), 600, 800, false},
        {"touching the bottom edge", box(10, 800, 100, 50), 600, 800, false},
        {"negative width reaching in", box(100, 10, -100, 50), 600, 800, true},
        {"negative width touching the left edge", box(0, 10, -100, 50), 600, 800, false},
        {"scaled into the view", box(-150, 10, 100, 50, 2), 600, 800, true},
        {"scaled to nothing", box(10, 10, 100, 50, 0), 600, 800, false},
        {"no width", box(10, 10, 0, 50), 600, 800, false},
        {"a view of height 0", box(10, 10, 100, 50), 600, 0, false},
        {"fixed, far outside", box(5000, 5000, 0, 0, 1, 1), 600, 800, true},
        {"fixed, a view of height 0", box(10, 10, 100, 50, 1, 1), 600, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The test needs no manager, only a placement and the view's size. A fixed frame skips the
        // comparison altogether, so even a 0 x 0 box at 5000 counts as in view.
        EXPECT_EQ(quor::Plugin::Manager::isInView(c.placement, c.width, c.height), c.inView);
    }
}

TEST_F(PluginManagerTest, PageByPageThePreviousPageStaysLoadedHiddenAndTheOneBeforeIsRemoved)
{
    std::shared_ptr<quor::RenderDocPage> pages[] = {makePage(), makePage(), makePage()};
    // A and B sit on different pages and the third page has no frames, so turning to it creates
    // nothing and only shows what happens to the older ones.
    frameOn(*pages[0], 11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});  // A
    frameOn(*pages[1], 12, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});  // B
    FakePage served[] = {{pages[0], 0}, {pages[1], 1}, {pages[2], 2}};
    quor::Plugin::Manager manager(&handler);

    manager.updatePage(served[0], 600, 800);
    // Made, shown, then placed in the page.
    const std::vector<std::string> first = {"0 initialize", "0 lifecycle 4", "0 placement"};
    EXPECT_EQ(handler.log, first);
    // Turning to B's page hides A but keeps it loaded. The next turn leaves A two pages behind, so
    // A is sent 0 and dropped, and B is hidden in its place.
    manager.updatePage(served[1], 600, 800);
    manager.updatePage(served[2], 600, 800);

    ASSERT_EQ(handler.handles.size(), 2u);
    EXPECT_EQ(lifecycles(handler, 0), (std::vector<int>{4, 1, 0}));  // A
    EXPECT_EQ(lifecycles(handler, 1), (std::vector<int>{4, 1}));     // B
    ASSERT_EQ(manager.getPlugins().size(), 1u);
    EXPECT_EQ(manager.getPlugins().begin()->second.handle, handler.handles[1]);
    // The entry keeps the index of the page it was made on, 1, not that of the page being served,
    // which is 2.
    EXPECT_EQ(manager.getPlugins().begin()->second.pageIndex, 1);
    EXPECT_TRUE(manager.getShownPlugins().empty());

    // Back on page 2, B is shown again with its coordinates and gets no second handle.
    handler.log.clear();
    manager.updatePage(served[1], 600, 800);
    // No placement is sent this time: the first update placed a handle it had just made, while one
    // that is shown again gets coordinates.
    const std::vector<std::string> back = {"1 lifecycle 4", "1 coords 0 0 100 50"};
    EXPECT_EQ(handler.log, back);
    EXPECT_EQ(handler.asked, 2u);
    EXPECT_EQ(manager.getShownPlugins().size(), 1u);
    // Served again, a shown frame only gets its coordinates.
    handler.log.clear();
    manager.updatePage(served[1], 600, 800);
    EXPECT_EQ(handler.log, std::vector<std::string>{"1 coords 0 0 100 50"});
}

TEST_F(PluginManagerTest, AFrameLeavingTheViewIsHiddenAndComesBackShown)
{
    frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    FakePage served(page, 4);
    quor::Plugin::Manager manager(&handler);
    manager.updatePage(served, 600, 800);
    // Only the served placement changes. The frame keeps its own offsets, so what follows depends
    // on the placement alone.
    served.placements[11] = box(600, 0, 100, 50);  // touches the right edge
    handler.log.clear();
    manager.updatePage(served, 600, 800);
    EXPECT_EQ(handler.log, std::vector<std::string>{"0 lifecycle 1"});
    EXPECT_TRUE(manager.getShownPlugins().empty());
    EXPECT_EQ(manager.getPlugins().size(), 1u);
    // One pixel further left the box covers 599 to 699 and overlaps the view of 600 again.
    served.placements[11] = box(599, 0, 100, 50);
    handler.log.clear();
    manager.updatePage(served, 600, 800);
    // The x of 599 comes from the placement set by the test; the frame's own offset is still 0.
    const std::vector<std::string> shown = {"0 lifecycle 4", "0 coords 599 0 100 50"};
    EXPECT_EQ(handler.log, shown);
}

TEST_F(PluginManagerTest, AViewOfHeightZeroShowsOnlyFixedFrames)
{
    frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    frame(12, 200, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)},
                       {sym::kSym_position, symbol(sym::kSym_fixed)}});
    frame(13, 600, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    FakePage served(page, 0);
    quor::Plugin::Manager manager(&handler);
    // A height of 0 leaves no area to overlap, so frames 11 and 13 are made hidden, and only frame
    // 12, which is fixed, is shown.
    manager.updatePage(served, 600, 0);
    ASSERT_EQ(handler.handles.size(), 3u);
    // Hidden ones are made first, then the shown one; all of them are placed.
    const std::vector<std::string> expected = {"0 initialize", "1 initialize", "2 initialize", "2 lifecycle 4",
                                               "0 placement",  "1 placement",  "2 placement"};
    EXPECT_EQ(handler.log, expected);
    // Handles are numbered in the order they are made, not in page order. Frames 11 and 13 come
    // first as hidden ones and get 0 and 1, so frame 12 becomes handle 2.
    EXPECT_EQ(handler.handles[2]->states[0].contentId, 12u);
    EXPECT_EQ(manager.getPlugins().size(), 3u);
    EXPECT_EQ(manager.getShownPlugins().size(), 1u);

    // At full height the frame touching the right edge stays hidden.
    handler.log.clear();
    manager.updatePage(served, 600, 800);
    // Frame 11 now comes into view and is shown with its coordinates. Frame 12 was shown before
    // and gets coordinates only. Frame 13 starts exactly at 600 and gets no call.
    const std::vector<std::string> shown = {"0 lifecycle 4", "0 coords 0 0 100 50", "2 coords 200 0 100 50"};
    EXPECT_EQ(handler.log, shown);
}

TEST_F(PluginManagerTest, WithoutAHandlerNothingIsCreatedShownOrRemoved)
{
    frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    FakePage served(page, 0);
    quor::Plugin::Manager none(nullptr);
    none.updatePage(served, 600, 800);
    // Without a handler the update stops before it asks the page for its frames.
    EXPECT_EQ(served.collected, 0);
    EXPECT_TRUE(none.getPlugins().empty());

    // A handler taken away leaves the handles made as they are.
    quor::Plugin::Manager manager(&handler);
    manager.updatePage(served, 600, 800);
    manager.setHandler(nullptr);
    // An empty page with another index: with a handler in place, serving it would hide the frame
    // of page 0.
    FakePage far(makePage(), 5);
    handler.log.clear();
    manager.updatePage(far, 600, 800);
    EXPECT_TRUE(handler.log.empty());
    // The old entry is still managed and still counts as shown, so removing the handler does not
    // unload anything by itself.
    EXPECT_EQ(manager.getPlugins().size(), 1u);
    EXPECT_EQ(manager.getShownPlugins().size(), 1u);
}

}  // namespace
