// Renderers of one book laying out its pages at the same time, as the document pane's view and
// the page list's thumbnails do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <Vesk/Core/ThumbnailRenderer.h>

#include "BookFactory.h"
#include "ConvertedBook.h"
#include "PdfWriter.h"
#include "RenderView.h"
#include "RendererStart.h"
#include "SettingsHandlerQuor.h"
#include "SkiaGCQuor.h"
#include "ThumbnailRendererQuor.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Settings.h"
#include "TestTempDir.h"
#include "ThumbnailBitmaps.h"

namespace {

using Vesk::Types::Dimension2D;

// Premultiplied BGRA at the point: blue, green, red of page n's ground.
bool showsPage(Vesk::Feature::NativeGraphicsContext const &bitmap, unsigned x, unsigned y, unsigned n)
{
    unsigned char const *pixel = bitmap.getPixels() + (size_t(y) * bitmap.getWidth() + x) * 4;
    return std::abs(int(pixel[0]) - 204) <= 3 && std::abs(int(pixel[1]) - 102) <= 3 &&
           std::abs(int(pixel[2]) - int(0.1f * float(n) * 255 + 0.5f)) <= 3;
}

// Six pages, each a ground of its own colour.
std::string sixPagesPdf()
{
    pdftest::DocSpec doc;
    for (int n = 0; n < 6; ++n) {
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, 200, 300};
        page.content = pdftest::fmt(0.1f * float(n)) + " 0.4 0.8 rg 0 0 200 300 re f";
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

// The six-page book converted and opened, and thumbnail renderers of it in a 200 x 300 view.
class SharedBookRenderersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        std::string const pdf = dir.file("pages.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, sixPagesPdf()));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, 6, error)) << error;
        ASSERT_TRUE(converted.open(dir.path(), error)) << error;
    }
    void TearDown() override
    {
        converted.close();
        Vesk::Plugin::QuorRendererLibrary::stop();
        quorsdk::BookFactory::terminate();
    }

    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> thumbnailRenderer()
    {
        return converted.framework->createThumbnailRenderer(quor_adapter_test::pageViewSettings(200, 300),
                                                            converted.framework->createPageInfoProvider());
    }

    folimor_test::TempDir dir{"shared-book-renderers"};
    quor_adapter_test::ConvertedBook converted;
};

// Attaching a container links the book's own list of its structure under the renderer's
// list of the parent container: the renderers take turns on the book's lock.
TEST_F(SharedBookRenderersTest, TwoRenderersOfOneBookDrawEveryPageAtOnce)
{
    {
        boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderers[2];
        for (auto &renderer : renderers) {
            renderer = thumbnailRenderer();
            ASSERT_TRUE(renderer);
            ASSERT_EQ(renderer->getPageCount(), 6u);
        }
        // Both threads walk the pages in the same order, so that they lay out each page at
        // about the same time, the first time for both of them.
        std::vector<int> drawn(2, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 3; ++round)
                    for (int n = 0; n < 6; ++n) {
                        unsigned const page = unsigned(n);
                        quor_adapter_test::ThumbnailBitmaps bitmaps;
                        if (!renderers[t]->renderFirstPageOfSection(page, Dimension2D(100, 150), bitmaps) || !bitmaps.bitmap)
                            continue;
                        if (showsPage(*bitmaps.bitmap, 50, 75, page)) ++drawn[size_t(t)];
                    }
            });
        for (std::thread &thread : threads) thread.join();
        EXPECT_EQ(drawn, std::vector<int>(2, 18));
    }
}

// The document pane's view (its loader laying the pages next to the shown one out) turns
// through the book while the page list's renderer draws every page of it.
TEST_F(SharedBookRenderersTest, APaneViewAndAThumbnailRendererOfOneBookDrawTheirPagesAtOnce)
{
    {
        boost::shared_ptr<Vesk::Core::ThumbnailRenderer> thumbnails = thumbnailRenderer();
        ASSERT_TRUE(thumbnails);
        ASSERT_EQ(thumbnails->getPageCount(), 6u);

        quor::Settings record;
        Vesk::Plugin::SettingsHandlerQuor::convertViewSettingsToQuorSettings(
            quor_adapter_test::pageViewSettings(200, 300).get(), record);
        record.setPreloading(true);
        std::unique_ptr<Vesk::Plugin::RenderView> pane = Vesk::Plugin::ThumbnailRendererQuor::makeDocumentView(
            boost::const_pointer_cast<quorsdk::IDigitalBook>(converted.framework->getSDKBook()), record);
        ASSERT_TRUE(pane);
        std::unique_ptr<Vesk::Feature::NativeGraphicsContext> screen(
            Vesk::Feature::NativeGraphicsContext::createBitmapGraphicsContext(200, 300));
        ASSERT_TRUE(screen);
        std::shared_ptr<quor::AbstractGC> const gc(Vesk::Plugin::newSkiaGC(screen.get()));
        ASSERT_TRUE(gc);
        ASSERT_TRUE(pane->setGraphicsContext(gc, 200, 300));

        int paneDrawn = 0, thumbnailsDrawn = 0;
        std::thread list([&] {
            for (int round = 0; round < 3; ++round)
                for (unsigned n = 0; n < 6; ++n) {
                    quor_adapter_test::ThumbnailBitmaps bitmaps;
                    if (thumbnails->renderImageAtPage(n, Dimension2D(100, 150), bitmaps) && bitmaps.bitmap &&
                        showsPage(*bitmaps.bitmap, 50, 75, n))
                        ++thumbnailsDrawn;
                }
        });
        // The pane's render thread: each page goes to and drawn in full.
        for (int round = 0; round < 3; ++round)
            for (unsigned n = 0; n < 6; ++n) {
                bool const moved = n == 0 ? pane->goToSectionIndex(0) : pane->nextPage(1, true);
                if (moved &&
                    pane->renderRect(1, quor::Rectangle(0, 0, 200, 300), quor::Rectangle()) == quor::kResultSuccess &&
                    showsPage(*screen, 100, 150, n))
                    ++paneDrawn;
                // What the pane asks of its page between frames.
                quor::Rectangle bounds;
                pane->getContentBounds(bounds);
                quor::DocumentPage const shown = pane->copyCurrentPage();
                pane->containsPosition(shown, pane->getFirstPosition(shown));
                pane->getBoundaryState(shown, false);
            }
        list.join();
        EXPECT_EQ(paneDrawn, 18);
        EXPECT_EQ(thumbnailsDrawn, 18);
    }
}

}  // namespace
