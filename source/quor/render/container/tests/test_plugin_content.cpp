// Plug-in frames: the order of their ids, the ids decorators give them, the second layout
// under a fixed-width parent, the plug-in data of a laid-out frame and the placeholder.
#include <memory>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "interface/Settings.h"
#include "render/container/PluginContent.h"
#include "render/container/RenderDocPage.h"
#include "render/container/tests/RecordingCanvas.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/DrawContext.h"
#include "render/structure/RenderDocSection.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::ContentPluginId;
using quor::DynamicPluginId;
using quor::PluginContent;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

// Builds small container trees by hand and checks the ids, sizes and recorded data that their
// plug-in frames end up with. The fixture hangs a frame under a parent container, so that the
// frame can reach its parent's properties and string table. A test gives the frame its properties,
// then an id or offsets, and then calls layout; where the recorded data matters, doLayout has to
// follow. The placeholder test draws through a canvas that turns calls into lines of text, so one
// comparison covers both their order and their arguments.
int quor_test::SizedFont::alive = 0;

namespace {

class PluginTest : public quor_test::PropertyTest {
protected:
    // Ties the frame to its parent in three places: the property list's parent, the frame's own
    // parent pointer and the parent's list of children. The property list is complete before the
    // frame is created from it. Tests never delete the returned pointer and use it only while the
    // parent is alive.
    PluginContent *pluginIn(Container &parent, std::vector<TreeBuilder::Property> properties = {})
    {
        quor::RenderPropertyListPtr list = TreeBuilder::list();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        list->setParent(parent.getRenderProperties());
        PluginContent *plugin = PluginContent::create(list);
        plugin->setParent(&parent);
        parent.addChild(plugin);
        return plugin;
    }
    std::unique_ptr<Container> parent(std::vector<TreeBuilder::Property> properties = {})
    {
        quor::RenderPropertyListPtr list = TreeBuilder::list();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        std::unique_ptr<Container> p(new Container(list));
        // The size is set by hand because these tests lay out only the frame, never the parent
        // itself.
        p->setContentSize(400, 400);
        return p;
    }
    quorsdk::ImmutableString name(const char *text) { return quorsdk::ImmutableString(std::string(text)); }
};

TEST_F(PluginTest, ContentIdsOrderByPositionIdAndDynamicOnesAfterThemByKind)
{
    // The high key does not fit a signed 32-bit integer: compared as signed, 0xFFFFFFF0 would be
    // -16 and sort below 3.
    const ContentPluginId low(3), high(0xFFFFFFF0u);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    // The order must be strict: an id is not less than an equal one, which ordered containers rely
    // on to recognise equal keys.
    EXPECT_FALSE(low < ContentPluginId(3));

    // Names interned in one table: keys 1 ("a") and 2 ("b").
    quorsdk::StringTable table;
    quorsdk::ImmutableString a, b;
    table.internString(a, "a", 1);
    table.internString(b, "b", 1);
    // The checks on kinds mean something only if b really has the larger key.
    ASSERT_LT(a.id(), b.id());
    // kind1b joins the larger key to the smaller kind, so it can sort before kind2a only if the
    // kind outweighs the key. kind1a and kind1b share a kind, so there the key decides.
    const DynamicPluginId kind1b(b, 1), kind2a(a, 2), kind1a(a, 1);
    const std::vector<const quor::PluginId *> dynamics = {&kind1b, &kind2a, &kind1a};
    // The content key is close to the largest possible and the dynamic keys are only 1 and 2, so
    // the sort of id has to be compared before any key.
    for (const quor::PluginId *dynamic : dynamics) {
        EXPECT_TRUE(high < *dynamic);
        EXPECT_FALSE(*dynamic < high);
    }
    // Kind first, whatever the keys; then the key.
    EXPECT_TRUE(kind1b < kind2a);
    EXPECT_FALSE(kind2a < kind1b);
    EXPECT_TRUE(kind1a < kind1b);
    // The same name in the same kind: equal.
    const DynamicPluginId again(a, 1);
    EXPECT_FALSE(kind1a < again);
    EXPECT_FALSE(again < kind1a);
}

TEST_F(PluginTest, SetPluginIdKeepsKindZeroAndMakesContentIdsOutsideOneToFour)
{
    struct Case {
        int32_t kind;
        int32_t expectedKind;  // -1: the id is left as it was
    } cases[] = {{0, -1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {-1, 0}, {1000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<Container> p = parent();
        PluginContent *plugin = pluginIn(*p);
        plugin->setId(77);
        // Kept so that the ids can be compared as pointers. Kind 0 must leave this very object in
        // place, while kind 5 must install a new one although it also has kind 0 and key 77.
        quor::PluginIdPtr before = plugin->getPluginId();
        ASSERT_TRUE(before);
        EXPECT_EQ(before->getKind(), 0);
        EXPECT_EQ(before->getKey(), 77u);
        plugin->setPluginId("player", c.kind);
        quor::PluginIdPtr after = plugin->getPluginId();
        if (c.expectedKind < 0) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_NE(after, before);
        EXPECT_EQ(after->getKind(), c.expectedKind);
        // The cast tells the two classes of id apart. Kinds 1 to 4 pass it; 5, -1 and 1000 give a
        // plain content id, which drops the name and takes its key from the 77 set above.
        auto dynamic = std::dynamic_pointer_cast<const DynamicPluginId>(after);
        if (c.expectedKind == 0) {
            EXPECT_FALSE(dynamic);
            EXPECT_EQ(after->getKey(), 77u);
            continue;
        }
        ASSERT_TRUE(dynamic);
        EXPECT_STREQ(dynamic->getName().c_str(), "player");
        // The key is the name's id in the content's string table.
        int32_t id = 0;
        ASSERT_NE(plugin->getStringTable(), nullptr);
        plugin->getStringTable()->getId(id, "player", 6, false);
        // The lookup has to move the id away from 0, otherwise the comparison of keys could pass
        // with both sides at 0.
        EXPECT_NE(id, 0);
        EXPECT_EQ(after->getKey(), static_cast<uint32_t>(id));
    }
}

TEST_F(PluginTest, ANullNameMakesADynamicIdWithoutAName)
{
    std::unique_ptr<Container> p = parent();
    PluginContent *plugin = pluginIn(*p);
    // The kind alone selects the class of id, so kind 2 gives a dynamic one even without a name.
    // With no name to look up, its key is 0.
    plugin->setPluginId(nullptr, 2);
    auto dynamic = std::dynamic_pointer_cast<const DynamicPluginId>(plugin->getPluginId());
    ASSERT_TRUE(dynamic);
    EXPECT_EQ(dynamic->getKind(), 2);
    EXPECT_TRUE(dynamic->getName().empty());
    EXPECT_EQ(dynamic->getKey(), 0u);
}

TEST_F(PluginTest, ADeclaredSizeIsScaledIntoTheOfferUnderAFixedWidthParent)
{
    struct Case {
        const char *name;
        bool fixedWidthParent;
        bool expectedFits;
        float width, height;
    } cases[] = {
        {"fixed_width parent: laid out again at 200 x 150", true, true, 200, 150},
        {"no fixed_width: the frame does not fit", false, false, 400, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TreeBuilder::Property> parentProperties;
        if (c.fixedWidthParent) parentProperties.push_back({sym::kSym_fixed_width, number(200)});
        std::unique_ptr<Container> p = parent(parentProperties);
        // The declared 400 x 300 meets an offer of 200 x 300. The width allows a factor of 0.5 and
        // the height a factor of 1; the smaller one applied to both sides gives 200 x 150. Without
        // fixed_width on the parent the declared size is kept and the width overflows.
        PluginContent *plugin = pluginIn(*p, {{sym::kSym_width, number(400)}, {sym::kSym_height, number(300)}});
        bool fitsWidth = false, fitsHeight = false;
        EXPECT_EQ(plugin->layout(200, 300, &fitsWidth, &fitsHeight), c.expectedFits);
        // The return value and the two flags must tell the same story: true only when both axes
        // fit.
        EXPECT_EQ(fitsWidth && fitsHeight, c.expectedFits);
        EXPECT_FLOAT_EQ(plugin->getContentWidth(), c.width);
        EXPECT_FLOAT_EQ(plugin->getContentHeight(), c.height);
    }
}

TEST_F(PluginTest, WithoutBothDeclaredSizesThereIsNoSecondLayout)
{
    std::unique_ptr<Container> p = parent({{sym::kSym_fixed_width, number(200)}});
    // With no declared height there is no second side to scale, so the frame stays 400 wide in an
    // offer of 200 although the parent has fixed_width.
    PluginContent *plugin = pluginIn(*p, {{sym::kSym_width, number(400)}});
    EXPECT_FALSE(plugin->layout(200, 300, nullptr, nullptr));
    EXPECT_FLOAT_EQ(plugin->getContentWidth(), 400);
}

TEST_F(PluginTest, ContentLayoutRecordsSizePageOriginAndTheHostsProperties)
{
    std::unique_ptr<Container> p = parent({{sym::kSym_layout, symbol(sym::kSym_fixed)}});
    // Each level gets different offsets, and x differs from y, so a skipped level or swapped axes
    // would show in the page origin.
    p->setOffsets(30, 40);
    Container *middle = TreeBuilder::add<Container>(p.get(), {{sym::kSym_layout, symbol(sym::kSym_fixed)}});
    middle->setContentSize(400, 400);
    middle->setOffsets(5, 6);
    // The string properties are made before the frame exists, so they take the string table from
    // the container that will be its parent.
    quorsdk::IStringTable *table = middle->getStringTable();
    ASSERT_NE(table, nullptr);
    PluginContent *plugin = pluginIn(*middle, {{sym::kSym_fixed_width, number(120)},
                                               {sym::kSym_fixed_height, number(80)},
                                               {sym::kSym_mime, PropertyValue::makeString(table, "video/mp4", -1)},
                                               {sym::kSym_target, PropertyValue::makeString(table, "clip.mp4", -1)},
                                               {sym::kSym_manifest, symbol(sym::kSym_plugin)},
                                               {sym::kSym_resource_name, symbol(sym::kSym_image)}});
    plugin->setId(9);
    plugin->setOffsets(7, 8);
    plugin->layout(400, 400, nullptr, nullptr);
    quor::LayoutResult result;
    // layout settles the size first, then doLayout records the plug-in data. No flow is passed,
    // which is why the flow index below is 0.
    plugin->doLayout(result, nullptr, nullptr);
    const quor::PluginData &data = plugin->getPluginData();
    EXPECT_FLOAT_EQ(data.width, 120);
    EXPECT_FLOAT_EQ(data.height, 80);
    // The page origin is the frame's content corner plus the offsets of both ancestors: 5 + 30
    // across and 6 + 40 down.
    EXPECT_FLOAT_EQ(data.pageX, plugin->getContentLeft() + 5 + 30);
    EXPECT_FLOAT_EQ(data.pageY, plugin->getContentTop() + 6 + 40);
    EXPECT_EQ(data.mime, "video/mp4");
    EXPECT_EQ(data.target, "clip.mp4");
    EXPECT_EQ(data.manifest, static_cast<quorsdk::SymbolID>(sym::kSym_plugin));
    EXPECT_EQ(data.resourceName, static_cast<quorsdk::SymbolID>(sym::kSym_image));
    EXPECT_EQ(data.flowIndex, 0);
    // doLayout also leaves an entry in the result, found under the frame's content id 9.
    ASSERT_NE(result.getIntProperty(9), nullptr);
}

// A canvas that also logs the placeholder's calls.
class PlaceholderCanvas : public quor_test::RecordingCanvas {
public:
    // The colour is printed as lower-case hex without padding, so 0xFFAAAAAA at opacity 1 becomes
    // "color ffaaaaaa 1".
    void setSourceRGBA(uint32_t color, float opacity) override
    {
        std::ostringstream line;
        line << "color " << std::hex << color << std::dec << " " << opacity;
        log.push_back(line.str());
    }
    // The width is cut to a whole number, so a fraction would not show in the log.
    void setLineWidth(float width) override { log.push_back("line width " + std::to_string(static_cast<int>(width))); }
    void rectangle(float x, float y, float w, float h) override { log.push_back(text("rectangle", {x, y, w, h})); }
    void moveTo(float x, float y) override { log.push_back(text("move", {x, y})); }
    void lineTo(float x, float y) override { log.push_back(text("line", {x, y})); }
    void stroke() override { log.push_back("stroke"); }
    void fill() override { log.push_back("fill"); }

private:
    // Default stream formatting drops trailing zeros, so 100.0f is logged as "100" and the
    // expected lines can use plain integers.
    static std::string text(const char *what, std::initializer_list<float> values)
    {
        std::ostringstream line;
        line << what;
        for (float v : values) line << " " << v;
        return line.str();
    }
};

TEST_F(PluginTest, APlaceholderIsDrawnOnlyWhenTheViewAsksForIt)
{
    for (bool placeholders : {false, true}) {
        SCOPED_TRACE(placeholders ? "placeholders on" : "placeholders off");
        ::testing::NiceMock<quor::testing::FakeDocument> document;
        auto settings = std::make_shared<quor::Settings>();
        settings->setPluginOption(placeholders);
        auto page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
        // The section is what ties the page to the settings here, so the placeholder option
        // reaches the frame through it.
        page->setSection(std::make_shared<quor::__RenderDocSection>(&document, settings,
                                                                    quorsdk::SharedPtr<quorsdk::IDocSection>(), 1));
        page->setContentSize(400, 400);
        PluginContent *plugin = pluginIn(*page, {{sym::kSym_width, number(100)}, {sym::kSym_height, number(50)}});
        // A child that would draw if it were asked to.
        TreeBuilder::add<Container>(plugin, {{sym::kSym_fill_color, number(0xFF0000FF)}});
        plugin->layout(400, 400, nullptr, nullptr);
        PlaceholderCanvas canvas;
        quor::DrawContext context(&canvas, false);
        // The return value is the same whether or not the placeholder is drawn; only the log tells
        // the two passes apart.
        EXPECT_EQ(plugin->drawChildren(&context, 0, quor::Rectangle()), 1001);
        if (!placeholders) {
            EXPECT_TRUE(canvas.log.empty());
            continue;
        }
        // The outline and both diagonals form one path with a single stroke, and save and restore
        // enclose the colour and line width. The comparison is exact, so any drawing by the filled
        // child would add lines and fail it.
        const std::vector<std::string> expected = {
            "save", "color ffaaaaaa 1", "line width 2", "rectangle 0 0 100 50",
            "move 0 0", "line 100 50", "move 100 0", "line 0 50", "stroke", "restore"};
        EXPECT_EQ(canvas.log, expected);
    }
}

}  // namespace
