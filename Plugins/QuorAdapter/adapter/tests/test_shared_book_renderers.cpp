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
#include "RendererStart.h"
#include "TestTempDir.h"
#include "ThumbnailBitmaps.h"

namespace {

using Vesk::Types::Dimension2D;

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

// Disabled while attaching a container still links the book's own list of its structure
// under the renderer's list of the parent container: the two renderers race there (under
// the thread sanitizer at once, under the address sanitizer now and then as a lost count).
TEST(SharedBookRenderersTest, DISABLED_TwoRenderersOfOneBookDrawEveryPageAtOnce)
{
    quorsdk::BookFactory::initialize();
    {
        folimor_test::TempDir dir("shared-book-renderers");
        std::string const pdf = dir.file("pages.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, sixPagesPdf()));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, 6, error)) << error;
        quor_adapter_test::ConvertedBook converted;
        ASSERT_TRUE(converted.open(dir.path(), error)) << error;
        boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderers[2];
        for (auto &renderer : renderers) {
            renderer = converted.framework->createThumbnailRenderer(quor_adapter_test::pageViewSettings(200, 300),
                                                                    converted.framework->createPageInfoProvider());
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
                        unsigned char const *pixel =
                            bitmaps.bitmap->getPixels() + (size_t(75) * bitmaps.bitmap->getWidth() + 50) * 4;
                        // Premultiplied BGRA: blue, green, red of the page's ground.
                        if (std::abs(int(pixel[0]) - 204) <= 3 && std::abs(int(pixel[1]) - 102) <= 3 &&
                            std::abs(int(pixel[2]) - int(0.1f * float(page) * 255 + 0.5f)) <= 3)
                            ++drawn[size_t(t)];
                    }
            });
        for (std::thread &thread : threads) thread.join();
        EXPECT_EQ(drawn, std::vector<int>(2, 18));
        for (auto &renderer : renderers) renderer.reset();
        converted.close();
    }
    Vesk::Plugin::QuorRendererLibrary::stop();
    quorsdk::BookFactory::terminate();
}

}  // namespace
