// Container drawing on a recording canvas: the border-box and content passes, children that
// stop the drawing, clip, own transform and shadows, the background fill and image tiles,
// border and outline, plain boxes and readiness.
#include <limits>
#include <stdexcept>
#include <utility>

#include "render/container/BorderPainting.h"
#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"
#include "render/container/tests/DrawRecord.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DrawContext.h"
#include "render/structure/PageStateSet.h"
#include "services/testing/FakePageSetOwner.h"
#include "services/testing/FakeImages.h"

using quor::Container;
using quor::Rectangle;
using quor_test::DrawRecord;
using quorsdk::PropertyValue;
using ::testing::_;
using ::testing::Return;
namespace sym = quorsdk;

namespace {

// Canvas calls as text, one call a line, with the name and the arguments separated by colons.
typedef std::vector<std::string> Lines;

// A child that answers a fixed code, counts its draws and can throw.
class CodeChild : public Container {
public:
    explicit CodeChild(int32_t code, bool throws = false) : m_code(code), m_throws(throws) {}
    // Saves and restores one frame of its own before it throws or returns, so each drawn child
    // adds one pair to the record and an imbalance can only come from the parent.
    int32_t draw(quor::DrawContext *context, int32_t, const Rectangle &) override
    {
        ++draws;
        context->canvas->saveFrame();
        context->canvas->restoreFrame();
        if (m_throws) throw std::runtime_error("draw failed");
        return m_code;
    }
    // Writes through order without a check, so a test must set order before it asks for readiness.
    // Only the code 1001 counts as ready.
    bool isReadyToDraw(quor::DrawContext *, const Rectangle &, int32_t, bool) override
    {
        order->push_back(this);
        return m_code == 1001;
    }
    int draws = 0;
    std::vector<Container *> *order = nullptr;

private:
    int32_t m_code;
    bool m_throws;
};

// A 10 x 10 drawable recording where it is drawn.
class TileDrawable : public quor::ImageDrawable {
public:
    float getWidth() const override { return 10; }
    float getHeight() const override { return 10; }
    // Chooses the path of the drawing: a native image goes to the canvas, while any other drawable
    // is asked to draw itself through drawAt.
    bool isNativeImage() const override { return native; }
    quor::__AbstractImage *getNativeImage() override { return &image; }
    // Records the position of each tile. The list grows over successive draws until a test clears
    // it.
    void drawAt(quor::__AbstractCanvas &, float x, float y) override { points.push_back({x, y}); }

    bool native = false;
    quor::testing::SizedImage image;
    std::vector<std::pair<float, float>> points;
};

class TestImage : public quor::VariableQualityImage {
public:
    bool isReady(quor::Preloader::AsyncLoader *, quor::CacheManager *, int32_t, int32_t, int32_t) override
    {
        return ready;
    }
    // Returns the same drawable each time, so a test can read the points from it after the
    // drawing.
    std::shared_ptr<quor::ImageDrawable> getDrawable(quor::Preloader::AsyncLoader *, quor::CacheManager *) override
    {
        return drawable;
    }
    void setQuality(int32_t q) override { quality = q; }
    void preload(quor::Preloader::AsyncLoader *, quor::CacheManager *, int32_t a, int32_t b) override
    {
        ++preloads;
        preloaded = {a, b};
    }
    void releaseResources() override { ++releases; }

    bool ready = true;
    int32_t quality = 0;
    int preloads = 0;
    // Starts at -1, -1, a pair the tests never pass, so a preload that did not happen cannot look
    // like one that did.
    std::pair<int32_t, int32_t> preloaded{-1, -1};
    int releases = 0;
    std::shared_ptr<TileDrawable> drawable = std::make_shared<TileDrawable>();
};

class ContainerDrawingTest : public quor_test::PropertyTest {
protected:
    // A root container of the content size over a list with the properties, style resolved.
    std::unique_ptr<Container> make(float width, float height,
                                    std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        auto list = node();
        // The properties go into the list before the container is built on it.
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        std::unique_ptr<Container> c(new Container(list));
        c->setParent(nullptr);
        c->setContentSize(width, height);
        return c;
    }
    // Each call has its own context, but the record can be shared. take() empties it, so a test
    // that draws twice takes the lines in between.
    int32_t draw(Container &c, DrawRecord &record)
    {
        quor::DrawContext context(&record.canvas(), false);
        return c.draw(&context, 0, Rectangle());
    }
    static PropertyValue integer(int32_t v, int unit = quorsdk::kUnitNone) { return PropertyValue::setInteger(v, unit); }
    static int frames(const Lines &lines, const char *which) { return DrawRecord::count(lines, which); }
    std::shared_ptr<TestImage> withImage()
    {
        auto image = std::make_shared<TestImage>();
        // The background symbol resolves to this image when the resources are asked for kSym_pdf
        // at scale 1.0. A later call replaces the answer, as the newest ON_CALL wins.
        ON_CALL(fakes.resources, createImage(sym::kSym_pdf, 1.0)).WillByDefault(Return(image));
        return image;
    }
};

TEST_F(ContainerDrawingTest, InvisibleContainerDrawsNothing)
{
    DrawRecord r;
    // The fill colour would leave lines in the record if the container were drawn, so an empty
    // record proves that not even a frame was opened.
    auto c = make(100, 50, {{sym::kSym_visibility, PropertyValue::makeFalse()}, {sym::kSym_fill_color, integer(0xFF0000)}});
    EXPECT_EQ(draw(*c, r), 1001);
    EXPECT_TRUE(r.take().empty());
}

TEST_F(ContainerDrawingTest, ChildStoppingTheDrawingKeepsFramesBalanced)
{
    DrawRecord r;
    auto parent = make(100, 50);
    auto *first = new CodeChild(1001), *stop = new CodeChild(1002), *later = new CodeChild(1001);
    parent->addChild(first);
    parent->addChild(stop);
    parent->addChild(later);
    // The code 1002 ends the loop over the children and becomes the parent's answer, while 1001
    // lets it go on.
    EXPECT_EQ(draw(*parent, r), 1002);
    EXPECT_EQ(first->draws, 1);
    EXPECT_EQ(stop->draws, 1);
    EXPECT_EQ(later->draws, 0);
    Lines lines = r.take();
    // Two frames belong to the parent, one for the border-box pass and one for the content pass,
    // and one to each of the two children drawn: 2 + 2 = 4.
    EXPECT_EQ(frames(lines, "saveFrame"), 4);
    EXPECT_EQ(frames(lines, "restoreFrame"), 4);

    // A child that throws leaves every frame restored.
    auto throwing = make(100, 50);
    // The child restores its own frame before it throws, so the two sides match only if the parent
    // unwinds its frames as well.
    throwing->addChild(new CodeChild(1001, true));
    EXPECT_THROW(draw(*throwing, r), std::runtime_error);
    lines = r.take();
    EXPECT_EQ(frames(lines, "saveFrame"), frames(lines, "restoreFrame"));
    // The last child's code is the answer.
    auto last = make(100, 50);
    last->addChild(new CodeChild(1004));
    EXPECT_EQ(draw(*last, r), 1004);
}

TEST_F(ContainerDrawingTest, ClipLimitsChildrenToTheContentBoxAndIsResetAfter)
{
    DrawRecord r;
    auto c = make(100, 50, {{sym::kSym_clip, PropertyValue::makeTrue()}});
    // Both passes move by the offsets, which is why the same translate appears twice below.
    c->setOffsets(7, 9);
    c->addChild(new CodeChild(1001));
    draw(*c, r);
    Lines lines = r.take();
    // The first pair of frames is the border-box pass, empty because there is nothing to paint. In
    // the content pass the clip follows the translate and so starts at 0, 0. The canvas takes the
    // height before the width, so a 100 by 50 box reads 50, 100. The clip is reset before its
    // frame is restored.
    Lines expected = {"saveFrame", "translate:7.00:9.00", "restoreFrame", "saveFrame", "translate:7.00:9.00",
                      "setClip:0.00:0.00:50.00:100.00", "saveFrame", "restoreFrame", "resetClip", "restoreFrame"};
    EXPECT_EQ(lines, expected);
    // Without clip the children are not clipped.
    auto open = make(100, 50);
    open->addChild(new CodeChild(1001));
    draw(*open, r);
    EXPECT_EQ(DrawRecord::count(r.take(), "setClip"), 0);
}

TEST_F(ContainerDrawingTest, OwnTransformAboutItsOriginAndShadowsAroundTheBackground)
{
    DrawRecord r;
    auto shadow = quorsdk::__PropertyList::create(nullptr);
    // Only the two offsets are given. The other four numbers in the expected setShadow line are
    // filled in by the code that draws.
    shadow->setProperty(sym::kSym_horizontal_offset, integer(3), false);
    shadow->setProperty(sym::kSym_vertical_offset, integer(4), false);
    quorsdk::PropertyVector shadows;
    shadows.push_back(integer(12));  // not a description: skipped
    shadows.push_back(PropertyValue::makePropertyList(shadow));
    quorsdk::PropertyVector matrix;
    // A quarter turn, whose entries 0, 1, -1, 0 are easy to find again in the recorded transform.
    for (double v : {0.0, 1.0, -1.0, 0.0}) matrix.push_back(number(v));
    auto c = make(100, 50,
                  {{sym::kSym_fill_color, integer(0xFF0000)},
                   {sym::kSym_shadows, PropertyValue::makeVector(shadows)},
                   {sym::kSym_transform, PropertyValue::makeVector(matrix)}});
    // The origin is set on the container's own transform after the list has been resolved and
    // before the drawing reads it.
    c->getOwnTransform()->originX = 5;
    c->getOwnTransform()->originY = 6;
    draw(*c, r);
    Lines lines = r.take();
    // The checks below reach index 9, so fewer than ten lines must end the test here.
    ASSERT_GE(lines.size(), 10u) << ::testing::PrintToString(lines);
    // After the move to its place (which the turn also shifts):
    EXPECT_EQ(Lines(lines.begin() + 2, lines.begin() + 9),
              (Lines{"translate:5.00:6.00", "transform:0.00:1.00:-1.00:0.00", "translate:-5.00:-6.00",
                     "setShadow:3.00:4.00:0.50:0.00:0.00:0.00", "setSourceRGBA:1.00:0.00:0.00:1.00",
                     "rectangle:0.00:0.00:50.00:100.00", "fill"}));
    // The shadow is cleared straight after the fill, so that what is painted later casts none.
    EXPECT_EQ(lines[9], "setShadow:NULL");
    // The content pass turns about the origin too.
    EXPECT_EQ(DrawRecord::count(lines, "transform:0.00:1.00:-1.00:0.00"), 2);
    // The paint is stored as the list's colour.
    EXPECT_TRUE(c->getRenderProperties()->hasColor());
    // The list gave 0xFF0000 without an alpha byte; the stored colour has it filled in as opaque.
    EXPECT_EQ(c->getRenderProperties()->getOwnColor(), 0xFFFF0000u);
}

TEST_F(ContainerDrawingTest, BackgroundImageTilesByRepeatAndPosition)
{
    struct Case {
        sym::SymbolID repeat;
        PropertyValue position;
        // With tiles of 10 in a box of 35 by 20, a row from 0 needs four tiles, at 0, 10, 20 and
        // 30, and a column needs two. Without a repeat value both directions are tiled: 4 x 2 = 8.
        // A position of 5 starts the row a tile earlier and makes it five.
        size_t tiles;
        // A repeated row is moved back by whole tiles until it starts at or before the edge: 5 -
        // 10 = -5, and 12.5 - 20 = -7.5. The fraction is cut towards zero, which gives -7 here and
        // 12 for the single tile.
        float firstX;
    } cases[] = {
        {sym::kSym_repeat_x, integer(0), 4, 0},
        {sym::kSym_repeat_x, integer(5), 5, -5},
        {sym::kSym_no_repeat, integer(5), 1, 5},
        // 0.5 x 35 - 0.5 x 10 = 12.5; a raster tile is drawn at whole units.
        {sym::kSym_no_repeat, number(50, quorsdk::kUnitPercent), 1, 12},
        {sym::kSym_repeat_x, number(50, quorsdk::kUnitPercent), 5, -7},
        {sym::kSym_repeat_y, integer(0), 2, 0},
        {sym::kSym_null, integer(0), 8, 0},
    };
    for (const Case &c : cases) {
        DrawRecord r;
        // A new image for each case, because the recorded points would otherwise add up.
        auto image = withImage();
        auto box = make(35, 20,
                        {{sym::kSym_background_image, symbol(sym::kSym_pdf)},
                         {sym::kSym_background_repeat, symbol(c.repeat)},
                         {sym::kSym_background_positionx, c.position},
                         {sym::kSym_background_origin, symbol(sym::kSym_border_bounds)}});
        draw(*box, r);
        const auto &points = image->drawable->points;
        // Stops the test on a wrong count, as the next lines read the first point.
        ASSERT_EQ(points.size(), c.tiles) << c.repeat;
        EXPECT_FLOAT_EQ(points[0].first, c.firstX) << c.repeat;
        EXPECT_FLOAT_EQ(points[0].second, 0) << c.repeat;
        Lines lines = r.take();
        // The tiles may overhang the box, so they are drawn under one clip of its size, again with
        // the height first.
        EXPECT_EQ(DrawRecord::count(lines, "setClip:0.00:0.00:20.00:35.00"), 1);
        EXPECT_EQ(frames(lines, "saveFrame"), frames(lines, "restoreFrame"));
    }
}

TEST_F(ContainerDrawingTest, NativeTilesAreDrawnByTheCanvasAndVanishingScalesAreCapped)
{
    DrawRecord r;
    auto image = withImage();
    image->drawable->native = true;
    auto box = make(35, 20, {{sym::kSym_background_image, symbol(sym::kSym_pdf)},
                             {sym::kSym_background_repeat, symbol(sym::kSym_no_repeat)}});
    draw(*box, r);
    Lines lines = r.take();
    // A native image is handed to the canvas with its position and size, and drawAt is not called.
    EXPECT_EQ(DrawRecord::only(lines, "drawNativeImage"), (Lines{"drawNativeImage:0:0:10.00:10.00:1.00"}));
    EXPECT_TRUE(image->drawable->points.empty());

    // A tile of a hundred-thousandth of a unit would need billions of tiles.
    image->drawable->native = false;
    // The scale is 0.0001 / 10 = 0.00001. Filling the box would take 35 / 0.0001 = 350,000 tiles
    // across and 200,000 down, so the drawing has to stop at a limit, which is 10,000 tiles.
    auto tiny = make(35, 20, {{sym::kSym_background_image, symbol(sym::kSym_pdf)},
                              {sym::kSym_background_sizex, number(0.0001)},
                              {sym::kSym_background_sizey, number(0.0001)}});
    draw(*tiny, r);
    EXPECT_EQ(image->drawable->points.size(), 10000u);
    // The scale stays with the image: the frame that scaled is restored before the border.
    lines = r.take();
    EXPECT_EQ(frames(lines, "saveFrame"), frames(lines, "restoreFrame"));
    // A tile placed beyond what an int holds is drawn at the limit.
    image->drawable->points.clear();
    // Converting a float outside the range of int is undefined in C++, so -1e30 must be limited
    // before the conversion. The smallest int, -2147483648, is a power of two and fits a float
    // exactly.
    auto far = make(35, 20, {{sym::kSym_background_image, symbol(sym::kSym_pdf)},
                             {sym::kSym_background_repeat, symbol(sym::kSym_no_repeat)},
                             {sym::kSym_background_positionx, number(-1e30)}});
    draw(*far, r);
    ASSERT_EQ(image->drawable->points.size(), 1u);
    EXPECT_FLOAT_EQ(image->drawable->points[0].first, static_cast<float>(std::numeric_limits<int32_t>::min()));
    // A zero or negative size draws nothing.
    image->drawable->points.clear();
    // One side of zero is enough to draw nothing, even with a height of 10.
    auto zero = make(35, 20, {{sym::kSym_background_image, symbol(sym::kSym_pdf)},
                              {sym::kSym_background_sizex, number(0)},
                              {sym::kSym_background_sizey, number(10)}});
    draw(*zero, r);
    EXPECT_TRUE(image->drawable->points.empty());
}

TEST_F(ContainerDrawingTest, OutlineIsPaintedAroundTheBorderBox)
{
    DrawRecord r;
    auto c = make(100, 50, {{sym::kSym_outline_style, symbol(sym::kSym_solid)},
                            {sym::kSym_outline_weight, integer(2)},
                            {sym::kSym_outline_offset, integer(1)},
                            {sym::kSym_outline_color, integer(0xFF0000FF)}});
    draw(*c, r);
    Lines lines = r.take();
    const uint32_t blue = 0xFF0000FFu;
    // The rectangle (-3, -3, 106, 56), edges 2 wide.
    EXPECT_EQ(DrawRecord::only(lines, "LINE"),
              (Lines{DrawRecord::describe("LINE", -1, -3, 1, 102, 2, blue, 1),
                     DrawRecord::describe("LINE", -1, 51, 1, 102, 2, blue, 1),
                     DrawRecord::describe("LINE", -3, -1, 0, 52, 2, blue, 1),
                     DrawRecord::describe("LINE", 101, -1, 0, 52, 2, blue, 1)}));
    // The bottom right corner is described from its outer point, -3 + 106 = 103 and -3 + 56 = 53,
    // with both directions -1, pointing back into the box.
    EXPECT_EQ(DrawRecord::count(lines, DrawRecord::describe("CORNER", 103, 53, 0, 0, 2, 2, -1, -1, blue, blue, 1, 1)),
              1);
    // No outline in a colour that is none, or without a weight.
    auto none = make(100, 50, {{sym::kSym_outline_style, symbol(sym::kSym_solid)},
                               {sym::kSym_outline_weight, integer(2)},
                               {sym::kSym_outline_color, symbol(sym::kSym_none)}});
    draw(*none, r);
    EXPECT_EQ(DrawRecord::count(r.take(), "LINE"), 0);
    // A style alone is not enough: without a weight there is no outline.
    auto thin = make(100, 50, {{sym::kSym_outline_style, symbol(sym::kSym_solid)}});
    draw(*thin, r);
    EXPECT_EQ(DrawRecord::count(r.take(), "LINE"), 0);
}

TEST_F(ContainerDrawingTest, SuppressedEdgesAreLeftOutUnlessSpanningBordersAreDrawn)
{
    // Counts the left and right edges by splitting each recorded line at its colons. Field 0 is
    // the name, and field 3 is 0.00 for a vertical line.
    auto verticalLines = [](const Lines &lines) {
        int n = 0;
        for (const std::string &line : DrawRecord::only(lines, "LINE")) {
            // LINE:x:y:horizontal:...
            std::vector<std::string> fields;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
            // The size is checked before the field is read, and the comparison adds 1 or 0.
            n += fields.size() > 3 && fields[3] == "0.00";
        }
        return n;
    };
    for (bool spanning : {false, true}) {
        DrawRecord r;
        auto c = make(100, 50, {{sym::kSym_border_style_top, symbol(sym::kSym_solid)},
                                {sym::kSym_border_style_left, symbol(sym::kSym_solid)},
                                {sym::kSym_border_style_bottom, symbol(sym::kSym_solid)},
                                {sym::kSym_border_style_right, symbol(sym::kSym_solid)},
                                {sym::kSym_border_weight_left, integer(2)},
                                {sym::kSym_border_weight_right, integer(2)},
                                {sym::kSym_border_weight_top, integer(2)},
                                {sym::kSym_border_weight_bottom, integer(2)},
                                {sym::kSym_draw_spanning_borders, spanning ? PropertyValue::makeTrue()
                                                                           : PropertyValue::makeFalse()}});
        draw(*c, r);
        // Before an edge is suppressed, both settings draw the left and the right line.
        EXPECT_EQ(verticalLines(r.take()), 2);
        // The same container is drawn again after this, so the edge bits have to take effect at
        // the drawing and not only when the container is made.
        c->addEdgeBits(Container::kEdgeLeft);
        draw(*c, r);
        // The marked left edge drops out and leaves the right one, unless spanning borders are
        // drawn, which keeps both.
        EXPECT_EQ(verticalLines(r.take()), spanning ? 2 : 1) << spanning;
    }
}

TEST_F(ContainerDrawingTest, PlainBoxesHaveNoDashesDotsOrRoundedCorners)
{
    // A corner with radii 5 and 0 has no curve, so a box with it still counts as plain, while a
    // single radius of 5 rounds the corner.
    quorsdk::PropertyVector oneRadius;
    oneRadius.push_back(number(5));
    oneRadius.push_back(number(0));
    struct Case {
        sym::SymbolID property;
        PropertyValue value;
        bool plain;
    } cases[] = {
        {sym::kSym_border_style_top, symbol(sym::kSym_solid), true},
        {sym::kSym_border_style_left, symbol(sym::kSym_dashed), false},
        {sym::kSym_border_style_right, symbol(sym::kSym_dotted), false},
        {sym::kSym_border_radius_top_left, number(5), false},
        {sym::kSym_border_radius_bottom_right, PropertyValue::makeVector(oneRadius), true},
    };
    for (const Case &c : cases) {
        // Each box has one property and no border weight, so a dashed or dotted style alone is
        // enough to make it not plain.
        auto box = make(100, 50, {{c.property, c.value}});
        EXPECT_EQ(box->isPlainBox(), c.plain) << c.property;
    }
}

TEST_F(ContainerDrawingTest, ReadinessAsksTheBackgroundThenTheChildrenLastFirst)
{
    auto image = withImage();
    auto c = make(100, 50, {{sym::kSym_background_image, symbol(sym::kSym_pdf)}});
    std::vector<Container *> order;
    auto *first = new CodeChild(1001), *second = new CodeChild(1001);
    // Both children write to the same list, which shows the order in which they are asked.
    first->order = second->order = &order;
    c->addChild(first);
    c->addChild(second);
    // The context may be null here, because neither the test image nor the children read it.
    EXPECT_TRUE(c->isReadyToDraw(nullptr, Rectangle(), 0, false));
    EXPECT_EQ(order, (std::vector<Container *>{second, first}));
    image->ready = false;
    // Both children would still answer yes, so the refusal comes from the background image alone.
    EXPECT_FALSE(c->isReadyToDraw(nullptr, Rectangle(), 0, false));
    // Invisible: ready whatever it holds.
    c->setFlag(Container::kVisible, false);
    EXPECT_TRUE(c->isReadyToDraw(nullptr, Rectangle(), 0, false));
    c->setFlag(Container::kVisible, true);
    // The image is made ready again so that the next refusal can only come from the new child.
    image->ready = true;
    auto *unready = new CodeChild(1002);
    unready->order = &order;
    c->addChild(unready);
    order.clear();
    EXPECT_FALSE(c->isReadyToDraw(nullptr, Rectangle(), 0, false));
    // The unready child was added last and is asked first. Its answer ends the search, so the two
    // earlier children do not appear.
    EXPECT_EQ(order, (std::vector<Container *>{unready}));

    // Quality, preloading and release reach the image.
    c->setResourceQuality(3);
    c->preloadResources(2, 1, true);
    c->releaseResources();
    EXPECT_EQ(image->quality, 3);
    EXPECT_EQ(image->preloads, 1);
    EXPECT_EQ(image->preloaded, std::make_pair(2, 1));
    EXPECT_EQ(image->releases, 1);
}

// A background image that records the loader each operation is handed.
class LoaderImage : public quor::VariableQualityImage {
public:
    bool isReady(quor::Preloader::AsyncLoader *loader, quor::CacheManager *, int32_t, int32_t, int32_t) override
    {
        seen.push_back(loader);
        return true;
    }
    std::shared_ptr<quor::ImageDrawable> getDrawable(quor::Preloader::AsyncLoader *loader, quor::CacheManager *) override
    {
        seen.push_back(loader);
        // With no drawable there is nothing to tile, but the request for it has already recorded
        // its loader.
        return nullptr;
    }
    // Overrides the form that takes the loader, unlike TestImage, which overrides the one that
    // takes only the quality.
    void setQuality(quor::Preloader::AsyncLoader *loader, int32_t, bool) override { seen.push_back(loader); }
    void preload(quor::Preloader::AsyncLoader *loader, quor::CacheManager *, int32_t, int32_t) override
    {
        seen.push_back(loader);
    }
    std::vector<quor::Preloader::AsyncLoader *> seen;
};

TEST_F(ContainerDrawingTest, TheBackgroundImageIsHandedTheLoaderOfTheViewShowingItsPage)
{
    auto image = std::make_shared<LoaderImage>();
    ON_CALL(fakes.resources, createImage(sym::kSym_pdf, 1.0)).WillByDefault(Return(image));
    auto page = std::make_shared<quor::RenderDocPage>(node());
    page->setContentSize(200, 100);
    auto list = node();
    list->setProperty(sym::kSym_background_image, symbol(sym::kSym_pdf));
    auto *c = new Container(list);
    c->setParent(page.get());
    page->addChild(c);
    c->setContentSize(100, 50);
    // The set connects the page with the view that shows it. It is kept in a local variable so
    // that it lives through all the requests below.
    std::shared_ptr<quor::PageObjectBase> set = quor::PageStateSet::create(page, quor::PageStateSet::StateKey());
    ::testing::NiceMock<quor::testing::FakePageSetOwner> owner;
    // A made-up address that is only compared and never dereferenced.
    auto *loader = reinterpret_cast<quor::Preloader::AsyncLoader *>(0x40);
    ON_CALL(owner, getPreloader()).WillByDefault(Return(loader));
    // Runs the four operations that take a loader: drawing, readiness, quality and preloading.
    // Each records one entry, so a full answer is a list of four. The old entries are cleared
    // first.
    auto askAll = [&] {
        image->seen.clear();
        DrawRecord r;
        draw(*c, r);
        c->isReadyToDraw(nullptr, Rectangle(), 1, false);
        c->setResourceQuality(1);
        c->preloadResources(0, 1, false);
        return image->seen;
    };
    // Not shown by a view: no loader.
    EXPECT_EQ(askAll(), std::vector<quor::Preloader::AsyncLoader *>(4, nullptr));
    // From here on the container finds a loader by way of its page, the set and the owner.
    std::static_pointer_cast<quor::PageStateSet>(set)->setOwner(&owner);
    EXPECT_EQ(askAll(), std::vector<quor::Preloader::AsyncLoader *>(4, loader));
    // The view let its loader go: asked anew, none is handed on.
    ON_CALL(owner, getPreloader()).WillByDefault(Return(nullptr));
    // The loader must be asked for at each operation. One remembered from the previous round would
    // show up here.
    EXPECT_EQ(askAll(), std::vector<quor::Preloader::AsyncLoader *>(4, nullptr));
    // The owner is declared after the set and so is destroyed before it. Clearing the pointer
    // keeps the set from holding on to an owner that is gone.
    std::static_pointer_cast<quor::PageStateSet>(set)->setOwner(nullptr);
}

}  // namespace
