// The plug-in manager: handles made through the host's handler, initialised from the frame
// and recorded as shown, or left hidden; frames the host declines.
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
    RecordingHandle(int number, std::vector<std::string> &log) : m_number(number), m_log(log) {}
    void initialize(const InitialState &state) override
    {
        states.push_back(state);
        record("initialize");
    }
    void updateLifecycle(quor::Callbacks::Plugin::Lifecycle::en state) override
    {
        record("lifecycle " + std::to_string(static_cast<int>(state)));
    }
    void updateQuorPosition(const quorsdk::Position &) override { record("position"); }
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
    void createPlugin(std::shared_ptr<quor::Callbacks::Plugin::Handle> &out) override
    {
        const size_t turn = asked++;
        if (turn < accept.size() && !accept[turn]) return;
        auto handle = std::make_shared<RecordingHandle>(static_cast<int>(turn), log);
        handles.push_back(handle);
        out = handle;
    }
    std::vector<bool> accept;
    std::vector<std::shared_ptr<RecordingHandle>> handles;
    std::vector<std::string> log;
    size_t asked = 0;
};

class PluginManagerTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list({{sym::kSym_layout, symbol(sym::kSym_fixed)}}));
        page->setContentSize(600, 800);
    }
    // A frame of the page laid out at 100 x 50 at (x, 0) after `passed` items of a flow.
    PluginContent *frame(uint32_t id, float x, int32_t passed, std::initializer_list<TreeBuilder::Property> properties)
    {
        PluginContent *plugin = TreeBuilder::add<PluginContent>(page.get(), properties);
        plugin->setId(id);
        plugin->setOffsets(x, 0);
        plugin->layout(600, 800, nullptr, nullptr);
        quor::LayoutResult result;
        plugin->doLayout(result, nullptr, flowAfter(passed));
        return plugin;
    }
    std::shared_ptr<quor::__ContentFlowIterator> flowAfter(int32_t passed)
    {
        quorsdk::SharedPtr<quorsdk::IStructure> root(new quorsdk::Structure(nullptr, 0));
        for (int32_t i = 0; i < passed; ++i)
            root->appendChild(quorsdk::SharedPtr<quorsdk::IStructure>(new quorsdk::Structure(nullptr, 0)));
        auto flow = std::make_shared<quor::__ContentFlowIterator>(std::weak_ptr<quor::LayoutFlowOwner>(),
                                                                  quor::kUnresolvedFlowKey, root);
        for (int32_t i = 0; i < passed; ++i) flow->next();
        EXPECT_EQ(flow->getItemsPassed(), passed);
        return flow;
    }
    std::vector<quor::ContentNodePtr> nodes()
    {
        std::vector<quor::ContentNodePtr> out;
        quor::Plugin::Manager::visitPluginNodes(*page, [&out](const quor::ContentNodePtr &n) { out.push_back(n); });
        return out;
    }
    static quorsdk::PropertyValue size(double v) { return number(v); }

    std::shared_ptr<quor::RenderDocPage> page;
    RecordingHandler handler;
};

TEST_F(PluginManagerTest, CreatePluginsInitialisesEachHandleThenShowsIt)
{
    frame(11, 0, 2, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)},
                     {sym::kSym_manifest, symbol(sym::kSym_plugin)},
                     {sym::kSym_resource_name, symbol(sym::kSym_image)}});
    PluginContent *named = frame(12, 200, 5, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)},
                                              {sym::kSym_resource_name, symbol(sym::kSym_image)}});
    named->setPluginId("video", 3);
    quor::Plugin::Manager manager(&handler);
    manager.createPlugins(nodes(), page);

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
    TreeBuilder::add<Container>(page.get());
    const std::vector<quor::ContentNodePtr> found = nodes();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getPluginContent(), plugin);
    EXPECT_STREQ(found[0]->getPluginMimeType(), "audio/mp3");
    const quor::ContentNodePtr other = quor::ContentNodeImpl::create(page->getChildren()[1], page);
    EXPECT_EQ(other->getPluginContent(), nullptr);
    EXPECT_EQ(other->getPluginMimeType(), nullptr);
    // Detached once the page goes.
    page.reset();
    EXPECT_EQ(found[0]->getPluginContent(), nullptr);
    EXPECT_EQ(found[0]->getPluginMimeType(), nullptr);
}

TEST_F(PluginManagerTest, AFrameAlreadyManagedGetsNoSecondHandle)
{
    frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    quor::Plugin::Manager manager(&handler);
    manager.createPluginsHidden(nodes(), page);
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
    for (const auto &e : manager.getPlugins()) entries.push_back(e.second);
    manager.showPlugins(entries);
    const std::vector<std::string> expected = {"0 initialize", "0 lifecycle 4", "0 coords 0 0 100 50"};
    EXPECT_EQ(handler.log, expected);
    EXPECT_EQ(manager.getShownPlugins().size(), 1u);
}

TEST_F(PluginManagerTest, AFrameTheHostDeclinesGetsNoEntryAndKeepsItsRoom)
{
    handler.accept = {false, true};
    PluginContent *declined = frame(11, 0, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    PluginContent *hosted = frame(12, 200, 0, {{sym::kSym_width, size(100)}, {sym::kSym_height, size(50)}});
    quor::Plugin::Manager manager(&handler);
    manager.createPlugins(nodes(), page);
    EXPECT_EQ(handler.asked, 2u);
    const std::vector<std::string> expected = {"1 initialize", "1 lifecycle 4"};
    EXPECT_EQ(handler.log, expected);
    quor::Plugin::Entry entry;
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
    manager.placeContent(nodes()[0], *page);
    manager.placeContent(nodes()[1], *page);
    EXPECT_EQ(handler.log.back(), "1 placement");
    EXPECT_EQ(handler.log.size(), 3u);
}

}  // namespace
