// Image content: the scale an image is prepared for, drawing and its result codes, missing
// resources, the image viewer and the composition root's answers for images.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gfx/Bitmap.h>
#include <gfx/ImageCodec.h>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "TestTempDir.h"
#include "interface/Composition.h"
#include "render/container/ContainerRegistry.h"
#include "render/container/ImageContent.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/container/SVGContent.h"
#include "render/container/tests/RecordingCanvas.h"
#include "services/PageEvents.h"
#include "services/PdfDocument.h"
#include "services/testing/FakeImages.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/resource/AbstractImageLoader.h"
#include "render/resource/AsyncLoader.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/resource/LoaderRuns.h"
#include "render/resource/VariableQualityLoader.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/PageStateSet.h"
#include "services/testing/FakePageSetOwner.h"
#include "render/structure/DrawContext.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/LayoutState.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/TreeBuilder.h"

using quor::ImageContent;
using quor::RenderDocPage;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;
using ::testing::_;
using ::testing::Return;
namespace sym = quorsdk;

namespace {

// An empty stream; the PDF layer (faked) opens it.
class EmptyStream : public quorsdk::__ISimpleIStream {
public:
    // Valid but without a byte: a caller gets past the check for validity and then finds nothing
    // to decode.
    int read(void *, int) override { return 0; }
    bool isValid() override { return true; }
    bool seek(int64_t) override { return false; }
    int64_t tell() override { return 0; }
    int64_t getSize() override { return 0; }
};

// A resource whose data stream is empty.
class StreamResource : public quorsdk::Resource {
public:
    using Resource::Resource;
    int getContentStream(SharedPtr<quorsdk::__ISimpleIStream> &out) override
    {
        out = SharedPtr<quorsdk::__ISimpleIStream>(new EmptyStream);
        return 0;
    }
};

// A resource read from a file.
class FileResource : public quorsdk::Resource {
public:
    FileResource(const SharedPtr<quorsdk::__PropertyList> &properties, quorsdk::IDigitalBook *book, std::string path)
        : Resource(properties, book), m_path(std::move(path))
    {
    }
    int getContentStream(SharedPtr<quorsdk::__ISimpleIStream> &out) override
    {
        // Opens the file anew on every call, so a second decode starts at the first byte again.
        out = SharedPtr<quorsdk::__ISimpleIStream>(new quorsdk::__SimpleIStream_File(m_path.c_str()));
        return 0;
    }

private:
    std::string m_path;
};

// The book's resources: one property list per resource id, its data empty unless a file
// is given for it; a container name is attached unless listed as missing.
class ResourceStore : public quorsdk::IBookContent {
public:
    int getStyle(SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID) override
    {
        // Clears the result and reports 2, the code that getResourceProperties also gives for an
        // unknown id.
        out.reset();
        return 2;
    }
    int getResource(SharedPtr<quorsdk::IResource> &out, quorsdk::SymbolID id) override
    {
        SharedPtr<quorsdk::__PropertyList> properties;
        // An unknown id becomes 13 here, while the property lookup itself answers 2.
        if (getResourceProperties(properties, id) != 0) return 13;
        auto file = files.find(id);
        if (file != files.end())
            out = SharedPtr<quorsdk::IResource>(new FileResource(properties, book, file->second));
        else
            out = SharedPtr<quorsdk::IResource>(new StreamResource(properties, book));
        return 0;
    }
    int getResourceProperties(SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID id) override
    {
        // A search from the front: where an id was added more than once, the first entry answers.
        for (const auto &entry : resources)
            if (entry.first == id) {
                out = entry.second;
                return 0;
            }
        return 2;
    }
    std::vector<std::pair<quorsdk::SymbolID, SharedPtr<quorsdk::__PropertyList>>> resources;
    std::map<quorsdk::SymbolID, std::string> files;
    // A plain pointer, because the book owns this store; a counted pointer back to the book would
    // keep both alive for ever.
    quorsdk::IDigitalBook *book = nullptr;
};

class ImageBook : public quorsdk::IDigitalBook {
public:
    // The members with initialisers are built before this body runs, so the store already exists
    // here.
    ImageBook() { store->book = this; }
    ~ImageBook() override { strings->release(); }
    int getBookStorage(SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(SharedPtr<quorsdk::IBookContent> &out) override
    {
        out = store;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return strings; }
    // A container listed as missing gives 15, any other name 0. Tests change the set while
    // running, and the next question sees the change.
    int isContainerAttached(const char *name) override { return missing.count(name) ? 15 : 0; }

    // A resource named by a new string id, with its format and size.
    quorsdk::SymbolID addResource(const char *name, quorsdk::SymbolID format, double width, double height)
    {
        int32_t id = 0;
        // The last argument lets the table make an id for a name it does not have yet.
        strings->getId(id, name, static_cast<int32_t>(std::strlen(name)), true);
        SharedPtr<quorsdk::__PropertyList> properties = quorsdk::__PropertyList::create(this);
        properties->setProperty(sym::kSym_format, PropertyValue::initSymbol(format), false);
        // A size of 0 leaves the property out altogether. This is how a test makes a resource that
        // does not tell its size, so that it has to be decoded.
        if (width > 0) properties->setProperty(sym::kSym_resource_width, PropertyValue::fromDouble(width, 0), false);
        if (height > 0) properties->setProperty(sym::kSym_resource_height, PropertyValue::fromDouble(height, 0), false);
        store->resources.push_back({static_cast<quorsdk::SymbolID>(id), properties});
        return static_cast<quorsdk::SymbolID>(id);
    }

    quorsdk::StringTable *strings = quorsdk::StringTable::create();
    SharedPtr<ResourceStore> store{new ResourceStore};
    std::set<std::string> missing;
};

class FakePdfDocument : public quor::PdfDocument {
public:
    bool isValid() const override { return true; }
    // The document has a single page, index 0; for any other index the answer is null.
    std::shared_ptr<quor::PdfPage> getPage(int32_t index) override { return index == 0 ? page : nullptr; }
    std::shared_ptr<quor::testing::FakePdfPage> page = std::make_shared<quor::testing::FakePdfPage>();
};

class Drawable : public quor::ImageDrawable {
public:
    Drawable(float w, float h) : m_width(w), m_height(h) {}
    float getWidth() const override { return m_width; }
    float getHeight() const override { return m_height; }
    bool isNativeImage() const override { return false; }
    // Counts the calls and paints nothing, so a test can tell whether the image was drawn without
    // looking at the canvas.
    void drawAt(quor::__AbstractCanvas &, float, float) override { ++draws; }
    int draws = 0;

private:
    float m_width, m_height;
};

// An image whose loading state the test sets.
class TestImage : public quor::VariableQualityImage {
public:
    bool isLoaded() const override { return loaded; }
    bool isWaitingForResource() const override { return waiting; }
    double getViewScale() const override { return viewScale; }
    void setViewScale(double scale) override { viewScale = scale; }
    void setVisibleRect(const quor::Rectangle &rect) override { visible = rect; }
    quor::Rectangle visible;
    // Returns the drawable without using the loader. After a test resets the pointer this is null,
    // as for an image that has nothing to show yet.
    std::shared_ptr<quor::ImageDrawable> getDrawableFor(quor::Preloader::AsyncLoader *, const std::shared_ptr<quor::AbstractGC> &, bool) override
    {
        return drawable;
    }
    bool loaded = true;
    bool waiting = false;
    double viewScale = 1.0;
    std::shared_ptr<Drawable> drawable = std::make_shared<Drawable>(100, 50);
};

class ImageTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        page = std::make_shared<RenderDocPage>(TreeBuilder::list());
        // The room for most of the tests: a landscape page of 400 x 300, the same size that
        // content() passes to layout.
        page->setContentSize(400, 300);
        page->setBook(&book);
        // The action keeps its own copy of the pointer. Tests therefore change the fields of this
        // one image, and contents made in the same test share it.
        ON_CALL(fakes.resources, createImage(_, _)).WillByDefault(Return(image));
    }
    // An image content of the resource under the page, laid out in the page's room.
    ImageContent *content(quorsdk::SymbolID resource, std::vector<TreeBuilder::Property> properties = {})
    {
        // The list is created with the book, through which the content finds the resource and its
        // name.
        quor::RenderPropertyListPtr list = quor::__RenderPropertyList::create(&book);
        list->setProperty(sym::kSym_resource_name, PropertyValue::initSymbol(resource));
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        list->setParent(page->getRenderProperties());
        ImageContent *made = ImageContent::create(list);
        made->setParent(page.get());
        page->addChild(made);
        // Laying out fixes the scale: 100 x 50 fits the room and stays at 1, while 800 x 600 is
        // reduced to min(400 / 800, 300 / 600) = 0.5.
        made->layout(400, 300, nullptr, nullptr);
        return made;
    }
    int32_t draw(ImageContent &image)
    {
        quor::DrawContext context(&canvas, false);
        return image.drawChildren(&context, 0, quor::Rectangle());
    }

    // Declared before the page, which holds its address, and so destroyed after it.
    ImageBook book;
    std::shared_ptr<RenderDocPage> page;
    std::shared_ptr<TestImage> image = std::make_shared<TestImage>();
    quor_test::RecordingCanvas canvas;
};

// The page is turned upright or sideways to match the image before the two are compared. 1600 x
// 600 gives min(400 / 1600, 300 / 600) = 0.25. The small image would allow min(400 / 100, 300 /
// 50) = 4 and is held at 1.
TEST_F(ImageTest, TheWantedScaleNeverExceedsOneAndUsesThePageTurnedToTheImage)
{
    const struct {
        const char *name;
        float pageWidth, pageHeight;
        double width, height;
        double wanted;
    } cases[] = {
        {"small: the natural size", 400, 300, 100, 50, 1.0},
        {"wide on a landscape page", 400, 300, 1600, 600, 0.25},
        // Upright the page is 300 x 400: min(300 / 600, 400 / 1200).
        {"portrait on a landscape page", 400, 300, 600, 1200, 1.0 / 3},
        {"landscape on a portrait page", 300, 400, 1200, 600, 1.0 / 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page->setContentSize(c.pageWidth, c.pageHeight);
        ImageContent *made = content(book.addResource(c.name, sym::kSym_png, c.width, c.height));
        // A tolerance is needed because a third has no exact binary value and the page sizes are
        // floats.
        EXPECT_NEAR(made->getWantedScale(), c.wanted, 1e-6);
    }
}

TEST_F(ImageTest, TheNaturalSizeIsDecodedAtScaleOneWhenTheResourceDoesNotGiveIt)
{
    auto document = std::make_shared<FakePdfDocument>();
    // The document may be opened once, and its page rendered once at scale 1, because at that
    // scale the size of the rendering is the natural size, 612 x 792.
    EXPECT_CALL(fakes.graphics, openPdfDocument(_)).WillOnce(Return(document));
    EXPECT_CALL(*document->page, render(_, _, 1.0f, _))
        .WillOnce(Return(std::make_shared<quor::testing::SizedImage>(612, 792)));
    ImageContent *pdf = content(book.addResource("sized by decoding", sym::kSym_pdf, 0, 0));
    EXPECT_FLOAT_EQ(pdf->getIntrinsicWidth(), 612);
    EXPECT_FLOAT_EQ(pdf->getIntrinsicHeight(), 792);
    // An empty stream decodes to no raster image: the layout's box stands in.
    ImageContent *raster = content(book.addResource("undecodable", sym::kSym_png, 0, 0));
    // With neither a size property nor a decoded image, the content takes the 400 x 300 it was
    // laid out in.
    EXPECT_FLOAT_EQ(raster->getIntrinsicWidth(), 400);
    EXPECT_FLOAT_EQ(raster->getIntrinsicHeight(), 300);
}

TEST_F(ImageTest, APdfPageGetsATiledImageWithItsSizes)
{
    // Filled by the fake when the image is requested, so the checks below see exactly what the
    // content handed over.
    quor::TiledImageSizes seen;
    EXPECT_CALL(fakes.resources, createTiledImage(_, _)).WillOnce([&](quorsdk::SymbolID, const quor::TiledImageSizes &s) {
        seen = s;
        return image;
    });
    ImageContent *made = content(book.addResource("page", sym::kSym_pdf, 800, 600));
    EXPECT_TRUE(made->isPdf());
    EXPECT_EQ(made->getImage(), image);
    EXPECT_EQ(made->getImage(), image);  // made once
    EXPECT_FLOAT_EQ(seen.width, 800);
    EXPECT_FLOAT_EQ(seen.height, 600);
    // Laid out at scale 0.5: the device scale, and the page it fills.
    EXPECT_DOUBLE_EQ(seen.deviceScale, 0.5);
    // An 800 x 600 page in a room of 400 x 300 gives min(400 / 800, 300 / 600) = 0.5, and the
    // wanted scale comes to the same value.
    EXPECT_DOUBLE_EQ(seen.wantedScale, 0.5);
    EXPECT_FLOAT_EQ(seen.pageRect.width, 400);
    EXPECT_FLOAT_EQ(seen.pageRect.height, 300);
}

TEST_F(ImageTest, ARegionDrawShowsThePdfPageAloneAtTheTargetScale)
{
    // Two images are expected: one for the region draw, which the content does not keep, and one
    // for the getImage call at the end.
    EXPECT_CALL(fakes.resources, createTiledImage(_, _)).Times(2).WillRepeatedly(Return(image));
    ImageContent *made = content(book.addResource("page", sym::kSym_pdf, 800, 600));  // scale 0.5
    quor_test::CountingChild *child = TreeBuilder::add<quor_test::CountingChild>(made);
    quor::DrawContext context(&canvas, false);
    context.drawsRegion = true;
    context.target = quor::Rectangle(0, 0, 800, 600);
    // An empty region is the whole content box, 400 x 300: shown twice as large.
    EXPECT_EQ(made->drawChildren(&context, 0, quor::Rectangle()), 1001);
    // The content box of 400 x 300 is shown on a target of 800 x 600, twice as large. The layout
    // scale 0.5 times 2 is the view scale 1.0, so the tiles are asked for at the size they are
    // shown.
    EXPECT_DOUBLE_EQ(image->viewScale, 1.0);
    EXPECT_FLOAT_EQ(image->visible.width, 800);
    EXPECT_FLOAT_EQ(image->visible.height, 600);
    EXPECT_EQ(image->drawable->draws, 1);
    // The enlargement is done by the image through its view scale; scaling the canvas as well
    // would apply it twice.
    EXPECT_EQ(canvas.count("scale"), 0u);
    EXPECT_EQ(child->draws, 0);
    // The image is made again for the next request.
    EXPECT_EQ(made->getImage(), image);
}

TEST_F(ImageTest, ThreadsAskingAtOnceMakeOneImage)
{
    ImageContent *made = content(book.addResource("shared", sym::kSym_png, 100, 50));
    // Set after the layout, which makes no image for a resource that tells its size. The single
    // call therefore comes from one of the eight threads, and the others must get the same
    // pointer.
    EXPECT_CALL(fakes.resources, createImage(_, 1.0)).Times(1).WillOnce(Return(image));
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<quor::VariableQualityImage>> seen(8);
    // The index is captured by value because the loop moves on while the threads run. The threads
    // write to separate elements of a vector that no longer grows, so the writes need no lock.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = made->getImage(); });
    // Joining comes before the comparison, which reads what the threads wrote.
    for (std::thread &t : threads) t.join();
    for (const auto &got : seen) EXPECT_EQ(got, image);
}

TEST_F(ImageTest, OpacityZeroDrawsNothingAndAboveOneDrawsOpaque)
{
    const struct {
        double opacity;
        int draws;
    } cases[] = {{0, 0}, {-1, 0}, {0.5, 1}, {2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opacity);
        // All rounds draw the same shared image, so its counter starts again for each opacity.
        image->drawable->draws = 0;
        ImageContent *made =
            content(book.addResource("picture", sym::kSym_png, 100, 50), {{sym::kSym_fill_opacity, number(c.opacity)}});
        // An invisible image is still finished with 1001. Reporting it as not ready would make it
        // look like one that is still loading.
        EXPECT_EQ(draw(*made), 1001);
        EXPECT_EQ(image->drawable->draws, c.draws);
    }
}

TEST_F(ImageTest, FormatNullMakesNoImageAndDrawingIsNotReady)
{
    EXPECT_CALL(fakes.resources, createImage(_, _)).Times(0);
    EXPECT_CALL(fakes.resources, createTiledImage(_, _)).Times(0);
    ImageContent *made = content(book.addResource("none", sym::kSym_null, 100, 50));
    EXPECT_EQ(made->getImage(), nullptr);
    // Without an image the answer is 1002, the same as for one still loading.
    EXPECT_EQ(draw(*made), 1002);
    // The content still takes its room.
    EXPECT_FLOAT_EQ(made->getScaleX(), 1);
    // The size comes from the resource's properties, not from an image, so the layout still
    // reserves 100 x 50.
    EXPECT_FLOAT_EQ(made->getIntrinsicWidth(), 100);
}

TEST_F(ImageTest, AnImageStillLoadingIsNotReportedAsDrawn)
{
    ImageContent *made = content(book.addResource("loading", sym::kSym_png, 100, 50));
    // The code follows the loaded flag even though the drawable is there from the beginning.
    image->loaded = false;
    EXPECT_EQ(draw(*made), 1002);
    image->loaded = true;
    EXPECT_EQ(draw(*made), 1001);
    // The reverse case: the image calls itself loaded but hands out nothing to draw, which must
    // not be reported as drawn either.
    image->drawable.reset();
    EXPECT_EQ(draw(*made), 1002);
}

TEST_F(ImageTest, ZoomingInRaisesAReducedRasterImageToFullQuality)
{
    page->attachPanZoomHandler();
    // Set above the largest zoom in the table, 2.0.
    page->getPanZoomHandler()->setMaxZoom(4);
    const struct {
        const char *name;
        sym::SymbolID format;
        double zoom;
        double viewScale;
    } cases[] = {
        {"not zoomed", sym::kSym_png, 1.0, 0.5},
        {"within the threshold", sym::kSym_png, 1.00005, 0.5},
        {"zoomed in", sym::kSym_png, 2.0, 1.0},
    };
    // The second case shows the tolerance: 1.00005 is still treated as not zoomed and leaves the
    // reduced scale of 0.5 alone, whereas 2.0 raises it to 1.0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page->getPanZoomHandler()->zoomTo(c.zoom);
        // Drawing may have raised the shared image's scale in an earlier round, so it is reduced
        // again first.
        image->viewScale = 0.5;
        ImageContent *made = content(book.addResource(c.name, c.format, 100, 50));
        draw(*made);
        EXPECT_DOUBLE_EQ(image->viewScale, c.viewScale);
    }
}

TEST_F(ImageTest, AMissingImageIsListedOnThePageUntilItArrives)
{
    book.missing.insert("absent");
    ImageContent *made = content(book.addResource("absent", sym::kSym_png, 100, 50));
    // A waiting image gives 1004, a code of its own beside 1002 for one that is merely not loaded,
    // and the draw puts its container on the page's list.
    image->waiting = true;
    EXPECT_EQ(draw(*made), 1004);
    std::vector<std::string> listed;
    page->listMissingContainers(listed);
    EXPECT_EQ(listed, std::vector<std::string>{"absent"});

    book.missing.clear();
    // Listing checks the noted containers again. The one that has arrived drops out, and the page
    // is asked to update its image once because of it.
    EXPECT_CALL(fakes.pages, updateRenderImage(::testing::Ref(*page))).Times(1);
    // Emptied first so that the check below speaks for the second listing alone.
    listed.clear();
    page->listMissingContainers(listed);
    EXPECT_TRUE(listed.empty());
}

// A document whose registry is one the test holds, answering from the book's missing set.
class RegistryDocument : public quor::testing::FakeDocument {
public:
    std::shared_ptr<quor::ContainerRegistry> getContainerRegistry() const override { return registry; }
    std::shared_ptr<quor::ContainerRegistry> registry;
};

TEST_F(ImageTest, AMissingImageWaitsInTheDocumentsRegistryOnceAndLeavesItWhenDestroyed)
{
    ::testing::NiceMock<RegistryDocument> document;
    // The function looks into the book's set at the time of the question, so clearing the set
    // later is enough to make the container available.
    document.registry = std::make_shared<quor::ContainerRegistry>(
        nullptr, [this](const std::string &name) { return book.missing.count(name) == 0; });
    // The content reaches the document's registry through the page's section; the page in the
    // other image tests has none by default.
    page->setSection(std::make_shared<quor::__RenderDocSection>(&document, std::make_shared<quor::Settings>(),
                                                                SharedPtr<quorsdk::IDocSection>(), 1));
    book.missing.insert("absent");
    ImageContent *made = content(book.addResource("absent", sym::kSym_png, 100, 50));
    image->waiting = true;
    EXPECT_EQ(draw(*made), 1004);
    // Drawn a second time while still waiting. The content must not be entered twice, which the
    // single pointer handed out further down confirms.
    EXPECT_EQ(draw(*made), 1004);
    EXPECT_TRUE(document.registry->isWaiting(made));
    std::vector<quor::Container *> attached;
    // Nothing is handed out while the container is missing, and the content stays in the registry.
    document.registry->attachAvailable(attached);
    EXPECT_TRUE(attached.empty());

    // The resource arrives: the views get the image back, once.
    book.missing.clear();
    document.registry->attachAvailable(attached);
    EXPECT_EQ(attached, std::vector<quor::Container *>{made});
    // The vector is not emptied in between, so a size still at 1 means that this second call added
    // nothing.
    document.registry->attachAvailable(attached);
    EXPECT_EQ(attached.size(), 1u);

    // A destroyed content leaves no pointer behind.
    page->deleteChildren();
    // The registry holds plain pointers. A content that stayed in it after its destruction would
    // be handed out later as a dangling one.
    EXPECT_EQ(document.registry->size(), 0u);
}

TEST_F(ImageTest, ADoubleTapAsksForTheViewerOnlyInAReflowableBook)
{
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    auto settings = std::make_shared<quor::Settings>();
    page->setSection(std::make_shared<quor::__RenderDocSection>(&document, settings, SharedPtr<quorsdk::IDocSection>(), 1));
    ImageContent *made = content(book.addResource("figure", sym::kSym_png, 100, 50));
    // Sends a hit at 10, 10, which lies inside the 100 x 50 image, so the kind of tap and the
    // book's layout alone decide the result.
    auto tap = [&](int32_t kind) {
        quor::HitRequest request;
        request.kind = kind;
        request.positional = true;
        request.point.x = request.point.y = 10;
        made->hitTestContent(request);
        return request.result;
    };
    // In a reflowable book the double tap, kind 4, is found and asks for the viewer. The
    // unconfirmed click, kind 2, is found without asking, and the plain tap, kind 3, is left to
    // others. In a fixed layout none of the tried kinds is found.
    const struct {
        const char *name;
        bool fixedLayout;
        int32_t kind;
        bool found, viewer;
    } cases[] = {
        {"double tap, reflowable", false, 4, true, true},
        {"unconfirmed click, reflowable", false, 2, true, false},
        {"tap, reflowable", false, 3, false, false},
        {"double tap, fixed layout", true, 4, false, false},
        {"unconfirmed click, fixed layout", true, 2, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A later ON_CALL takes precedence over an earlier one, so every round sets the layout
        // anew.
        ON_CALL(document, isFixedLayout()).WillByDefault(Return(c.fixedLayout));
        const quor::HitResult result = tap(c.kind);
        EXPECT_EQ(result.found(), c.found);
        // The second flag: the image viewer was asked for.
        EXPECT_EQ(result.flags[1] != 0, c.viewer);
    }
}

TEST_F(ImageTest, TheCompositionRootMakesImagesAndVectorDrawingsAndKnowsPdfPages)
{
    // The services are the real ones of the composition root, not the fakes of the fixture. The
    // local name hides the fixture's content() in this test.
    quor::ContentServices &content = quor::rootContentServices();
    quor::RenderPropertyListPtr list = TreeBuilder::list({{sym::kSym_format, symbol(sym::kSym_pdf)}});
    // These contents get no parent, so the test itself owns them.
    std::unique_ptr<quor::Container> pdf(content.createContent(quor::ContentClass::Image, list));
    std::unique_ptr<quor::Container> raster(content.createContent(
        quor::ContentClass::Image, TreeBuilder::list({{sym::kSym_format, symbol(sym::kSym_jpg)}})));
    std::unique_ptr<quor::Container> drawing(content.createContent(quor::ContentClass::SVG, TreeBuilder::list()));
    ASSERT_TRUE(pdf && raster && drawing);
    EXPECT_EQ(pdf->getKind(), 2u);
    EXPECT_EQ(drawing->getKind(), 4u);
    quor::ContainerServices &containers = quor::rootContainerServices();
    EXPECT_TRUE(containers.isPdfImage(*pdf));
    // A raster image is made by the same content class as a PDF page; the format property alone
    // sets them apart.
    EXPECT_FALSE(containers.isPdfImage(*raster));
    EXPECT_FALSE(containers.isPdfImage(*drawing));
}

TEST_F(ImageTest, TheImageViewerIsOpenedWithTheImagesResourceNameFromTheCompositionRoot)
{
    quor::PageEventServices &events = quor::rootPageEventServices();
    ImageContent *named = content(book.addResource("figure 3", sym::kSym_png, 100, 50));
    std::string name;
    // The resource is stored as a symbol, and the name is the string that the book's table keeps
    // for it.
    EXPECT_TRUE(events.getImageResourceName(*named, name));
    EXPECT_EQ(name, "figure 3");
    // Without a resource name, or not an image: no name.
    quor::RenderPropertyListPtr list = quor::__RenderPropertyList::create(&book);
    list->setParent(page->getRenderProperties());
    std::unique_ptr<ImageContent> unnamed(ImageContent::create(list));
    // The string is filled beforehand to show that a failing call leaves the caller's value
    // untouched.
    name = "kept";
    EXPECT_FALSE(events.getImageResourceName(*unnamed, name));
    EXPECT_EQ(name, "kept");
    // A page is a container too, but not an image, so it has to be turned down rather than taken
    // for one.
    EXPECT_FALSE(events.getImageResourceName(*page, name));
}

// A page laid out from a template: a fixed box holding an image and a vector drawing.
class FrameLayoutTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // Template nodes become contents through this table, so the three node types used by the
        // test must be entered before a page is laid out.
        quor::ContentFactoryTable::add(sym::kSym_container, quor::testing::createBox);
        quor::ContentFactoryTable::add(sym::kSym_image, [](const quor::RenderPropertyListPtr &node) -> quor::Container * {
            return ImageContent::create(node);
        });
        quor::ContentFactoryTable::add(sym::kSym_qsh, [](const quor::RenderPropertyListPtr &node) -> quor::Container * {
            return new quor::SVGContent(node);
        });
    }
    void TearDown() override
    {
        // The page, the layout state and the section go first, while the factory table and the
        // base fixture they were made with still exist.
        page.reset();
        layoutState.reset();
        section.reset();
        quor::ContentFactoryTable::destroy();
        PropertyTest::TearDown();
    }
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
    std::shared_ptr<quor::__RenderDocSection> section;
    std::shared_ptr<quor::__LayoutState> layoutState;
    std::shared_ptr<RenderDocPage> page;
};

TEST_F(FrameLayoutTest, ImagesAndDrawingsOfATemplateTakeTheirFittedBoxes)
{
    using quor::testing::makeStructure;
    // A fixed frame as large as the view, 800 x 600, so the children are fitted into the full
    // room.
    auto root = makeStructure(nullptr, 100, sym::kSym_container,
                              {{sym::kSym_layout, symbol(sym::kSym_fixed)}, {sym::kSym_width, number(800)},
                               {sym::kSym_height, number(600)}});
    // The room would allow min(800 / 200, 600 / 100) = 4, but the growth is capped at 2, which
    // gives 400 x 200.
    root->appendChild(makeStructure(nullptr, 110, sym::kSym_image,
                                    {{sym::kSym_fixed_width, number(200)}, {sym::kSym_fixed_height, number(100)},
                                     {sym::kSym_max_auto_grow, number(2)}}));
    // No cap is given here, so the drawing grows by min(800 / 100, 600 / 50) = 8 to 800 x 400; the
    // width is what stops it.
    root->appendChild(makeStructure(nullptr, 120, sym::kSym_qsh,
                                    {{sym::kSym_fixed_width, number(100)}, {sym::kSym_fixed_height, number(50)}}));
    section = std::make_shared<quor::__RenderDocSection>(
        &document, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {{root, nullptr}}), 1);
    // The view size goes into the section's properties before the layout state is made from the
    // section.
    section->getPropertyList()->setProperty(sym::kSym_PRIVATE_view_width, number(800));
    section->getPropertyList()->setProperty(sym::kSym_PRIVATE_view_height, number(600));
    layoutState = section->createLayoutState();
    page = layoutState->getPaginator()->layoutNextPage();
    ASSERT_TRUE(page);

    // Found by the ids given in the template. The casts also prove that the table made the
    // intended classes.
    auto *image = dynamic_cast<ImageContent *>(page->findContainer(110));
    auto *drawing = dynamic_cast<quor::SVGContent *>(page->findContainer(120));
    ASSERT_TRUE(image && drawing);
    // The image grows twice its size; the drawing fills the room (800 / 100 across).
    EXPECT_FLOAT_EQ(image->getScaleX(), 2);
    EXPECT_FLOAT_EQ(image->getContentWidth(), 400);
    EXPECT_FLOAT_EQ(image->getContentHeight(), 200);
    EXPECT_FLOAT_EQ(drawing->getScaleX(), 8);
    EXPECT_FLOAT_EQ(drawing->getContentWidth(), 800);
    EXPECT_FLOAT_EQ(drawing->getContentHeight(), 400);
}

}  // namespace

namespace {

// A page shown by a view whose loader decodes the book's resources: the composition root
// makes the images, the view hands out its loader while it has one.
class ViewLoaderTest : public ImageTest {
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        // Replaces the default of the base fixture, which hands out the test image, by the real
        // loaders that decode the book's resources.
        ON_CALL(fakes.resources, createImage(_, _)).WillByDefault([](quorsdk::SymbolID id, double scale) {
            return quor::rootResourceServices().createImage(id, scale);
        });
        set = quor::PageStateSet::create(page, quor::PageStateSet::StateKey());
        std::static_pointer_cast<quor::PageStateSet>(set)->setOwner(&owner);
        // The function reads the member on each call: it returns null before openLoader and again
        // once a test has reset the loader.
        ON_CALL(owner, getPreloader()).WillByDefault([this] { return loader.get(); });
        gfx::Bitmap bitmap;
        // The size matches the 8 x 6 that picture() declares for the resource. The pixels are not
        // set because no test looks at their values.
        ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 8, 6) && bitmap.tryAllocPixels());
        ASSERT_TRUE(gfx::encodePngFile(bitmap, folder.file("picture.png").c_str()));
    }
    void TearDown() override
    {
        // The loader is destroyed first, while the images and the book its work refers to are
        // still there.
        loader.reset();
        // The owner is a member of this class and is destroyed before the page in the base class,
        // so the link to it is cut here.
        std::static_pointer_cast<quor::PageStateSet>(set)->setOwner(nullptr);
        ImageTest::TearDown();
    }
    // A new loader over the book, its thread running when asked.
    void openLoader(bool thread)
    {
        // The book is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing.
        loader.reset(new quor::Preloader::AsyncLoader(
            nullptr, SharedPtr<quorsdk::IDigitalBook>(&book, [](quorsdk::IDigitalBook *) {}),
            quor::Preloader::PreloaderRuns::instance()));
        // Without its thread the loader does the decoding within the call that asks for it, which
        // makes the outcome independent of timing.
        if (thread) loader->start(true);
    }
    // An image content of a PNG resource of the book, 8 x 6.
    ImageContent *picture()
    {
        const quorsdk::SymbolID id = book.addResource("picture", sym::kSym_png, 8, 6);
        // Entered before the content is made, so that the store answers with the file rather than
        // with an empty stream.
        book.store->files[id] = folder.file("picture.png");
        return content(id);
    }
    std::shared_ptr<quor::AbstractImageLoader> loaderOf(ImageContent &made)
    {
        // Gives null when the content's image is not one of the loaders, as with the fixture's
        // TestImage.
        return std::dynamic_pointer_cast<quor::AbstractImageLoader>(made.getImage());
    }

    folimor_test::TempDir folder{"image-content"};
    ::testing::NiceMock<quor::testing::FakePageSetOwner> owner;
    std::shared_ptr<quor::PageObjectBase> set;
    std::unique_ptr<quor::Preloader::AsyncLoader> loader;
};

TEST_F(ViewLoaderTest, APictureIsDecodedOnTheViewsLoaderAndDrawnOnALaterFrame)
{
    openLoader(true);
    ImageContent *made = picture();
    std::shared_ptr<quor::AbstractImageLoader> image = loaderOf(*made);
    ASSERT_TRUE(image);
    // Drawing alone asks for nothing and does not wait.
    EXPECT_EQ(draw(*made), 1002);
    EXPECT_EQ(canvas.count("image"), 0u);
    EXPECT_FALSE(image->hasPendingStage());
    // The frame's readiness posts the decode on the view's loader.
    made->isBackgroundReady(nullptr, quor::Rectangle(), 1, false);
    // Asking whether the frame is ready is what starts the load; the draw before it left no stage
    // pending.
    EXPECT_TRUE(image->hasPendingStage());
    auto *variable = dynamic_cast<quor::VariableQualityLoader *>(image.get());
    ASSERT_TRUE(variable && variable->peekFullProxy());
    const std::shared_ptr<quor::ImageResourceProxy> full = variable->peekFullProxy();
    // The thread may already have finished by now, so either a pending load or memory in use is
    // accepted.
    EXPECT_TRUE(full->isLoadPending(loader.get()) || full->getMemoryUsage(nullptr, nullptr));
    // Asking for the full image through the loader yields it whether or not the thread was done,
    // so the rest no longer depends on timing.
    ASSERT_TRUE(image->getFullImage(loader.get()));
    // The first poll reports that the stage has arrived, the second that there is nothing new. A
    // finished load is thus announced once.
    EXPECT_TRUE(image->poll(loader.get(), false));
    EXPECT_FALSE(image->poll(loader.get(), false));
    // The next frame draws it.
    EXPECT_TRUE(made->isBackgroundReady(nullptr, quor::Rectangle(), 1, false));
    EXPECT_EQ(draw(*made), 1001);
    EXPECT_EQ(canvas.count("image"), 1u);
}

TEST_F(ViewLoaderTest, WithoutAThreadTheLoaderDecodesInPlaceAndWithoutALoaderNothingLoads)
{
    ImageContent *made = picture();
    // No view loader: nothing is asked, nothing drawn.
    EXPECT_FALSE(made->isBackgroundReady(nullptr, quor::Rectangle(), 1, false));
    // Raising the quality without a loader must not start a decode on the quiet, as the draw after
    // it shows.
    made->setResourceQuality(1);
    EXPECT_EQ(draw(*made), 1002);
    EXPECT_EQ(canvas.count("image"), 0u);
    // A loader without its thread decodes at the first ask.
    openLoader(false);
    // The content made before the loader existed is used again, so the earlier failure must not
    // have been remembered.
    EXPECT_TRUE(made->isBackgroundReady(nullptr, quor::Rectangle(), 1, false));
    EXPECT_EQ(draw(*made), 1001);
    EXPECT_EQ(canvas.count("image"), 1u);
}

TEST_F(ViewLoaderTest, AViewClosingWhileTheDecodeIsPendingLeavesTheImageToTheNextLoader)
{
    openLoader(true);
    ImageContent *made = picture();
    // Asks for the image while the view still has its loader, so that work may be under way when
    // the loader goes.
    made->setResourceQuality(1);
    // The view closes: its loader goes, pending or not.
    loader.reset();
    // The results of this draw and of the readiness call are not checked, because the thread may
    // or may not have finished before the loader went. Both calls only have to cope with a view
    // without a loader.
    draw(*made);
    made->isBackgroundReady(nullptr, quor::Rectangle(), 1, false);
    // The new loader has no thread, so the image must be ready at the first ask; a load left
    // marked as pending by the old loader would prevent that.
    openLoader(false);
    EXPECT_TRUE(made->isBackgroundReady(nullptr, quor::Rectangle(), 1, false));
    EXPECT_EQ(draw(*made), 1001);
}

}  // namespace
