// Thumbnails of converted PDF books, drawn by the renderer itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include "BookFactory.h"
#include "BookQuor.h"
#include "ConversionEngineFactory.h"
#include "ConvertedBook.h"
#include "PdfPictures.h"
#include "PdfWriter.h"
#include "QuorOPFrameCreationTask.h"
#include "RendererStart.h"
#include "SilqInterfaces.h"
#include "TestTempDir.h"
#include "ThumbnailBitmaps.h"
#include "ThumbnailRendererQuor.h"

namespace {

using Vesk::Types::Dimension2D;

TEST(ThumbnailPagesTest, AConvertedSingleColourPageIsDrawnInItsColour)
{
    quorsdk::BookFactory::initialize();
    folimor_test::TempDir dir("thumbnail-pages");
    // One 200 x 300 page filled with (51, 102, 204).
    std::string const pdf = dir.file("page.pdf");
    ASSERT_TRUE(folimor_test::TempDir::write(pdf, pdftest::onePage(200, 300, "0.2 0.4 0.8 rg 0 0 200 300 re f")));

    quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
    ASSERT_EQ(silq::kError_Success,
              silq::ISilqObjectFactory::createStorage(dir.path().c_str(), "book",
                                                      silq::ISilqObjectFactory::kStorageDatabase, storage));
    ASSERT_EQ(silq::kError_Success, silq::openDigitalBook(storage, book));
    boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
    ASSERT_EQ(0, quorconversion::ConversionEngineFactory::createEngine(pdf, quorconversion::kEnginePdf, engine).code);
    ASSERT_EQ(0, tamsor::QuorOPFrameCreationTask(engine, book, 0, 0, 0, true).run().code);

    boost::shared_ptr<Vesk::Plugin::BookQuor> framework = Vesk::Plugin::BookQuor::create(book->getBook());
    ASSERT_TRUE(framework);
    Vesk::Core::ViewSettings settings;
    settings.setWidth(200);
    settings.setHeight(300);
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer =
        framework->createThumbnailRenderer(boost::make_shared<Vesk::Core::ViewSettings>(settings), nullptr);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->getPageCount(), 1u);
    quor_adapter_test::ThumbnailBitmaps bitmaps;
    // The first draw of the page waits for its image.
    ASSERT_TRUE(renderer->renderImageAtPage(0, Dimension2D(100, 150), bitmaps));
    ASSERT_TRUE(bitmaps.bitmap);
    ASSERT_EQ(bitmaps.bitmap->getWidth(), 100u);
    unsigned char const *pixel =
        bitmaps.bitmap->getPixels() + (size_t(bitmaps.bitmap->getHeight() / 2) * bitmaps.bitmap->getWidth() +
                                       bitmaps.bitmap->getWidth() / 2) * 4;
    // Premultiplied BGRA, opaque.
    EXPECT_NEAR(pixel[0], 204, 3);
    EXPECT_NEAR(pixel[1], 102, 3);
    EXPECT_NEAR(pixel[2], 51, 3);
    EXPECT_EQ(pixel[3], 255);
    renderer.reset();
    framework.reset();
    book.reset();
    storage.reset();
    Vesk::Plugin::QuorRendererLibrary::stop();
    quorsdk::BookFactory::terminate();
}

// Pages of several shapes, each a tinted ground with a darker band along its edges and a
// shading, so that a page drawn shifted, stretched or with bars differs from its render.
struct Shape {
    float width;
    float height;
};
std::vector<Shape> const kShapes = {{300, 400}, {400, 200}, {380, 20}, {200, 300}, {20, 380}};

std::string shapesPdf()
{
    pdftest::DocSpec doc;
    for (size_t n = 0; n < kShapes.size(); ++n) {
        Shape const s = kShapes[n];
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, s.width, s.height};
        page.withShading = true;
        float const band = std::min(s.width, s.height) / 5;
        float const tint = 0.12f * float(n);
        page.content = "0.1 0.2 " + pdftest::fmt(0.3f + tint) + " rg 0 0 " + pdftest::fmt(s.width) + " " +
                       pdftest::fmt(s.height) + " re f\n" + "1 " + pdftest::fmt(0.9f - tint) + " 0.6 rg " +
                       pdftest::fmt(band) + " " + pdftest::fmt(band) + " " + pdftest::fmt(s.width - 2 * band) +
                       " " + pdftest::fmt(s.height - 2 * band) + " re f\n" + "q " + pdftest::fmt(2 * band) + " " +
                       pdftest::fmt(2 * band) + " " + pdftest::fmt(s.width / 3) + " " +
                       pdftest::fmt(s.height / 3) + " re W n /Sh1 sh Q\n";
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

folimor_test::Picture pictureOf(Vesk::Feature::NativeGraphicsContext const &bitmap)
{
    folimor_test::Picture picture;
    picture.width = int(bitmap.getWidth());
    picture.height = int(bitmap.getHeight());
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    for (size_t p = 0; p < size_t(picture.width) * size_t(picture.height); ++p)
        for (int c = 0; c < 3; ++c) picture.rgb[p * 3 + c] = bitmap.getPixels()[p * 4 + 2 - c];  // BGRA
    return picture;
}

// The fitted size of a page of w x h in a box, as the widget library asks for it.
Dimension2D fitted(Shape const &s, unsigned box)
{
    float const w = s.width, h = s.height;
    if (w >= h) return Dimension2D(box, unsigned(float(box) * h / w + 0.5f));
    return Dimension2D(unsigned(float(box) * w / h + 0.5f), box);
}

class ThumbnailShapesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        pdf = dir.file("shapes.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, shapesPdf()));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, int(kShapes.size()), error)) << error;
        ASSERT_TRUE(converted.open(dir.path(), error)) << error;
        document = FSPDFWrapper::createPDFDocument(pdf);
        ASSERT_TRUE(document);
    }
    void TearDown() override
    {
        converted.close();
        Vesk::Plugin::QuorRendererLibrary::stop();
        quorsdk::BookFactory::terminate();
    }

    // A renderer whose view is a pane of width x height (a portrait 600 x 800 by default) with
    // the settings' own margins.
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> portraitRenderer(int width = 600, int height = 800)
    {
        boost::shared_ptr<Vesk::Core::ViewSettings> settings = boost::make_shared<Vesk::Core::ViewSettings>();
        settings->setWidth(width);
        settings->setHeight(height);
        settings->setMarginalPlugin(false);
        settings->setPageTransitionPlugin(false);
        return converted.framework->createThumbnailRenderer(settings, converted.framework->createPageInfoProvider());
    }

    // Page index's thumbnail fitted into box x box beside the PDF layer's render at that size.
    folimor_test::Difference thumbnailAgainstPdf(Vesk::Core::ThumbnailRenderer &renderer, int index, unsigned box)
    {
        quor_adapter_test::ThumbnailBitmaps bitmaps;
        Dimension2D const size = fitted(kShapes[size_t(index)], box);
        folimor_test::Picture shown;
        if (renderer.renderFirstPageOfSection(unsigned(index), size, bitmaps) && bitmaps.bitmap)
            shown = pictureOf(*bitmaps.bitmap);
        folimor_test::Picture const expected =
            folimor_test::pdfRenderAtSize(*document, index, int(size.width), int(size.height));
        return folimor_test::compare(shown, expected);
    }

    folimor_test::TempDir dir{"thumbnail-shapes"};
    std::string pdf;
    quor_adapter_test::ConvertedBook converted;
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
};

// Each page, whatever its shape, fills its thumbnail as the PDF layer draws it at that size,
// though the view it is laid out in is a portrait pane with margins.
TEST_F(ThumbnailShapesTest, PagesShapedUnlikeTheViewFillTheirThumbnails)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer = portraitRenderer();
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->getPageCount(), unsigned(kShapes.size()));
    for (unsigned box : {190u, 600u})
        for (int i = 0; i < int(kShapes.size()); ++i) {
            folimor_test::Difference const d = thumbnailAgainstPdf(*renderer, i, box);
            EXPECT_LE(d.mean, 8) << "page " << i << " in " << box;
        }
}

// In a landscape pane the book lays its pages out to the pane's width, running below it; the
// thumbnails still show each page whole.
TEST_F(ThumbnailShapesTest, PagesOfALandscapePaneFillTheirThumbnailsWhole)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer = portraitRenderer(753, 485);
    ASSERT_TRUE(renderer);
    for (int i : {0, 1, 2, 3, 4, 0, 3}) {
        folimor_test::Difference const d = thumbnailAgainstPdf(*renderer, i, 190);
        EXPECT_LE(d.mean, 8) << "page " << i;
    }
}

// Thumbnails asked for back to back, in an order of steps and jumps, each come out whole.
TEST_F(ThumbnailShapesTest, ThumbnailsAskedBackToBackAreEachDrawn)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer = portraitRenderer();
    ASSERT_TRUE(renderer);
    for (int round = 0; round < 3; ++round)
        for (int i : {2, 1, 1, 4, 0, 3, 2, 4, 3, 0}) {
            folimor_test::Difference const d = thumbnailAgainstPdf(*renderer, i, 190);
            EXPECT_LE(d.mean, 8) << "page " << i << " in round " << round;
        }
}

// One renderer asked from two threads in turn, as the widget library's renderer serialises its
// callers: each thread's thumbnails come out whole, whichever thread drew last.
TEST_F(ThumbnailShapesTest, TwoThreadsTakingTurnsOnOneRendererBothGetTheirs)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer = portraitRenderer();
    ASSERT_TRUE(renderer);
    std::mutex turns;
    std::vector<double> worst(2, 0);
    std::vector<int> drawn(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int n = 0; n < int(kShapes.size()); ++n) {
                    int const i = t == 0 ? n : int(kShapes.size()) - 1 - n;
                    std::lock_guard<std::mutex> turn(turns);
                    worst[size_t(t)] = std::max(worst[size_t(t)], thumbnailAgainstPdf(*renderer, i, 190).mean);
                    ++drawn[size_t(t)];
                }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(drawn, std::vector<int>(2, 3 * int(kShapes.size())));
    EXPECT_LE(worst[0], 8);
    EXPECT_LE(worst[1], 8);
}

}  // namespace
