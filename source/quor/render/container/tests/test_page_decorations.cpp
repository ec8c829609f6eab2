// A page's render image, decoration map and missing containers, and the drawing of its
// decorations on the OpenGL and the overlay paths.
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "render/container/PageDecorations.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/structure/tests/HitFixtures.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DrawContext.h"
#include "services/Canvas.h"
#include "services/DecorationTypes.h"
#include "services/PageEvents.h"
#include "services/testing/FakeDrawing.h"
#include "services/testing/FakeServices.h"
#include "services/testing/FakeViewObjects.h"
#include "services/testing/TreeBuilder.h"

using quor::DecorationInfoMap;
using quor::DecorationPass;
using quor::Rectangle;
using quor::RenderDocPage;
using quorsdk::Position;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// Containers named in `available` are attached.
class ContainerBook : public quorsdk::IDigitalBook {
public:
    // A non-zero result reports failure, and the output pointer is left as it was.
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &) override { return 1; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    // Zero means attached; 7 is simply a non-zero answer.
    int isContainerAttached(const char *name) override { return available.count(name) ? 0 : 7; }

    std::set<std::string> available;
};

class CountingImage : public quor::VariableQualityImage {
public:
    // Counts the calls and does not pass them to the base class, so the tests see how often the
    // page marked its image.
    void markStale() override { ++stale; }
    int stale = 0;
};

// The fakes stand in for the services during one test. The book is a member, so it outlives the
// pages made in the test body, which are given only its address.
struct PageStateTest : ::testing::Test {
    quor::testing::FakeServiceSet<NiceMock> fakes;
    ContainerBook book;
};

// A child whose animation step answers `moving`; it records the resets its canvas had seen
// when it was drawn and the last preload request it was given.
class Stepper : public quor::Container {
public:
    using quor::Container::Container;
    bool updateAnimations(int64_t) override { return moving; }
    int32_t draw(quor::DrawContext *context, int32_t pass, const Rectangle &clip) override
    {
        // The canvas's resets are copied before the base class draws, which fixes what had
        // happened by the time the child's turn came. A canvas of another type leaves the marker
        // -1.
        auto *canvas = dynamic_cast<quor::testing::FakeCanvas *>(context->canvas);
        resetsBeforeDraw = canvas ? canvas->resets : std::vector<int32_t>{-1};
        return quor::Container::draw(context, pass, clip);
    }
    void preloadResources(int32_t mode, int32_t quality, bool bind) override
    {
        preloaded = {mode, quality, bind ? 1 : 0};
        quor::Container::preloadResources(mode, quality, bind);
    }

    bool moving = false;
    // The marker -1 is also the starting value, so a child that was never drawn cannot pass for
    // one drawn after no resets.
    std::vector<int32_t> resetsBeforeDraw{-1};
    std::vector<int32_t> preloaded;
};

// Missing containers.

TEST_F(PageStateTest, AnIdentifierPushedTwiceIsListedOnce)
{
    auto page = std::make_shared<RenderDocPage>();
    quor::MissingContainerItem::push(*page, "images/a.png");
    quor::MissingContainerItem::push(*page, "images/a.png");
    quor::MissingContainerItem::push(*page, "images/b.png");
    // The entry already in the vector must survive: identifiers are appended, in the order they
    // were pushed, and do not replace what the caller has.
    std::vector<std::string> listed{"kept"};
    page->listMissingContainers(listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"kept", "images/a.png", "images/b.png"}));
    EXPECT_TRUE(page->isMissingContainer("images/a.png"));
    EXPECT_FALSE(page->isMissingContainer("images/c.png"));
}

TEST_F(PageStateTest, AnEmptyIdentifierAsksWhetherAListedContainerBecameAvailable)
{
    auto page = std::make_shared<RenderDocPage>();
    page->setBook(&book);
    quor::MissingContainerItem::push(*page, "a");
    quor::MissingContainerItem::push(*page, "b");
    // With an empty identifier the question is whether a listed container can now be attached, not
    // whether something is listed. Both are listed here, yet the answer is false.
    EXPECT_FALSE(page->isMissingContainer(""));

    // Nothing available: no refresh.
    EXPECT_CALL(fakes.pages, updateRenderImage(_)).Times(0);
    page->updateMissingContainers();
    ::testing::Mock::VerifyAndClearExpectations(&fakes.pages);

    book.available.insert("b");
    EXPECT_TRUE(page->isMissingContainer(""));
    // Becoming available does not take "b" off the list by itself; it stays listed until the next
    // update.
    EXPECT_TRUE(page->isMissingContainer("b"));
    // The expectation has to stand before the listing below, since that call drops "b" and asks
    // for the refresh.
    EXPECT_CALL(fakes.pages, updateRenderImage(::testing::Ref(*page))).Times(1);
    std::vector<std::string> listed;
    page->listMissingContainers(listed);
    EXPECT_EQ(listed, std::vector<std::string>{"a"});
    // "a" is still listed but not available, so the general question is answered with false again.
    EXPECT_FALSE(page->isMissingContainer(""));
    EXPECT_FALSE(page->isMissingContainer("b"));
}

TEST_F(PageStateTest, PushersAndTwoDrainersLoseNothing)
{
    auto page = std::make_shared<RenderDocPage>();
    const int kThreads = 8, kEach = 1250;
    // The counter starts at the full number of pushers instead of being raised by them, so the two
    // draining threads cannot find zero and leave before the pushing begins.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own block of numbers, so all 10000 identifiers differ: thread 2
            // at step 5 pushes 2 * 1250 + 5 = "2505". A repeated one would be listed once and
            // spoil the count.
            for (int i = 0; i < kEach; ++i) quor::MissingContainerItem::push(*page, std::to_string(t * kEach + i));
            --running;
        });
    // The view asks, the preloader drains.
    std::thread view([&] {
        while (running > 0) page->isMissingContainer("none");
    });
    std::thread preloader([&] {
        while (running > 0) page->drainMissingContainers();
    });
    // The pushers are joined first. Their last decrement brings the counter to zero, which is what
    // lets the two loops end and be joined.
    for (std::thread &t : threads) t.join();
    view.join();
    preloader.join();
    std::vector<std::string> listed;
    // Identifiers may still be queued when the loops stop; the listing takes those in as well.
    page->listMissingContainers(listed);
    ASSERT_EQ(listed.size(), static_cast<size_t>(kThreads * kEach));
    // The right size together with no duplicates means that every pushed identifier is there
    // exactly once.
    std::set<std::string> unique(listed.begin(), listed.end());
    EXPECT_EQ(unique.size(), listed.size());
}

TEST_F(PageStateTest, UndrainedIdentifiersGoWithThePage)
{
    auto page = std::make_shared<RenderDocPage>();
    for (int i = 0; i < 3; ++i) quor::MissingContainerItem::push(*page, "x" + std::to_string(i));
    page.reset();  // the leak checker sees the items freed
}

// A page going away frees what it holds: its map, its render image, the identifiers never
// drained, and the lists pointing into its tree (the leak checker sees the rest).
TEST_F(PageStateTest, DestroyingAPageReleasesItsMapImageAndQueue)
{
    auto page = std::make_shared<RenderDocPage>();
    quor::Container *fit = quor::testing::TreeBuilder::add(
        page.get(), {{quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit)}});
    fit->setId(5);
    // The only scale-fit container on the page has no neighbour, so the answer is null.
    EXPECT_EQ(page->getAdjacentScaleFitContainer(fit, true), nullptr);
    quor::NoteAnchor anchor;
    anchor.container = fit;
    page->noteAnchors().push_back(anchor);
    page->exclusionRegions().push_back(quor::KnockoutBand());
    auto image = std::make_shared<CountingImage>();
    EXPECT_CALL(fakes.resources, createPageImage(_)).WillOnce(Return(image));
    ASSERT_EQ(page->getRenderImage(), image);
    page->attachDecorations();
    // The pointer returned here is a temporary, and the test keeps only a weak one, so it does not
    // hold the map alive itself.
    std::weak_ptr<DecorationInfoMap> map = page->getDecorationMap();
    std::weak_ptr<quor::VariableQualityImage> held = image;
    image.reset();
    // One identifier is drained into the page's list and the next stays in the queue, so the page
    // is destroyed with both kinds present.
    quor::MissingContainerItem::push(*page, "drained");
    page->drainMissingContainers();
    quor::MissingContainerItem::push(*page, "queued");
    // Both must still be alive at this point, or the expiry checked after the reset would say
    // nothing about the page's destruction.
    ASSERT_FALSE(map.expired());
    ASSERT_FALSE(held.expired());
    page.reset();
    EXPECT_TRUE(map.expired());
    EXPECT_TRUE(held.expired());
}

// Animation bytes.

TEST_F(PageStateTest, ANewPageIsNotAnimatingAndItsSecondAnimationByteIsSet)
{
    auto page = std::make_shared<RenderDocPage>();
    EXPECT_FALSE(page->isAnimating());
    // The two flags are independent: this one is set from the start and stays set after an update
    // that finds nothing moving.
    EXPECT_TRUE(page->getAnimationFlag());
    EXPECT_FALSE(page->updateAnimations(0));
    EXPECT_FALSE(page->isAnimating());
    EXPECT_TRUE(page->getAnimationFlag());
}

// A software canvas drops its kept state before an animating page is drawn; other canvases,
// and a still page, keep theirs.
TEST_F(PageStateTest, DrawingAnAnimatingPageResetsOnlyASoftwareCanvas)
{
    // The expected list holds the arguments of the resets: {0} is one reset with 0, and {} is
    // none.
    struct Case {
        bool animating;
        int32_t kind;
        std::vector<int32_t> resets;
    };
    const Case cases[] = {
        {true, quor::kGraphicsSkia, {0}},
        {false, quor::kGraphicsSkia, {}},
        {true, quor::kGraphicsOpenGL, {}},
        {true, quor::kGraphicsVector, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.animating << " kind " << c.kind);
        auto page = std::make_shared<RenderDocPage>();
        Stepper *child = quor::testing::TreeBuilder::add<Stepper>(page.get());
        child->moving = c.animating;
        // The page takes its animating state from what its children answer, so the update must run
        // before the draw.
        EXPECT_EQ(page->updateAnimations(0), c.animating);
        ASSERT_EQ(page->isAnimating(), c.animating);
        quor::testing::FakeCanvas canvas(std::make_shared<quor::testing::FakeGC>(c.kind));
        quor::DrawContext context(&canvas, false);
        page->draw(&context, 0, Rectangle(0, 0, 600, 800));
        EXPECT_EQ(canvas.resets, c.resets);
        // The child saw the same resets as the canvas holds at the end, so the reset came before
        // the child was drawn and none followed.
        EXPECT_EQ(child->resetsBeforeDraw, c.resets);
    }
}

// The preload request takes the new mode and binds images only while the page is still.
TEST_F(PageStateTest, RequestingResourcesExchangesTheModeAndBindsOnlyAStillPage)
{
    struct Case {
        bool animating;
        int32_t mode;
        bool bind;
        // The flag the child should receive is 1 only when binding was asked for and the page is
        // still, so an animating page turns true into 0.
        int32_t passedBind;
    };
    const Case cases[] = {
        {false, 3, true, 1},
        {true, 4, true, 0},
        {false, 5, false, 0},
        {true, 6, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.animating << " mode " << c.mode << " bind " << c.bind);
        auto page = std::make_shared<RenderDocPage>();
        Stepper *child = quor::testing::TreeBuilder::add<Stepper>(page.get());
        child->moving = c.animating;
        // This sets the animating state that the request below reads; without it the two animating
        // cases would count as still.
        page->updateAnimations(0);
        page->requestResources(c.mode, 2, c.bind);
        EXPECT_EQ(page->getResourceMode(), c.mode);
        EXPECT_EQ(child->preloaded, (std::vector<int32_t>{c.mode, 2, c.passedBind}));
        // A second request with another mode shows that the stored mode is replaced each time and
        // not just set once.
        page->requestResources(7, 1, c.bind);
        EXPECT_EQ(page->getResourceMode(), 7);
    }
}

// Render image.

TEST_F(PageStateTest, TheRenderImageIsMadeOnceOverAWeakReferenceToThePage)
{
    auto page = std::make_shared<RenderDocPage>();
    auto image = std::make_shared<CountingImage>();
    std::weak_ptr<RenderDocPage> seen;
    // A WillOnce action allows a single call, so building the image again in the later calls would
    // fail the test. The weak reference is kept to check below that it leads back to this page.
    EXPECT_CALL(fakes.resources, createPageImage(_)).WillOnce([&](const std::weak_ptr<RenderDocPage> &weak) {
        seen = weak;
        return image;
    });
    EXPECT_EQ(page->getRenderImage(), image);
    // Marking returns the image it marked, so a caller can go on with it without a second lookup.
    EXPECT_EQ(page->markRenderImageStale(), image);
    EXPECT_EQ(image->stale, 1);
    EXPECT_EQ(seen.lock(), page);
}

TEST_F(PageStateTest, APageWithoutAnImageMarksNothing)
{
    auto page = std::make_shared<RenderDocPage>();
    // Marking does not create an image; it returns null when there is none yet.
    EXPECT_EQ(page->markRenderImageStale(), nullptr);
    // This answers true although no image has been made, so it does not tell whether marking will
    // find one.
    EXPECT_TRUE(page->hasRenderImage());
}

// Decoration map.

TEST_F(PageStateTest, TheMapIsNullBeforeAttachingAndClearingWithoutOneDoesNothing)
{
    auto page = std::make_shared<RenderDocPage>();
    EXPECT_EQ(page->getDecorationMap(), nullptr);
    EXPECT_FALSE(page->hasDecorationMap());
    page->clearDecorationMap();
    EXPECT_FALSE(page->hasDecorationMap());

    page->attachDecorations();
    std::shared_ptr<DecorationInfoMap> map = page->getDecorationMap();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(page->hasDecorationMap());
    // Clearing drops the page's reference only; the map itself lives as long as a reader still
    // holds it.
    page->clearDecorationMap();
    EXPECT_EQ(page->getDecorationMap(), nullptr);
    EXPECT_NE(map, nullptr);  // a reader keeps its reference
}

// The map comes from the interaction service; a builder that throws leaves the old map.
TEST_F(PageStateTest, AttachingBuildsThroughTheServiceAndAFailedBuildKeepsTheOldMap)
{
    auto page = std::make_shared<RenderDocPage>();
    auto old = std::make_shared<DecorationInfoMap>();
    // The actions run in order: the first attach gets the map and the second meets the exception.
    EXPECT_CALL(fakes.interaction, buildDecorationMap(_, _, _))
        .WillOnce(Return(old))
        .WillOnce([](RenderDocPage &, const Position &, const Position &) -> std::shared_ptr<DecorationInfoMap> {
            throw QuorException("provider", 9);
        });
    page->attachDecorations();
    // The exception passes through to the caller. The stored map is replaced only after a
    // successful build, so the old one is still in place.
    EXPECT_THROW(page->attachDecorations(), QuorException);
    EXPECT_EQ(page->getDecorationMap(), old);
}

// Drawing.

// Records the path and stroke calls it gets.
class RecordingCanvas : public quor::__AbstractCanvas {
public:
    // The kind is what the drawing functions read from the graphics context to choose between the
    // OpenGL and the overlay path.
    explicit RecordingCanvas(int32_t kind) : m_gc(std::make_shared<quor::testing::FakeGC>(kind)) {}
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return m_gc; }
    int32_t getWidth() const override { return 800; }
    int32_t getHeight() const override { return 600; }
    void setSourceRGBA(uint32_t color, float opacity) override { log("rgba", color, opacity); }
    void setLineWidth(float width) override { log("width", width); }
    void setLineCap(int32_t cap) override { log("cap", cap); }
    void setDash(const float *lengths, int32_t count, float) override
    {
        // Only the first two lengths are logged and the offset is ignored. Removing the dash, with
        // a count of zero, reads as "dash:0:0", and the lengths are not touched then.
        log("dash", count ? lengths[0] : 0, count ? lengths[1] : 0);
    }
    void moveTo(float x, float y) override { log("move", x, y); }
    void lineTo(float x, float y) override { log("line", x, y); }
    void rectangle(float x, float y, float w, float h) override { log("rect", x, y, w, h); }
    void stroke() override { calls.push_back("stroke"); }
    void translate(float dx, float dy) override { log("translate", dx, dy); }

    // At least one value is needed, because a loop cannot deduce a type from an empty brace list.
    // That is why stroke adds its text directly.
    template <class... V>
    void log(const char *name, V... values)
    {
        std::string line = name;
        for (double v : {static_cast<double>(values)...}) {
            char text[32];
            // Ten significant digits are enough for a 32-bit colour to print in full, such as
            // 4278255360, without an exponent.
            std::snprintf(text, sizeof text, ":%.10g", v);
            line += text;
        }
        calls.push_back(line);
    }
    // The match is on the beginning of the text, so a name alone selects its calls and a name with
    // numbers narrows them.
    std::vector<std::string> only(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    std::vector<std::string> calls;

private:
    std::shared_ptr<quor::AbstractGC> m_gc;
};

// Fields not set here keep their defaults; tests add text, groups or the attached flag afterwards.
std::shared_ptr<DecorationInfoMap::Item> item(uint32_t kind, std::vector<Rectangle> rects)
{
    auto made = std::make_shared<DecorationInfoMap::Item>();
    made->kind = kind;
    made->rects = std::move(rects);
    return made;
}

TEST(UnderlineTest, FreeLengthsSplitIntoLeadDashesAndTail)
{
    struct Case {
        // In each row the four parts add up to the length: 2 + 5 + 10 + 3 = 20. Lengths up to six,
        // negative ones included, stay whole in the lead. For 7 the sum holds only through a
        // negative middle, 6 + 5 - 4 + 0, so a part is not always a length that can be drawn.
        int32_t length, lead, skip, middle, tail;
    } cases[] = {
        {6, 6, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {-3, -3, 0, 0, 0}, {20, 2, 5, 10, 3},
        {7, 6, 5, -4, 0}, {15, 0, 0, 10, 5}, {9, 2, 5, 0, 2}, {27, 1, 5, 20, 1},
    };
    for (const Case &c : cases) {
        quor::UnderlineSegments s = quor::splitUnderline(c.length);
        EXPECT_EQ(s.lead, c.lead) << c.length;
        EXPECT_EQ(s.skip, c.skip) << c.length;
        EXPECT_EQ(s.middle, c.middle) << c.length;
        EXPECT_EQ(s.tail, c.tail) << c.length;
    }
}

TEST(UnderlineTest, SixIsOneSolidStrokeAndTwentyIsThree)
{
    RecordingCanvas six(quor::kGraphicsVector);
    quor::drawUnderline(six, 10, 50, 6, 0xFF00AA00);
    EXPECT_EQ(six.only("move"), std::vector<std::string>{"move:10:50"});
    EXPECT_EQ(six.only("line"), std::vector<std::string>{"line:16:50"});
    EXPECT_EQ(six.only("stroke").size(), 1u);

    RecordingCanvas twenty(quor::kGraphicsVector);
    quor::drawUnderline(twenty, 10, 50, 20, 0xFF00AA00);
    // From x = 10 the lead of 2 ends at 12, the skip of 5 leads to 17, the middle of 10 reaches 27
    // and the tail of 3 ends at 30.
    EXPECT_EQ(twenty.only("move"), (std::vector<std::string>{"move:10:50", "move:17:50", "move:27:50"}));
    EXPECT_EQ(twenty.only("line"), (std::vector<std::string>{"line:12:50", "line:27:50", "line:30:50"}));
    EXPECT_EQ(twenty.only("stroke").size(), 3u);
    // Only the middle is dashed; the dash is removed at the end.
    EXPECT_EQ(twenty.only("dash"), (std::vector<std::string>{"dash:0:0", "dash:5:5", "dash:0:0", "dash:0:0"}));
    EXPECT_EQ(twenty.only("width").front(), "width:2");
    EXPECT_EQ(twenty.only("cap").front(), "cap:0");
}

struct DrawingTest : ::testing::Test {
    quor::testing::FakeServiceSet<NiceMock> fakes;
    quor::DecorationTypeRegistry types;
    std::shared_ptr<NiceMock<quor::testing::FakeDecorationRender>> render =
        std::make_shared<NiceMock<quor::testing::FakeDecorationRender>>();

    // The transform moves page coordinates by (100, 200), so a result that was mapped can be told
    // from one that was not. The pass points at the fixture's type registry, and types added
    // before drawing take effect.
    DecorationPass pass(RecordingCanvas &canvas, std::vector<std::shared_ptr<DecorationInfoMap::Item>> items)
    {
        DecorationPass p;
        p.canvas = &canvas;
        p.map = std::make_shared<DecorationInfoMap>();
        p.map->items = std::move(items);
        p.toRoot = quor::QuorTransform::makeTranslate(100, 200);
        p.types = &types;
        p.render = render;
        p.pageWidth = 500;
        return p;
    }
    quorsdk::SharedPtr<quorsdk::__PropertyList> style()
    {
        return quorsdk::__PropertyList::create(nullptr);
    }
};

TEST_F(DrawingTest, TheGPUPathDrawsOnlyOnOpenGLAndTheOverlayOnlyElsewhere)
{
    auto note = item(1, {Rectangle(1, 2, 3, 4), Rectangle(10, 20, 5, 5)});
    note->hasText = true;
    note->text = "remember";
    // The same note is drawn on all three kinds of canvas, so each path is seen both acting and
    // staying out.
    for (int32_t kind : {quor::kGraphicsSkia, quor::kGraphicsVector, quor::kGraphicsOpenGL}) {
        RecordingCanvas canvas(kind);
        bool gl = kind == quor::kGraphicsOpenGL;
        // The icon is drawn at the origin because the canvas is moved first, to the mapped corner
        // of the note's last rectangle: 10 + 100 and 20 + 200.
        EXPECT_CALL(fakes.graphics, drawStandardIcon(::testing::Ref(canvas), 8, 0, 0)).Times(gl ? 1 : 0);
        quor::drawDecorations(pass(canvas, {note}));
        EXPECT_EQ(canvas.only("translate"), gl ? std::vector<std::string>{"translate:110:220"} : std::vector<std::string>{});
        // The OpenGL path has already logged calls, so the overlay is judged by whether the number
        // grows.
        size_t before = canvas.calls.size();
        quor::drawDecorationOverlay(pass(canvas, {note}));
        // The note box: blue, the last rectangle mapped.
        EXPECT_EQ(canvas.only("rect"), gl ? std::vector<std::string>{} : std::vector<std::string>{"rect:110:220:5:5"});
        if (gl) {
            EXPECT_EQ(canvas.calls.size(), before);
        }
        ::testing::Mock::VerifyAndClearExpectations(&fakes.graphics);
    }
}

TEST_F(DrawingTest, NothingIsDrawnWithoutAMapOrForANoteWithoutText)
{
    RecordingCanvas gl(quor::kGraphicsOpenGL), plain(quor::kGraphicsVector);
    EXPECT_CALL(fakes.graphics, drawStandardIcon(_, _, _, _)).Times(0);
    // No label is made for a pass without a note to label.
    EXPECT_CALL(fakes.fonts, createTextWrapper()).Times(0);
    DecorationPass none = pass(gl, {item(1, {Rectangle(0, 0, 1, 1)})});
    // The pass still has its types, renderer and canvas; only the map is gone, and both paths must
    // return without drawing.
    none.map.reset();
    quor::drawDecorations(none);
    none.canvas = &plain;
    quor::drawDecorationOverlay(none);
    quor::drawDecorationOverlay(pass(plain, {item(1, {Rectangle(0, 0, 1, 1)})}));
    // An attached note shows no icon.
    auto attached = item(1, {Rectangle(0, 0, 1, 1)});
    attached->attached = true;
    quor::drawDecorations(pass(gl, {attached}));
    EXPECT_TRUE(gl.calls.empty());
    EXPECT_TRUE(plain.calls.empty());
}

TEST_F(DrawingTest, CustomTypesDrawWithTheirStylesAndUnknownOnesAreSkipped)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> box = style();
    // The colour has no alpha bits, yet it is drawn opaque: 0x00FF00 becomes 0xFF00FF00, which the
    // log shows as 4278255360.
    box->setProperty(quorsdk::kSym_border_color_bottom, quorsdk::PropertyValue::setInteger(0x00FF00, 0), false, nullptr);
    box->setProperty(quorsdk::kSym_border_weight_bottom, quorsdk::PropertyValue::setNumber(2, 0), false, nullptr);
    types.add(quor::kDecorationCustom2, box);
    // An empty style still counts as a registered type, and drawing falls back on defaults. The
    // rounded squares below get opaque black and a width of 1.
    types.add(quor::kDecorationCustom1, style());
    types.add(quor::kDecorationCustom3, style());

    RecordingCanvas canvas(quor::kGraphicsOpenGL);
    auto highlight = item(quor::kDecorationCustom1, {Rectangle(0, 0, 10, 10)});
    highlight->infoKind = 2;
    auto squares = item(quor::kDecorationCustom3, {});
    // Squares are read from the groups, one list of rectangles per group, so the plain rectangle
    // list stays empty.
    squares->groups = {{Rectangle(1, 1, 2, 2)}};
    std::vector<std::vector<Rectangle>> mapped;
    EXPECT_CALL(*render, drawHighlightRectangles(_, _, _, _)).Times(1);
    EXPECT_CALL(*render, drawGraphicalHighlight(_, _, _, _, _)).Times(0);
    EXPECT_CALL(*render, drawRoundedSquares(_, _, 0xFF000000u, 1.0f)).WillOnce(::testing::SaveArg<1>(&mapped));
    // The fourth custom type was not registered and kind 0 is no custom type, so these two items
    // test the skipping.
    quor::drawDecorations(pass(canvas, {item(quor::kDecorationCustom2, {Rectangle(0, 0, 10, 10)}), highlight, squares,
                                        item(quor::kDecorationCustom4, {Rectangle(0, 0, 10, 10)}), item(0, {})}));
    // The box: opaque green, 2 wide, then one stroke.
    EXPECT_EQ(canvas.only("rgba").front(), "rgba:4278255360:1");
    EXPECT_EQ(canvas.only("width").front(), "width:2");
    // The size is checked with a fatal assertion because the next lines index into the first
    // group.
    ASSERT_EQ(mapped.size(), 1u);
    // The renderer gets rectangles that are already mapped: 1 + 100 and 1 + 200.
    EXPECT_FLOAT_EQ(mapped[0][0].x, 101);
    EXPECT_FLOAT_EQ(mapped[0][0].y, 201);
}

TEST_F(DrawingTest, GraphicalHighlightsDrawEveryRectangleAsShapes)
{
    types.add(quor::kDecorationCustom1, style());
    RecordingCanvas canvas(quor::kGraphicsOpenGL);
    DecorationPass p = pass(canvas, {item(quor::kDecorationCustom1, {Rectangle(0, 0, 10, 10), Rectangle(0, 10, 5, 5)})});
    p.graphicalHighlights = true;
    // Both rectangles arrive in a single call, which lets the renderer treat them as one shape.
    EXPECT_CALL(*render, drawGraphicalHighlight(_, ::testing::SizeIs(2), _, _, _)).Times(1);
    quor::drawDecorations(p);
}

TEST_F(DrawingTest, TheDecorationRendererFillsAGraphicalHighlightAndOutlinesItsUnion)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> bordered = style();
    bordered->setProperty(quorsdk::kSym_text_background_color, quorsdk::PropertyValue::setInteger(0x80FF0000, 0), false,
                          nullptr);
    // The border weight asks for the outline and gives it its width of 2; the background colour
    // gives the fill.
    bordered->setProperty(quorsdk::kSym_border_weight_bottom, quorsdk::PropertyValue::setNumber(2, 0), false, nullptr);
    types.add(quor::kDecorationCustom1, bordered);
    RecordingCanvas canvas(quor::kGraphicsOpenGL);
    DecorationPass p = pass(canvas, {item(quor::kDecorationCustom1, {Rectangle(0, 0, 10, 10), Rectangle(0, 10, 5, 5)})});
    p.graphicalHighlights = true;
    // The real renderer replaces the mock here, so its calls reach the recording canvas.
    p.render = std::make_shared<quor::DecorationRender>();
    quor::drawDecorations(p);
    // Page coordinates in a frame of the transform: both rectangles, then one outline loop of
    // six sides, 2 wide.
    EXPECT_EQ(canvas.only("rect"), (std::vector<std::string>{"rect:0:0:10:10", "rect:0:10:5:5"}));
    // The rectangles share the edge at y = 10 from x = 0 to 5, and their union is an L with six
    // corners. A single move shows one loop around it; outlining each rectangle alone would take
    // two.
    EXPECT_EQ(canvas.only("move").size(), 1u);
    EXPECT_EQ(canvas.only("width"), std::vector<std::string>{"width:2"});
    EXPECT_EQ(canvas.only("stroke").size(), 1u);
}

TEST(LabelFontTest, GrowsUntilTallEnoughAndStopsAtTwoHundred)
{
    NiceMock<quor::testing::FakeTextWrapper> wrapper;
    float size = 0;
    EXPECT_CALL(wrapper, setFontSize(_)).WillRepeatedly(::testing::SaveArg<0>(&size));
    // The lambda reads the size by reference, so each measurement follows the latest font size:
    // height is half of it and width three times.
    EXPECT_CALL(wrapper, measure(_, _)).WillRepeatedly([&](float &w, float &h) {
        w = size * 3;
        h = size / 2;
    });
    float w = 0, h = 0;
    quor::fitLabelFont(wrapper, 160, w, h);  // 12 high at 160 dpi: size 24
    // Size 24 gives 24 / 2 = 12 for the height and 24 * 3 = 72 for the width. Both values are from
    // the last measurement, handed back through the references.
    EXPECT_FLOAT_EQ(h, 12);
    EXPECT_FLOAT_EQ(w, 72);

    NiceMock<quor::testing::FakeTextWrapper> flat;
    int calls = 0;
    EXPECT_CALL(flat, measure(_, _)).WillRepeatedly([&](float &mw, float &mh) {
        ++calls;
        mw = 1;
        mh = 0;
    });
    // This text never gets taller, so only the upper limit can end the loop. 193 measurements
    // match the sizes 8 to 200 tried one apart.
    quor::fitLabelFont(flat, 72, w, h);
    EXPECT_EQ(calls, 193);
}

TEST_F(DrawingTest, ALabelledUnderlineDrawsItsLabelThenTheRestOfTheLine)
{
    auto label = std::make_shared<NiceMock<quor::testing::FakeTextWrapper>>();
    EXPECT_CALL(fakes.fonts, createTextWrapper()).WillRepeatedly(Return(label));
    EXPECT_CALL(*label, measure(_, _)).WillRepeatedly([](float &w, float &h) {
        w = 30;
        h = 10;
    });
    EXPECT_CALL(*label, setProperty(quorsdk::kSym_font_family, std::string("helvetica"))).Times(1);
    // The label sits at the left end of the first rectangle, 2 above its mapped bottom: 200 + 10 -
    // 2 = 208. With two rectangles it is still drawn only once.
    EXPECT_CALL(*label, drawAt(_, 100, 210 - 2)).Times(1);
    RecordingCanvas canvas(quor::kGraphicsVector);
    auto underline = item(3, {Rectangle(0, 0, 60, 10), Rectangle(0, 20, 20, 10)});
    underline->hasText = true;
    underline->text = "Label";
    quor::drawDecorationOverlay(pass(canvas, {underline}));
    // After the label: from 100 + 30 + 4, free length 26, at trunc(210 + 5) + 1; the second
    // rectangle: from 100 over 20 at trunc(230 + 4) + 1.
    std::vector<std::string> moves = canvas.only("move");
    // The front of an empty vector must not be read, hence the fatal assertion.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), "move:134:216");
    EXPECT_EQ(canvas.only("move:100:235").size(), 1u);
}

TEST_F(DrawingTest, ALabelPastThePageEdgeMovesLeftWithoutALine)
{
    auto label = std::make_shared<NiceMock<quor::testing::FakeTextWrapper>>();
    EXPECT_CALL(fakes.fonts, createTextWrapper()).WillRepeatedly(Return(label));
    EXPECT_CALL(*label, measure(_, _)).WillRepeatedly([](float &w, float &h) {
        w = 80;
        h = 10;
    });
    // The underline runs from 450 to 510 on a page 500 wide, and an 80 wide label starting at 450
    // would reach 530. It moves left by the excess over the rectangle, 80 - 60 = 20, and so ends
    // with the underline at 510.
    EXPECT_CALL(*label, drawAt(_, 450 - (80 - 60), _)).Times(1);
    RecordingCanvas canvas(quor::kGraphicsVector);
    auto underline = item(3, {Rectangle(350, 0, 60, 10)});
    underline->hasText = true;
    underline->text = "Label";
    quor::drawDecorationOverlay(pass(canvas, {underline}));
    // The label is wider than the rectangle, so there is no free length to draw a line in.
    EXPECT_TRUE(canvas.only("move").empty());
}

TEST_F(DrawingTest, TheLabelStyleFollowsTheThemeAndTheSettings)
{
    auto label = std::make_shared<NiceMock<quor::testing::FakeTextWrapper>>();
    EXPECT_CALL(fakes.fonts, createTextWrapper()).WillOnce(Return(label));
    quor::Settings settings;
    settings.setFontSize(14, quor::kSettingsPoint);
    settings.setDefaultFontFace("Serif");
    RecordingCanvas canvas(quor::kGraphicsVector);
    // The item list can be empty because makeLabelWrapper is called directly; it needs the
    // settings and not a note.
    DecorationPass p = pass(canvas, {});
    p.settings = &settings;
    EXPECT_CALL(*label, setFontSize(14)).Times(1);
    EXPECT_CALL(*label, setProperty(quorsdk::kSym_font_family, std::string("Serif"))).Times(1);
    // The setter is overloaded for strings and property values, so a bare wildcard would be
    // ambiguous. The typed matcher picks the second form and accepts whatever value it gets.
    EXPECT_CALL(*label, setProperty(quorsdk::kSym_font_style, ::testing::An<const quorsdk::PropertyValue &>())).Times(1);
    EXPECT_CALL(*label, setProperty(quorsdk::kSym_font_weight, ::testing::An<const quorsdk::PropertyValue &>())).Times(1);
    EXPECT_CALL(*label, setProperty(quorsdk::kSym_text_color, ::testing::An<const quorsdk::PropertyValue &>())).Times(1);
    EXPECT_EQ(quor::makeLabelWrapper(p), label);

    // Without a text block, labels are skipped.
    EXPECT_CALL(fakes.fonts, createTextWrapper()).WillRepeatedly(Return(nullptr));
    // The newest matching expectation wins in gMock, so this call gets the null and not the label
    // from before.
    EXPECT_EQ(quor::makeLabelWrapper(p), nullptr);
}

}  // namespace

namespace {

// Line highlights.

class PlacingBook : public ContainerBook {
public:
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        // The information is a member of the book, so the pointer gets a deleter that does
        // nothing. Any code but zero leaves the output unset.
        if (code == 0) out = quorsdk::SharedPtr<quorsdk::IBookPositionInfo>(&info, [](quorsdk::IBookPositionInfo *) {});
        return code;
    }
    // Elements 60 and 70 cannot be placed.
    hit_test::OrderMap info;
    int code = 0;
    PlacingBook() { info.missing = {60, 70}; }
};

// Builds a position from an element and an index within it, the pair that the ranges below are
// compared by.
Position at(uint32_t element, uint32_t index)
{
    Position out;
    out.elementId = element;
    out.value.tagged.setWord(index);
    return out;
}

// Characters 10..19 of element 7.
class PlacedLine : public quor::TextLine {
public:
    void getFirstPosition(Position &out) const override { out = at(element, 10); }
    // The last position is inclusive, so the line holds ten characters and a highlight that runs
    // past its end gets the end offset 10.
    void getLastPosition(Position &out) const override { out = at(element, 19); }
    // Not fixed, so that a test can move the line to an element that cannot be placed.
    uint32_t element = 7;
};

// Only the two positions matter for line highlights; the rectangles stay empty.
std::shared_ptr<DecorationInfoMap::Item> ranged(uint32_t kind, Position start, Position end)
{
    auto made = item(kind, {});
    made->start = start;
    made->end = end;
    return made;
}

TEST(LineHighlightTest, HighlightsOverTheLineComeAsOffsetsInItWithTheirColour)
{
    PlacingBook book;
    PlacedLine line;
    quor::DecorationTypeRegistry types;
    quorsdk::SharedPtr<quorsdk::__PropertyList> style = quorsdk::__PropertyList::create(nullptr);
    style->setProperty(quorsdk::kSym_text_background_color,
                       quorsdk::PropertyValue::setInteger(static_cast<int32_t>(0x80FF0000u), quorsdk::kUnitNone), false);
    types.add(quor::kDecorationCustom1, style);
    DecorationInfoMap map;
    // Of these items only the first three should give a highlight. The null entry at the end must
    // be passed over as well.
    map.items = {
        ranged(quor::kDecorationCustom1, at(7, 12), at(7, 15)),   // inside
        ranged(quor::kDecorationCustom1, at(5, 0), at(7, 12)),    // from an earlier element
        ranged(quor::kDecorationCustom1, at(7, 18), at(9, 3)),    // on past the line
        ranged(quor::kDecorationCustom1, at(9, 0), at(9, 5)),     // after the line
        ranged(quor::kDecorationCustom1, at(7, 2), at(7, 9)),     // before it
        ranged(quor::kDecorationCustom2, at(7, 12), at(7, 15)),   // a box
        ranged(quor::kDecorationCustom1, at(60, 0), at(7, 15)),   // cannot be placed
        ranged(1, at(7, 12), at(7, 15)),                          // a note
        nullptr,
    };
    std::vector<quor::LineHighlight> got = quor::collectLineHighlights(line, &map, &book, &types);
    ASSERT_EQ(got.size(), 3u);
    // Offsets count from character 10, with the end exclusive: 12 to 15 gives 12 - 10 = 2 and 15 -
    // 10 + 1 = 6. A start in an earlier element is cut to 0 and an end past the line to 10. The
    // order is that of the map.
    const int32_t expected[3][2] = {{2, 6}, {0, 3}, {8, 10}};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start, expected[i][0]) << i;
        EXPECT_EQ(got[i].end, expected[i][1]) << i;
        EXPECT_EQ(got[i].color, 0x80FF0000u);
    }

    // Unknown types, a line that cannot be placed and a missing map give nothing.
    quor::DecorationTypeRegistry none;
    EXPECT_TRUE(quor::collectLineHighlights(line, &map, &book, &none).empty());
    EXPECT_TRUE(quor::collectLineHighlights(line, &map, &book, nullptr).empty());
    // The missing map is noticed before the book is asked for, so a null book does no harm here;
    // with a map it throws, as the next test shows.
    EXPECT_TRUE(quor::collectLineHighlights(line, nullptr, nullptr, &types).empty());
    line.element = 70;
    EXPECT_TRUE(quor::collectLineHighlights(line, &map, &book, &types).empty());
}

TEST(LineHighlightTest, ABookWithoutPositionInformationThrowsItsCode)
{
    PlacedLine line;
    // The map has no items, so the exception comes from asking for the position information and
    // not from placing a highlight.
    DecorationInfoMap map;
    PlacingBook book;
    book.code = 12;
    // The casts give both entries one type, which the brace list needs in order to be looped over.
    for (quorsdk::IDigitalBook *asked : {static_cast<quorsdk::IDigitalBook *>(&book), static_cast<quorsdk::IDigitalBook *>(nullptr)}) {
        try {
            quor::collectLineHighlights(line, &map, asked, nullptr);
            // Reached only when the call returns normally; without it a call that throws nothing
            // would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const QuorException &e) {
            EXPECT_STREQ(e.what(), "render\\annotations\\AnnotationHandler.cpp:369");
            // The book's own code is passed on unchanged, 12 here, while having no book at all is
            // reported as 15.
            EXPECT_EQ(e.getCode(), asked ? 12 : 15);
        }
    }
}

}  // namespace
