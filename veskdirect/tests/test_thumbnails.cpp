// Thumbnails of the harness book: fitting into the box, the bitmap's bytes and size, empty
// results, and one renderer shared by two threads.
#include "ViewTestSupport.h"

#include "E2EBook.h"

#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/Exception.h>
#include <Vesk/Core/ViewSettings.h>

#include <QImage>

#include <gtest/gtest.h>

#include <thread>

using quordoc::ThumbnailRenderer;
using Vesk::Types::Dimension2D;
using veskdirect_e2e::Document;
using namespace veskdirect_test;

namespace {

// The mask drops the alpha byte, so the result compares directly with the 24-bit colours of the
// harness.
uint32_t rgbAt(QPixmap const& pixmap, int x, int y) { return pixmap.toImage().pixel(x, y) & 0xffffffu; }

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The platform starts once and keeps its first folder, so each test begins from a reset
        // one.
        resetPlatform();
        document = boost::make_shared<Document>();
        settings = boost::make_shared<Vesk::Core::ViewSettings>();
    }
    void TearDown() override
    {
        // The order matters: the renderer goes first, then the fixture's reference to the
        // document, and the platform they were used under last.
        renderer.reset();
        document.reset();
        resetPlatform();
    }
    // A renderer of the document, through the platform start as the program does it.
    void open()
    {
        // The handle holds a copy of the shared pointer, not of the document. What a test sets on
        // the document before open() is therefore what the book sees, and its journal can be read
        // afterwards.
        boost::any handle = document;
        renderer.reset(new ThumbnailRenderer());
        renderer->initBook(e2ePlugins(), "res-win.dat", handle, settings);
    }
    std::vector<std::string> renders() const { return document->journal->entries("thumb.render"); }

    boost::shared_ptr<Document> document;
    boost::shared_ptr<Vesk::Core::ViewSettings> settings;
    boost::shared_ptr<ThumbnailRenderer> renderer;
};

// One case: the page's own size, the box asked for, and the expected thumbnail in pixels.
struct Fit {
    Dimension2D page;
    unsigned int boxWidth, boxHeight;
    int width, height;
};

TEST_F(ThumbnailTest, PagesAreFittedIntoTheBox)
{
    // The smaller of the two factors, box side over page side, applies to both sides. For 600x800
    // in 150x150 they are 0.25 and 0.1875, giving 112.5x150. Small pages are enlarged as well:
    // 19x1 grows tenfold. For 800x600 in 190x190 the factor 0.2375 gives a height of 142.5, so
    // 143.
    Fit const fits[] = {
        {{600, 800}, 150, 150, 113, 150},  // 112.5 rounds up
        {{600, 800}, 300, 800, 300, 400},
        {{19, 1}, 190, 190, 190, 10},
        {{600, 800}, 300, 400, 300, 400},  // equal factors: exactly the box
        {{800, 600}, 190, 190, 190, 143},
    };
    for (Fit const& fit : fits)
        document->sizes.push_back(fit.page);
    open();
    // The five sizes above do not change the number of pages, which stays at twelve.
    ASSERT_EQ(12u, renderer->pageCount());
    for (unsigned int page = 0; page < sizeof fits / sizeof fits[0]; ++page) {
        Fit const& fit = fits[page];
        SCOPED_TRACE(page);
        QPixmap const thumbnail = renderer->thumbnailImageOfSize(fit.boxWidth, fit.boxHeight, page);
        // A wrong size has to end the test here, because the corner lookup below would read
        // outside the image.
        ASSERT_EQ(QSize(fit.width, fit.height), thumbnail.size());
        EXPECT_EQ(veskdirect_e2e::pageColor(page), rgbAt(thumbnail, 0, 0));
        EXPECT_EQ(veskdirect_e2e::pageColor(page), rgbAt(thumbnail, fit.width - 1, fit.height - 1));
        // The book is asked for the rounded size, such as "thumb.render 0 113x150", not for the
        // box.
        EXPECT_EQ("thumb.render " + std::to_string(page) + " " + std::to_string(fit.width) + "x" +
                      std::to_string(fit.height),
                  renders().back());
    }
}

TEST_F(ThumbnailTest, AQuadrantPageArrivesIntact)
{
    document->quadrantPage = 3;
    // Four sizes are needed to reach page 3. The box equals the page, so the factor is 1 and no
    // pixel is blended by scaling.
    document->sizes.assign(4, Dimension2D(200, 100));
    open();
    QPixmap const thumbnail = renderer->thumbnailImageOfSize(200, 100, 3);
    // The pixmap keeps its pixels when the renderer and its book are gone.
    renderer.reset();
    ASSERT_EQ(QSize(200, 100), thumbnail.size());
    // The points are the centres of the quadrants, numbered row by row: upper left, upper right,
    // lower left, lower right.
    EXPECT_EQ(veskdirect_e2e::quadrantColor(0), rgbAt(thumbnail, 50, 25));
    EXPECT_EQ(veskdirect_e2e::quadrantColor(1), rgbAt(thumbnail, 150, 25));
    EXPECT_EQ(veskdirect_e2e::quadrantColor(2), rgbAt(thumbnail, 50, 75));
    EXPECT_EQ(veskdirect_e2e::quadrantColor(3), rgbAt(thumbnail, 150, 75));
    // Opaque: the alpha byte came through as well.
    EXPECT_EQ(0xffu, static_cast<unsigned>(qAlpha(thumbnail.toImage().pixel(199, 99))));
}

TEST_F(ThumbnailTest, ABitmapOfAnotherSizeIsScaledToTheThumbnail)
{
    // The book draws at twice the size asked for.
    settings->setBackingScaleFactor(2.0f);
    open();
    QPixmap const thumbnail = renderer->thumbnailImageOfSize(150, 150, 5);
    ASSERT_EQ(QSize(113, 150), thumbnail.size());
    // The request stays at 113x150 while the bitmap comes back as 226x300; the thumbnail is
    // brought down to the size requested.
    EXPECT_EQ("thumb.render 5 113x150", renders().back());
    EXPECT_EQ("thumb.bitmap 226x300", document->journal->entries("thumb.bitmap").back());
    EXPECT_EQ(veskdirect_e2e::pageColor(5), rgbAt(thumbnail, 56, 75));
    // The last pixel of the 113x150 image, so the scaled bitmap has to reach the far corner.
    EXPECT_EQ(veskdirect_e2e::pageColor(5), rgbAt(thumbnail, 112, 149));
}

TEST_F(ThumbnailTest, PagesThatCannotBeDrawnGiveEmptyThumbnails)
{
    document->sizes = {Dimension2D(0, 800), Dimension2D(600, 0), Dimension2D(200000, 100000)};
    open();
    // A zero side: nothing is drawn.
    EXPECT_TRUE(renderer->thumbnailImageOfSize(190, 190, 0).isNull());
    EXPECT_TRUE(renderer->thumbnailImageOfSize(190, 190, 1).isNull());
    EXPECT_TRUE(renders().empty());
    // A zero box, an index past the pages.
    EXPECT_TRUE(renderer->thumbnailImageOfSize(0, 190, 4).isNull());
    // Pages run from 0 to 11, so 12 is the first index outside.
    EXPECT_TRUE(renderer->thumbnailImageOfSize(190, 190, 12).isNull());
    EXPECT_TRUE(renders().empty());
    // The fitted side of a huge page is computed without overflow (h x W is 6e9); the
    // book refuses a bitmap that large.
    EXPECT_TRUE(renderer->thumbnailImageOfSize(60000, 60000, 2).isNull());
    // The factor is 60000 / 200000 = 0.3, hence a height of 30000. This is the only entry, as the
    // four calls before it never reached the book.
    EXPECT_EQ(std::vector<std::string>{"thumb.render 2 60000x30000"}, renders());
}

TEST_F(ThumbnailTest, ARenderingThatMadeNoBitmapGivesAnEmptyThumbnail)
{
    document->renderWithoutBitmap = true;
    open();
    EXPECT_TRUE(renderer->thumbnailImageOfSize(190, 190, 0).isNull());
    // Unlike a page with a zero side, this one does reach the book, and it is asked just once.
    EXPECT_EQ(1u, renders().size());
}

TEST_F(ThumbnailTest, TwoThreadsOnOneRendererBothGetTheirs)
{
    // The delay keeps each drawing busy long enough for the two calls to meet.
    document->renderMilliseconds = 40;
    open();
    // Each thread writes only its own pixmap, and both are read after the joins, so the test needs
    // no lock. The boxes and pages differ, so swapped results would show.
    QPixmap first, second;
    std::thread a([&] { first = renderer->thumbnailImageOfSize(150, 150, 3); });
    std::thread b([&] { second = renderer->thumbnailImageOfSize(300, 800, 4); });
    a.join();
    b.join();
    EXPECT_EQ(QSize(113, 150), first.size());
    EXPECT_EQ(QSize(300, 400), second.size());
    EXPECT_EQ(veskdirect_e2e::pageColor(3), rgbAt(first, 10, 10));
    EXPECT_EQ(veskdirect_e2e::pageColor(4), rgbAt(second, 10, 10));
    EXPECT_EQ(2u, renders().size());
    EXPECT_TRUE(document->journal->entries("thumb.overlap").empty());
}

TEST_F(ThumbnailTest, WithoutABookNothingIsAsked)
{
    ThumbnailRenderer empty;
    EXPECT_EQ(0u, empty.pageCount());
    EXPECT_TRUE(empty.thumbnailImageOfSize(190, 190, 0).isNull());
    empty.refresh();
    // A null book is accepted and leaves the renderer with no pages.
    empty.initBook(boost::shared_ptr<Vesk::Core::Book>(), settings);
    EXPECT_EQ(0u, empty.pageCount());
}

TEST_F(ThumbnailTest, ASecondBookReplacesTheFirstAndAnUnknownOneKeepsIt)
{
    open();
    boost::shared_ptr<Document> const other = boost::make_shared<Document>();
    other->pages = 3;
    // One journal for both documents puts their events into a single sequence.
    other->journal = document->journal;
    boost::any handle = other;
    renderer->initBook(e2ePlugins(), "res-win.dat", handle, settings);
    EXPECT_EQ(3u, renderer->pageCount());
    // The first book goes before the second one's renderer is made.
    std::vector<std::string> lifetimes;
    for (std::string const& entry : document->journal->entries("book."))
        if (entry == "book.opened" || entry == "book.released" || entry == "book.createThumbnailRenderer")
            lifetimes.push_back(entry);
    // The second book is opened before the first is released, so a failed opening can leave the
    // current book in place. The extra parentheses keep the macro from splitting the list at its
    // commas.
    EXPECT_EQ((std::vector<std::string>{"book.opened", "book.createThumbnailRenderer", "book.opened", "book.released",
                                        "book.createThumbnailRenderer"}),
              lifetimes);

    // An int is no document that the loaded plug-in knows, so opening throws and the three pages
    // remain.
    boost::any unknown = 42;
    EXPECT_THROW(renderer->initBook(e2ePlugins(), "res-win.dat", unknown, settings), Vesk::Core::UnknownFormat);
    EXPECT_EQ(3u, renderer->pageCount());
}

TEST_F(ThumbnailTest, RefreshMakesANewRendererWithTheSharedSettings)
{
    open();
    EXPECT_EQ(QSize(113, 150), renderer->thumbnailImageOfSize(150, 150, 0).size());
    // The caller's settings object is the renderer's: the next book renderer sees the change.
    settings->setBackingScaleFactor(2.0f);
    renderer->refresh();
    // One entry comes from open(), the other from refresh().
    EXPECT_EQ(2u, document->journal->entries("book.createThumbnailRenderer").size());
    QPixmap const thumbnail = renderer->thumbnailImageOfSize(150, 150, 0);
    EXPECT_EQ(QSize(113, 150), thumbnail.size());
    // The same request gives a doubled bitmap only after the refresh, while the thumbnail's size
    // stays the same.
    EXPECT_EQ((std::vector<std::string>{"thumb.bitmap 113x150", "thumb.bitmap 226x300"}),
              document->journal->entries("thumb.bitmap"));
    EXPECT_EQ(veskdirect_e2e::pageColor(0), rgbAt(thumbnail, 100, 100));
}

} // namespace
