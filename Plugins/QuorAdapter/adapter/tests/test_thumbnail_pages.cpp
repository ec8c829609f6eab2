// Thumbnails of converted PDF books, drawn by the renderer itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Pages of ordinary books in the shapes of common paper: text in a frame near the edges, thin
// ruled lines, a landscape page of diagonals, and an image with a shading.
struct BookPage {
    float width;
    float height;
    std::string content;
};

std::string framed(float w, float h)
{
    return "0 0 0 RG 1 w 5 5 " + pdftest::fmt(w - 10) + " " + pdftest::fmt(h - 10) + " re S\n" +
           "BT /F1 24 Tf 40 " + pdftest::fmt(h - 50) + " Td (A title at the top) Tj ET\n";
}

// Lines of small text below the title of a page h high.
std::string textLines(float h, int lines)
{
    std::string out;
    for (int n = 0; n < lines; ++n)
        out += "BT /F1 9 Tf 40 " + pdftest::fmt(h - 80 - 14 * float(n)) + " Td (Line " + std::to_string(n + 1) +
               " of some ordinary text set small, as a book has it) Tj ET\n";
    return out;
}

std::string ruled(float w, float h, int lines)
{
    std::string out = "0 0 0 RG 0.5 w\n";
    float const step = (h - 120) / float(lines - 1);
    for (int n = 0; n < lines; ++n) {
        float const y = 60 + step * float(n);
        out += "30 " + pdftest::fmt(y) + " m " + pdftest::fmt(w - 30) + " " + pdftest::fmt(y) + " l S\n";
    }
    return out;
}

std::string diagonals(float w, float h)
{
    std::string out = "0.1 0.2 0.7 RG 0.8 w\n";
    for (int n = 0; n < 12; ++n) {
        float const x = 20 + (w - 40) * float(n) / 12;
        out += pdftest::fmt(x) + " 20 m " + pdftest::fmt(x + h / 2) + " " + pdftest::fmt(h - 20) + " l S\n";
    }
    return out;
}

int const kRuledLines = 21;

std::vector<BookPage> bookPages()
{
    float const a4w = 595.28f, a4h = 841.89f;
    return {
        {a4w, a4h, framed(a4w, a4h) + textLines(a4h, 50)},
        {a4w, a4h, ruled(a4w, a4h, kRuledLines)},
        {a4h, a4w, framed(a4h, a4w) + diagonals(a4h, a4w)},
        {612, 792, framed(612, 792) + "q 400 0 0 300 100 300 cm /Im1 Do Q\nq 100 100 400 150 re W n /Sh1 sh Q\n" +
                       textLines(792, 8)},
    };
}

class ThumbnailPicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        pages = bookPages();
        pdftest::DocSpec doc;
        for (BookPage const &p : pages) {
            pdftest::PageSpec page;
            page.mediaBox = {0, 0, p.width, p.height};
            page.content = p.content;
            page.withImage = true;
            page.withShading = true;
            doc.pages.push_back(page);
        }
        pdf = dir.file("book.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, pdftest::makePdf(doc)));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, int(pages.size()), error)) << error;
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
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer()
    {
        boost::shared_ptr<Vesk::Core::ViewSettings> settings = boost::make_shared<Vesk::Core::ViewSettings>();
        settings->setMarginalPlugin(false);
        settings->setPageTransitionPlugin(false);
        return converted.framework->createThumbnailRenderer(settings, converted.framework->createPageInfoProvider());
    }
    // The size the widget library asks for page index fitted into a box of w x h.
    Dimension2D fittedSize(Vesk::Core::ThumbnailRenderer &r, unsigned index, unsigned w, unsigned h)
    {
        Dimension2D page(0, 0);
        if (!r.getPageDimension(index, page) || !page.width || !page.height) return page;
        if (float(w) / float(page.width) < float(h) / float(page.height))
            return Dimension2D(w, unsigned(std::floor(float(uint64_t(page.height) * w) / float(page.width) + 0.5f)));
        return Dimension2D(unsigned(std::floor(float(uint64_t(page.width) * h) / float(page.height) + 0.5f)), h);
    }
    folimor_test::Picture thumbnail(Vesk::Core::ThumbnailRenderer &r, unsigned index, Dimension2D size)
    {
        quor_adapter_test::ThumbnailBitmaps bitmaps;
        folimor_test::Picture shown;
        if (r.renderFirstPageOfSection(index, size, bitmaps) && bitmaps.bitmap) shown = pictureOf(*bitmaps.bitmap);
        return shown;
    }

    folimor_test::TempDir dir{"thumbnail-pictures"};
    std::vector<BookPage> pages;
    std::string pdf;
    quor_adapter_test::ConvertedBook converted;
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
};

struct Box {
    unsigned width;
    unsigned height;
};

// Each page, the landscape one among the portrait ones too, is drawn into thumbnails of
// every size as the PDF layer renders it at the thumbnail's own size: laid out and
// rasterised for that bitmap, not scaled over it from the settings' viewport.
TEST_F(ThumbnailPicturesTest, EveryPageAtEverySizeIsThePdfLayersRenderAtThatSize)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> r = renderer();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getPageCount(), unsigned(pages.size()));
    for (Box const box : {Box{190, 190}, Box{600, 800}, Box{1000, 1300}})
        for (unsigned i = 0; i < pages.size(); ++i) {
            Dimension2D const size = fittedSize(*r, i, box.width, box.height);
            folimor_test::Difference const d = folimor_test::compare(
                thumbnail(*r, i, size),
                folimor_test::pdfRenderAtSize(*document, int(i), int(size.width), int(size.height)));
            EXPECT_LE(d.mean, 3) << "page " << i << " at " << size.width << "x" << size.height;
            EXPECT_GE(d.psnr, 30) << "page " << i << " at " << size.width << "x" << size.height;
        }
}

// A thin ruled line is no thinner than a pixel of a small thumbnail: each of the ruled
// page's lines still darkens its row against the paper a few rows either side.
TEST_F(ThumbnailPicturesTest, ThinRuledLinesAllShowInASmallThumbnail)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> r = renderer();
    ASSERT_TRUE(r);
    unsigned const ruledPage = 1;
    Dimension2D const size = fittedSize(*r, ruledPage, 190, 190);
    folimor_test::Picture const shown = thumbnail(*r, ruledPage, size);
    ASSERT_EQ(shown.width, int(size.width));
    ASSERT_EQ(shown.height, int(size.height));
    auto rowMean = [&](int y) {
        double sum = 0;
        for (int x = shown.width / 4; x < shown.width * 3 / 4; ++x)
            for (int c = 0; c < 3; ++c) sum += shown.rgb[(size_t(y) * size_t(shown.width) + size_t(x)) * 3 + size_t(c)];
        return sum / double(shown.width / 2 * 3);
    };
    BookPage const &page = pages[ruledPage];
    double const scale = double(size.height) / page.height;
    for (int n = 0; n < kRuledLines; ++n) {
        double const y = (page.height - (60 + (page.height - 120) / (kRuledLines - 1) * n)) * scale;
        int const row = int(y);
        double line = 255;
        for (int dy = -1; dy <= 1; ++dy)
            if (row + dy >= 0 && row + dy < shown.height) line = std::min(line, rowMean(row + dy));
        double const paper = std::min(row - 3 >= 0 ? rowMean(row - 3) : 255.0,
                                      row + 3 < shown.height ? rowMean(row + 3) : 255.0);
        EXPECT_LT(line, paper - 4) << "line " << n << " at row " << row;
    }
}

}  // namespace
